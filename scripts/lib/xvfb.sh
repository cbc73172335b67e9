# Sourced by the scripts that show windows: start_xvfb gives this shell a display of its own when
# it has none (an X server that Wine can create windows on, with fonts-nanum for Korean text),
# and stops it when the shell exits.
start_xvfb() {
  if [ -n "${DISPLAY:-}" ] && [ "${MARLOX_OWN_XVFB:-0}" != 1 ]; then
    return 0
  fi
  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do
    n=$((n + 1))
  done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  MARLOX_XVFB_PID=$!
  trap 'kill "$MARLOX_XVFB_PID" 2>/dev/null || true' EXIT
  local i
  for i in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
  done
  if [ ! -e "/tmp/.X11-unix/X$n" ]; then
    echo "Xvfb did not start on :$n" >&2
    return 1
  fi
  export DISPLAY=":$n"
}
