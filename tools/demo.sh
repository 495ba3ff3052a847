#!/usr/bin/env bash
# Plumeo's main job from a fresh Debian 12: installs what is missing and builds the release preset.
# Where there is a display, it starts the camera app (shooting a sample photo when there is no
# camera); where there is none, plumeo-cli gives the sample photo the Plumeo look from the terminal.
# Pictures go to build/demo-album either way.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh build demo
cmake --preset release >/dev/null
cmake --build --preset release --target plumeo plumeo-cli   # the two programs the demo runs

sample=/usr/share/wallpapers/Autumn/contents/images/2560x1600.jpg
mkdir -p build/demo-album
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  shoot=()
  ls /dev/video* >/dev/null 2>&1 || shoot=(--shoot "$sample")
  echo "demo: starting Plumeo; pictures go to $(pwd)/build/demo-album"
  exec ./build/release/src/app/plumeo --album build/demo-album --defaults build/demo-settings.plist \
    "${shoot[@]}" "$@"
fi
./build/release/src/cli/plumeo-cli process --album build/demo-album --defaults build/demo-settings.plist \
  --report build/demo-album/report.jsonl "$sample" "$@"
echo "demo: no display here, so the command-line demo ran: the picture is in $(pwd)/build/demo-album" \
  "(report: build/demo-album/report.jsonl)"
