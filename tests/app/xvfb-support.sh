# Sourced by the scripts that drive the app in Xvfb.

# xvfb_session SCRIPT ARGS...: runs `bash -c SCRIPT _ ARGS...` in a new X server (xvfb-run -a, an
# 800×900 screen) and returns its status. xvfb-run now and then fails before the script has started
# (its server did not come up); that is tried again, up to three times. So that the two can be told
# apart, SCRIPT creates the file named by $XVFB_STARTED first thing.
xvfb_session() {
  local script=$1 started status
  shift
  started=$(mktemp -u)
  for _ in 1 2 3; do
    status=0
    XVFB_STARTED=$started xvfb-run -a -s "-screen 0 800x900x24" bash -c "$script" _ "$@" || status=$?
    if [ -e "$started" ]; then
      rm -f "$started"
      return $status
    fi
    echo "xvfb-support: the X server did not start (xvfb-run status $status); trying again" >&2
  done
  return 1
}

# wait_for SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; returns 1 if it has not
# after SECONDS.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

# start_window_manager: openbox in the background, stopped when the calling shell exits, and waited
# for (up to 5 s) until it manages the screen. Dialogs are only drawn and focused under one.
start_window_manager() {
  openbox --sm-disable >/dev/null 2>&1 &
  WINDOW_MANAGER=$!
  trap 'kill $WINDOW_MANAGER 2>/dev/null || true' EXIT
  managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  wait_for 5 managed || true
}

# running PID, ended PID: whether the process is still there, or gone.
running() {
  kill -0 "$1" 2>/dev/null
}
ended() {
  ! running "$1"
}

# picture_of WINDOW: a checksum of what the window shows now (needs xwd, from x11-apps).
picture_of() {
  local sum
  sum=$(set -o pipefail; xwd -id "$1" -silent | md5sum) || return 1
  echo "${sum%% *}"
}

# settled_picture SECONDS WINDOW [OLD...]: waits until the window shows a picture that is none of the
# OLD checksums and holds still (the same in three looks 0.1 s apart: an animation has ended), and
# prints its checksum. Returns 1 if there is none after SECONDS.
settled_picture() {
  local deadline=$((SECONDS + $1)) window=$2 last="" now same=0
  shift 2
  while [ $SECONDS -lt $deadline ]; do
    now=$(picture_of "$window") || return 1
    if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; fi
    last=$now
    if [ $same -ge 2 ] && [[ " $* " != *" $now "* ]]; then
      echo "$now"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# search ARGS...: `xdotool search ARGS...`, asked again for up to 5 s while it finds nothing or fails.
# xdotool gives up on an X error, which it gets when a window goes while it walks the window tree (Qt
# makes and drops short-lived windows). With several conditions give --all: xdotool's default is to
# match windows that meet any one of them (--pid P --name N would also find P's other windows).
search() {
  local found=""
  found_any() { found=$(xdotool search "$@" 2>/dev/null) && [ -n "$found" ]; }
  wait_for 5 found_any "$@" || true
  [ -z "$found" ] || echo "$found"
}
