#!/usr/bin/env bash
# An upload from the real plumeo binary in a real X server: a photoshare-devserver on loopback with a
# temporary store; `plumeo --shoot FILE` with a settings file pointing photoshare_api_base at it; once
# the picture is saved, Ctrl+U on the window, then Tab and Return on the consent alert (Tab puts the
# focus on its first button, "Upload"; Return presses the focused button). The three keys go in one
# go: the app reads them in order, and Ctrl+U has put the alert up and given it the focus before the
# Tab is read. The devserver's gallery (GET /) must then list the picture. With SHOT given, the
# window (the first-success alert over the main view) is saved there as PNG (this needs xwd, from
# x11-apps, and ImageMagick's convert). Ctrl+Q then closes the window and the process exits 0.
# Usage: run-upload-under-xvfb.sh PLUMEO DEVSERVER PICTURE [SHOT]
set -euo pipefail
app=$1
devserver=$2
picture=$3
shot=${4:-}
work=$(mktemp -d)
mkdir -p "$work/home" "$work/store"
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb-support.sh"

"$devserver" --listen 127.0.0.1:0 --store "$work/store" >"$work/devserver.log" 2>&1 &
server=$!
base=""
listening() {
  base=$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' "$work/devserver.log")
  [ -n "$base" ] || ended "$server"
}
wait_for 10 listening || true
[ -n "$base" ] || { echo "run-upload-under-xvfb: photoshare-devserver did not start" >&2; cat "$work/devserver.log" >&2; exit 1; }

cat >"$work/Preferences.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>photoshare_api_base</key><string>$base</string>
  <key>hasFinishedIntroduction</key><true/>
  <key>hasFinishedSaveIntroduction</key><true/>
</dict>
</plist>
PLIST

inner=$(cat <<'INNER'
set -euo pipefail
app=$1; picture=$2; work=$3; base=$4; shot=$5
source "$6/xvfb-support.sh"
touch "$XVFB_STARTED"
start_window_manager
HOME="$work/home" QT_QPA_PLATFORM=xcb "$app" --shoot "$picture" --album "$work/album" \
  --defaults "$work/Preferences.plist" >"$work/app.log" 2>&1 &
pid=$!
fail() { echo "run-upload-under-xvfb: $*" >&2; cat "$work/app.log" >&2; kill "$pid" 2>/dev/null || true; exit 1; }
listed() { curl -fsS --max-time 5 "$base/" 2>/dev/null | grep -q 'src="/photos/1.jpg"'; }

# The toolbar unlocks when the save has been told: the progress screen's thread ends just before.
saved() {
  compgen -G "$work/album/*.jpg" >/dev/null && grep -q 'Progress Threa Complete' "$work/app.log" && return 0
  running "$pid" || fail "plumeo ended before the picture was saved"
  return 1
}
wait_for 30 saved || fail "no picture in the album after 30 s"
window=$(search --all --onlyvisible --pid "$pid" --name '^Plumeo$' | head -n 1)
[ -n "$window" ] || fail "no Plumeo window"
listed && fail "the gallery lists a picture before any upload"

# Upload, then answer the consent alert. Keys sent before the toolbar has unlocked are lost, so the
# whole sequence is tried again (a stray Tab/Return on the main view presses nothing) until the
# gallery lists the picture.
before=""
[ -z "$shot" ] || before=$(settled_picture 10 "$window") || fail "the window does not hold still"
for attempt in 1 2 3 4 5; do
  listed && break
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers ctrl+u Tab Return
  wait_for 5 listed && break
done
listed || fail "the gallery does not list the picture"
curl -fsS "$base/" | grep -q 'by Plumeo' || fail "the gallery lists the picture without its title"
grep -q 'PhotoShareUploader onSuccess status=201' "$work/app.log" || fail "the app did not hear the 201"

if [ -n "$shot" ]; then
  # The first-success alert is put up as the answer is handled (after the line above): the shot is
  # taken once the window shows something new and holds still.
  settled_picture 10 "$window" "$before" >/dev/null || fail "the first-success alert does not settle"
  xwd -id "$window" -silent -out "$work/shot.xwd" || fail "xwd could not take the window"
  convert "xwd:$work/shot.xwd" "png:$shot" || fail "no screenshot"
fi

xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool key --clearmodifiers ctrl+q
wait_for 10 ended "$pid" || fail "plumeo still running 10 s after Ctrl+Q"
wait "$pid" || fail "plumeo exited with status $?"
echo "run-upload-under-xvfb: uploaded after $attempt attempt(s); the gallery lists it; window closed, exit 0"
INNER
)
xvfb_session "$inner" "$app" "$picture" "$work" "$base" "$shot" "$here"
