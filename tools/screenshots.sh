#!/usr/bin/env bash
# Screenshots of the real app window under Xvfb (with the openbox window manager, as on a desktop),
# for docs/: the main screen with a result, the progress screen, the settings pane and the picker.
# Each picture is taken once the screen it shows is up and holds still (the fades and flips ended).
# Usage: tools/screenshots.sh [BUILD_DIR]   (default: build/release; needs xvfb, xdotool, openbox,
#        xwd from x11-apps and imagemagick: tools/install-deps.sh build shots)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build shots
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

xvfb-run -a -s "-screen 0 800x900x24" bash -s "$app" "$work" "$(pwd)/docs" "$(pwd)/tests/app" <<'INNER'
set -euo pipefail
app=$1; work=$2; docs=$3
source "$4/xvfb-support.sh"
start_window_manager
fail() { echo "screenshots: $*" >&2; cat "$work/app.log" >&2; exit 1; }
# The window as it is on the screen (its client area), cut out of the whole screen.
shot() {
  local info x y w h
  info=$(xwininfo -id "$window")
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info"); y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  w=$(awk '/Width:/ {print $2}' <<<"$info"); h=$(awk '/Height:/ {print $2}' <<<"$info")
  xwd -root -silent | convert xwd:- -crop "${w}x${h}+${x}+${y}" +repage "$docs/$1"
  echo "screenshots: docs/$1"
}
# changing WINDOW: waits (up to 10 s) until two looks at the window 0.1 s apart differ.
changing() {
  local window=$1 first
  first=$(picture_of "$window") || return 1
  differs() { [ "$(picture_of "$window")" != "$first" ]; }
  wait_for 10 differs
}
unmapped() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }

HOME="$work/home" QT_QPA_PLATFORM=xcb "$app" --defaults "$work/settings.plist" --album "$work/album" \
  --shoot "$work/photo.png" >"$work/app.log" 2>&1 &
pid=$!
window=$(xdotool search --sync --all --onlyvisible --pid "$pid" --name '^Plumeo$' | head -n 1)
# The progress screen is made as the picture is taken, and is drawn once its bar moves.
wait_for 30 grep -q getProgresView "$work/app.log" || fail "no progress screen"
changing "$window" || fail "the progress screen does not move"
shot progress.png
# Saved: the progress screen's thread has ended and the picture fades in.
saved() { compgen -G "$work/album/*.jpg" >/dev/null && grep -q 'Progress Threa Complete' "$work/app.log"; }
wait_for 60 saved || fail "no picture saved"
main=$(settled_picture 10 "$window") || fail "the main screen does not settle"
shot main.png
xdotool windowactivate --sync "$window" key --clearmodifiers ctrl+comma
settings=$(settled_picture 10 "$window" "$main") || fail "the settings pane does not settle"
shot settings-pane.png
xdotool key --clearmodifiers Escape
settled_picture 10 "$window" "$settings" >/dev/null || fail "the flip back does not end"
xdotool key --clearmodifiers space
dialog=$(xdotool search --sync --all --onlyvisible --pid "$pid" --name 'Choose|Open|Photo' | tail -n 1)
settled_picture 10 "$dialog" >/dev/null || fail "the picker does not settle"
window=$dialog shot picker.png
xdotool key --clearmodifiers Escape
wait_for 10 unmapped "$dialog" || fail "the picker stays up"
xdotool windowactivate --sync "$(xdotool search --all --pid "$pid" --name '^Plumeo$' | head -n 1)" key --clearmodifiers ctrl+q
wait "$pid"
INNER
