#!/usr/bin/env bash
# Plumeo's main job from a fresh Debian 12: installs what is missing, builds the release preset and
# gives a sample photograph the Plumeo look with plumeo-cli. The result goes to build/demo-album.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh build demo
cmake --preset release >/dev/null
cmake --build --preset release

sample=/usr/share/wallpapers/Autumn/contents/images/2560x1600.jpg
mkdir -p build/demo-album
./build/release/src/cli/plumeo-cli process --album build/demo-album --defaults build/demo-settings.plist \
  --report build/demo-album/report.jsonl "$sample" "$@"
echo "demo: the picture is in $(pwd)/build/demo-album (report: build/demo-album/report.jsonl)"
