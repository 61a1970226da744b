#!/usr/bin/env bash
# How the program ends when its X server is killed, run after run:
#   tls    up 3 s while four clients make TLS handshakes, each from its own
#          loopback address;
#   first  a first start (fresh data folder, the server identity being made),
#          killed as soon as the start lines are out;
#   qt     the X server stays, but closes the connection of the program's Qt
#          (as a window manager's "kill" does) while four clients make TLS
#          handshakes; the program is stopped meanwhile, so Qt alone notices.
# Each run has a fresh home and its own Xvfb; prints one line a run (exit
# status or signal, seconds to end, whether the log has the end line, whether
# Qt printed that its connection broke) and a summary. Runs itself in a private network namespace.
#
#   bash benchmarks/x_server_loss.sh PROGRAM SCENARIO RUNS
set -uo pipefail
PROGRAM=$(realpath "$1")
SCENARIO=$2
RUNS=${3:-20}
HERE=$(cd "$(dirname "$0")" && pwd)
if [ -z "${QUELO_IN_NAMESPACE:-}" ]; then
  cd "$HERE/.."
  QUELO_IN_NAMESPACE=1 exec unshare --net --mount bash scripts/private-namespace.sh \
    bash "$HERE/x_server_loss.sh" "$PROGRAM" "$SCENARIO" "$RUNS"
fi
ulimit -c 0
LINE="The connection to the X server is lost; Quelo Connect ends"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

wait_for() { # file text seconds
  local deadline=$((SECONDS + $3))
  until grep -qF "$2" "$1" 2>/dev/null; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.05
  done
}

one_run() { # number
  local home="$WORK/run$1" display=":$((40 + $1 % 50))"
  mkdir -p "$home"
  Xvfb "$display" -noreset -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  until xdpyinfo -display "$display" >/dev/null 2>&1; do sleep 0.05; done
  HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    DISPLAY="$display" QT_QPA_PLATFORM= DBUS_SESSION_BUS_ADDRESS= "$PROGRAM" >"$home/out" 2>&1 &
  local program=$! clients=""
  if [ "$SCENARIO" = tls ] || [ "$SCENARIO" = qt ]; then
    wait_for "$home/data/Quelo/log" "Socket initialized" 30
    /usr/bin/python3 "$HERE/tls_handshakes.py" 62433 127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5 &
    clients=$!
    sleep 3
  else
    wait_for "$home/out" "The server version1 is" 30
  fi
  local start=$(date +%s.%N) ended=""
  if [ "$SCENARIO" = qt ]; then
    local window
    window=$(xwininfo -display "$display" -name "Quelo Connect Preferences" | awk '/Window id:/ { print $4 }')
    kill -STOP "$program"
    xkill -display "$display" -id "$window" >/dev/null
    kill -CONT "$program"
  else
    kill -KILL "$xvfb"
  fi
  for _ in $(seq 100); do
    kill -0 "$program" 2>/dev/null || { ended=1; break; }
    sleep 0.1
  done
  local how
  if [ -z "$ended" ]; then
    how="hung"; kill -KILL "$program"
  fi
  { wait "$program"; } 2>/dev/null; local status=$?
  local seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
  [ -n "$clients" ] && kill "$clients" 2>/dev/null && wait "$clients" 2>/dev/null
  kill -KILL "$xvfb" 2>/dev/null
  { wait "$xvfb"; } 2>/dev/null
  if [ -z "${how:-}" ]; then
    if [ $status -gt 128 ]; then how="signal $(kill -l $((status - 128)))"; else how="status $status"; fi
  fi
  local logged=no qt=no
  grep -qF "$LINE" "$home/data/Quelo/log" 2>/dev/null && logged=yes
  grep -qF "The X11 connection broke" "$home/out" && qt=yes
  printf 'run %2d: %-14s %5.2f s  line: %-3s  Qt noticed: %s\n' "$1" "$how" "$seconds" "$logged" "$qt"
  echo "$how|$logged|$qt" >>"$WORK/summary"
  rm -rf "$home"
}

# The shell's own notices of killed jobs would interleave with the results.
for i in $(seq 1 "$RUNS"); do one_run "$i" 2>/dev/null; done
echo "summary ($SCENARIO, $RUNS runs):"
sort "$WORK/summary" | uniq -c | sed 's/|/, line: /; s/|/, Qt noticed: /'
