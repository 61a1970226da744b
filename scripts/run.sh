#!/usr/bin/env bash
# Installs what Quelo Connect needs, builds it (Release, without sanitizers)
# and starts it. Without an X display it starts a private virtual display
# (Xvfb) first, so the server still runs and tablets can still connect.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null; then
  sudo bash scripts/install-deps.sh
else
  bash scripts/install-deps.sh
fi

BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELO_SANITIZE=OFF \
  -DQUELO_BUILD_TESTS=OFF -DQUELO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$BUILD" --target QueloConnect
PROGRAM="$BUILD/QueloConnect/bin/QueloConnect"

XVFB_PID=
stop_xvfb() {
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
}
trap stop_xvfb EXIT

if [ -z "${DISPLAY:-}" ]; then
  echo "No X display (DISPLAY is not set): starting Quelo Connect on a virtual display (Xvfb)."
  for n in $(seq 99 199); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      DISPLAY_NUMBER=$n
      break
    fi
  done
  if [ -z "${DISPLAY_NUMBER:-}" ]; then
    echo "No free display number for Xvfb." >&2
    exit 1
  fi
  # In a session of its own, so Ctrl-C reaches only the program, which ends
  # while its display is still there; the display is stopped after it.
  setsid Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break
    sleep 0.1
  done
  if [ ! -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ]; then
    echo "Xvfb did not start." >&2
    exit 1
  fi
  export DISPLAY=":$DISPLAY_NUMBER"
  echo "Virtual display: $DISPLAY"
fi

# The same folders the program computes.
if [ -n "${XDG_DATA_HOME:-}" ] && [ "${XDG_DATA_HOME:0:1}" = "/" ]; then
  DATA="$XDG_DATA_HOME/Quelo/"
else
  DATA="$HOME/.local/share/Quelo/"
fi
PREFIX=$(sed -n 's/^QUELO_SETTINGS_PREFIX:STRING=//p' "$BUILD/CMakeCache.txt")
echo "Log:      ${DATA}log"
echo "Settings: ${DATA}${PREFIX:-com.quelo}.Quelo.plist"
echo "Sockets:  ${DATA}QueloServerPlugin.socket, ${DATA}QueloServerPluginSketchup.socket"
echo "          (${DATA}QueloConnect.socket answers a second launch)"
echo "Starting $PROGRAM (Ctrl-C ends it)"

"$PROGRAM" &
APP_PID=$!
# Ctrl-C always ends it: asked first, killed when it has not ended in 10 s.
stop_app() {
  kill -TERM "$APP_PID" 2>/dev/null || true
  for _ in $(seq 1 100); do
    kill -0 "$APP_PID" 2>/dev/null || return 0
    sleep 0.1
  done
  echo "Quelo Connect did not end within 10 s; killing it." >&2
  kill -KILL "$APP_PID" 2>/dev/null || true
}
trap stop_app INT TERM HUP
status=0
wait "$APP_PID" || status=$?
# A trapped signal interrupts the first wait; wait for the orderly end.
if kill -0 "$APP_PID" 2>/dev/null; then
  wait "$APP_PID" || status=$?
fi
exit "$status"
