#!/usr/bin/env bash
# The real plumeo binary in a real X server: `plumeo --shoot FILE --album DIR` with a temporary HOME
# puts the picture in DIR; then Ctrl+Q closes the window and the process exits 0. A window manager
# (openbox) runs in the X server, as on any desktop: dialogs are only drawn and focused under one.
# Usage: run-app-under-xvfb.sh PLUMEO PICTURE
set -euo pipefail
app=$1
picture=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"

here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb-support.sh"

inner=$(cat <<'INNER'
set -euo pipefail
app=$1; picture=$2; work=$3
source "$4/xvfb-support.sh"
touch "$XVFB_STARTED"
start_window_manager
HOME="$work/home" QT_QPA_PLATFORM=xcb "$app" --shoot "$picture" --album "$work/album" >"$work/app.log" 2>&1 &
pid=$!
fail() { echo "run-app-under-xvfb: $*" >&2; cat "$work/app.log" >&2; kill "$pid" 2>/dev/null || true; exit 1; }
saved() {
  compgen -G "$work/album/*.jpg" >/dev/null && return 0
  running "$pid" || fail "plumeo ended before the picture was saved"
  return 1
}
wait_for 30 saved || fail "no picture in the album after 30 s"
window=$(search --all --pid "$pid" --name '^Plumeo$' | head -n 1)
[ -n "$window" ] || fail "no Plumeo window"
# The newest of our windows has the focus (an alert over the main window, if one is up). --all: the
# window must be ours as well as visible (xdotool's default is any of the conditions).
newest=$(search --all --pid "$pid" --onlyvisible --name '' | tail -n 1)
xdotool windowactivate --sync "${newest:-$window}" >/dev/null 2>&1 || true
xdotool key --clearmodifiers ctrl+q
wait_for 10 ended "$pid" || fail "plumeo still running 10 s after Ctrl+Q"
wait "$pid" || fail "plumeo exited with status $?"
file=$(ls "$work/album"/*.jpg | head -n 1)
head -c 3 "$file" | od -An -tx1 | grep -q 'ff d8 ff' || fail "$file is not a JPEG"
echo "run-app-under-xvfb: $(basename "$file") saved, window closed, exit 0"
INNER
)
xvfb_session "$inner" "$app" "$picture" "$work" "$here"
