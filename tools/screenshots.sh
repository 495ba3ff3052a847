#!/usr/bin/env bash
# Screenshots of the real app window under Xvfb (with the openbox window manager, as on a desktop),
# for docs/: the main screen with a result, the progress screen, the settings pane and the picker.
# Usage: tools/screenshots.sh [BUILD_DIR]   (default: build/release; needs xvfb, xdotool, openbox, imagemagick)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
app=$build/src/app/plumeo
cli=$build/src/cli/plumeo-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" docs

# A first-time user who has seen the hints, and a large photo so that the progress screen stays up.
"$cli" defaults --defaults "$work/settings.plist" write hasFinishedIntroduction -bool YES
"$cli" defaults --defaults "$work/settings.plist" write hasFinishedSaveIntroduction -bool YES
convert -size 4000x3000 plasma:fractal -blur 0x2 "$work/photo.png"

xvfb-run -a -s "-screen 0 800x900x24" bash -s "$app" "$work" "$(pwd)/docs" <<'INNER'
set -euo pipefail
app=$1; work=$2; docs=$3
openbox --sm-disable >/dev/null 2>&1 & sleep 1
# The window as it is on the screen (its client area), cut out of the whole screen.
shot() {
  local info x y w h
  info=$(xwininfo -id "$window")
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info"); y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  w=$(awk '/Width:/ {print $2}' <<<"$info"); h=$(awk '/Height:/ {print $2}' <<<"$info")
  xwd -root -silent | convert xwd:- -crop "${w}x${h}+${x}+${y}" +repage "$docs/$1"
  echo "screenshots: docs/$1"
}
HOME="$work/home" QT_QPA_PLATFORM=xcb "$app" --defaults "$work/settings.plist" --album "$work/album" \
  --shoot "$work/photo.png" >"$work/app.log" 2>&1 &
pid=$!
window=$(xdotool search --sync --all --onlyvisible --pid "$pid" --name '^Plumeo$' | head -n 1)
sleep 0.2
shot progress.png
for _ in $(seq 1 200); do compgen -G "$work/album/*.jpg" >/dev/null && break; sleep 0.1; done
sleep 1.2   # the fade-in
shot main.png
xdotool windowactivate --sync "$window" key --clearmodifiers ctrl+comma
sleep 1.2   # the flip
shot settings-pane.png
xdotool key --clearmodifiers Escape
sleep 1.2
xdotool key --clearmodifiers space
dialog=$(xdotool search --sync --all --onlyvisible --pid "$pid" --name 'Choose|Open|Photo' | tail -n 1)
sleep 1
window=$dialog shot picker.png
xdotool key --clearmodifiers Escape
sleep 0.5
xdotool windowactivate --sync "$(xdotool search --all --pid "$pid" --name '^Plumeo$' | head -n 1)" key --clearmodifiers ctrl+q
wait "$pid"
INNER
