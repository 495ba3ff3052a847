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

# start_window_manager: openbox in the background, stopped when the calling shell exits, and waited
# for (up to 5 s) until it manages the screen. Dialogs are only drawn and focused under one.
start_window_manager() {
  openbox --sm-disable >/dev/null 2>&1 &
  local wm=$!
  trap "kill $wm 2>/dev/null || true" EXIT
  for _ in $(seq 1 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
}

# search ARGS...: `xdotool search ARGS...`, asked again for up to 5 s while it finds nothing or fails.
# xdotool gives up on an X error, which it gets when a window goes while it walks the window tree (Qt
# makes and drops short-lived windows). With several conditions give --all: xdotool's default is to
# match windows that meet any one of them (--pid P --name N would also find P's other windows).
search() {
  local found
  for _ in $(seq 1 50); do
    if found=$(xdotool search "$@" 2>/dev/null) && [ -n "$found" ]; then
      echo "$found"
      return 0
    fi
    sleep 0.1
  done
  return 0
}
