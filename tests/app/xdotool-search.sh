# Sourced by the scripts that drive the app in Xvfb. search ARGS...: `xdotool search ARGS...`, asked
# again for up to 5 s while it finds nothing or fails. xdotool gives up on an X error, which it gets
# when a window goes while it walks the window tree (Qt makes and drops short-lived windows).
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
