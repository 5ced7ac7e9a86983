#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Idle cost of the whole program: the CPU time of lunvard and its process tree (the engine's web
# and network processes included) over a quiet stretch with a loopback page shown, as % of one
# core, next to two baselines measured in the same run: the same web view showing the same page
# in a bare frame with nothing that ticks, and a bare frame alone. The layout timer's share is
# lunvard minus the bare frame with the web view.
#
# Usage: tests/support/with-display.sh bench/window/idle_cpu.sh BUILD_DIR [SECONDS]
# Each program is measured over ROUNDS (default 3) stretches of SECONDS (default 20) in a row.
# The kernel counts CPU time in ticks of 10 ms, so one stretch of 20 s resolves 0.05 points.
set -euo pipefail
build=$(cd "${1:?usage: idle_cpu.sh BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-20}
rounds=${ROUNDS:-3}
program=$build/window/lunvard
bare=$build/bench/window/bare_window
server=$build/bench/window/bench_page_server
hz=$(getconf CLK_TCK)

work=$(mktemp -d)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  exec 7>&- 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The page server lives until its standard input closes.
mkfifo "$work/server-in"
"$server" <"$work/server-in" >"$work/requests" &
started+=($!)
exec 7>"$work/server-in"
for _ in $(seq 1 200); do [ -s "$work/requests" ] && break; sleep 0.05; done
port=$(head -n1 "$work/requests")

# The process and every descendant of it, one pid a line, as the tests read it.
tree() { "$build/tests/support/process_tree" "$1"; }

# Clock ticks the tree has used, its reaped children included.
ticks() {
  local total=0 pid rest
  for pid in $(tree "$1"); do
    rest=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
    rest=${rest##*) }
    # After the command: state is field 3, utime 14, stime 15, cutime 16, cstime 17.
    set -- $rest
    total=$((total + ${12} + ${13} + ${14} + ${15}))
  done
  echo "$total"
}

names() {
  for pid in $(tree "$1"); do cat /proc/"$pid"/comm 2>/dev/null; done | sort | uniq -c | awk '{ printf "%s%s x%s", sep, $2, $1; sep = ", " }'
}

# The X server does the drawing a client asks for, so its share is shown beside.
xserver=$(pgrep -P "$(ps -o ppid= -p "$PPID" | tr -d ' ')" -x Xvfb || true)
xticks() { if [ -n "$xserver" ]; then ticks "$xserver"; else echo 0; fi; }

wait_for_request() {
  for _ in $(seq 1 600); do grep -qx "$1" "$work/requests" && return 0; sleep 0.1; done
  echo "idle_cpu: the page $1 was never asked for" >&2
  return 1
}

# Measures the tree of $1 over $rounds quiet stretches in a row; prints the program's % of each
# and then the X server's mean.
measure() {
  local pid=$1 t0 x0 t1 x1 start end xs=0 round
  sleep 5 # the engine's processes finish starting up
  for round in $(seq 1 "$rounds"); do
    start=$(date +%s.%N); t0=$(ticks "$pid"); x0=$(xticks)
    sleep "$seconds"
    t1=$(ticks "$pid"); x1=$(xticks); end=$(date +%s.%N)
    awk -v t=$((t1 - t0)) -v hz="$hz" -v s="$start" -v e="$end" 'BEGIN { printf "%.3f ", 100 * t / hz / (e - s) }'
    xs=$((xs + x1 - x0))
  done
  awk -v x="$xs" -v hz="$hz" -v n="$rounds" -v s="$seconds" 'BEGIN { printf "| %.3f\n", 100 * x / hz / (n * s) }'
}

stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  sleep 1
}

# lunvard, with the page opened as a person would: click the address box, type, click "Открыть".
mkdir "$work/lunvard"
: >"$work/lunvard/base.ini"
(cd "$work/lunvard" && exec "$program") &
pid=$!; started+=($pid)
window=$(xdotool search --sync --onlyvisible --name '^Lunvard$' | head -n1)
xdotool windowactivate --sync "$window"
sleep 1
# Points of the window's inside: under the menu bar (about 19 px), the address box and "Открыть".
xdotool mousemove --window "$window" 100 29 click 1
xdotool key ctrl+a
xdotool type --delay 20 "127.0.0.1:$port/idle"
xdotool mousemove --window "$window" 523 29 click 1
wait_for_request /idle
xdotool mousemove 5 5 # the pointer off the window, as when nobody touches it
lunvard_names=$(names "$pid")
lunvard=$(measure "$pid")
stop "$pid"

"$bare" "http://127.0.0.1:$port/idle-bare" &
pid=$!; started+=($pid)
wait_for_request /idle-bare
web_names=$(names "$pid")
web=$(measure "$pid")
stop "$pid"

"$bare" &
pid=$!; started+=($pid)
xdotool search --sync --onlyvisible --name '^Bare$' >/dev/null
bare_names=$(names "$pid")
bare=$(measure "$pid")
stop "$pid"

mean() { awk '{ for (i = 1; i <= NF && $i != "|"; ++i) s += $i; printf "%.3f", s / (i - 1) }' <<<"$1"; }
xserver_mean() { awk -F'|' '{ printf "%.3f", $2 }' <<<"$1"; }
printf 'Idle CPU, %% of one core (utime+stime of the process tree), %s x %s s each\n' "$rounds" "$seconds"
row() { printf '  %-44s mean %6.3f %%   stretches: %s  X server %s %%\n    processes: %s\n' "$1" "$(mean "$2")" "${2%%|*}" "$(xserver_mean "$2")" "$3"; }
row "lunvard with a page shown" "$lunvard" "$lunvard_names"
row "bare frame, same web view and page, no timer" "$web" "$web_names"
row "bare frame alone" "$bare" "$bare_names"
awk -v l="$(mean "$lunvard")" -v w="$(mean "$web")" -v b="$(mean "$bare")" 'BEGIN {
  printf "  layout timer and window: lunvard - bare frame with web view = %+.3f points (goal <= 0.2)\n", l - w
  printf "  lunvard - bare frame alone                                  = %+.3f points\n", l - b }'
