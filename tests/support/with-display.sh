#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one command on a display of its own: a fresh Xvfb with openbox, both ended afterwards.
# Usage: with-display.sh [--size WxH] command [args...]
set -uo pipefail
size=1280x1024
if [ "${1:-}" = "--size" ]; then size=$2; shift 2; fi

fdfile=$(mktemp)
exec 3>"$fdfile"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 1 100); do
  [ -s "$fdfile" ] && break
  sleep 0.05
done
display=$(head -n1 "$fdfile")
rm -f "$fdfile"
if [ -z "$display" ]; then
  echo "with-display: Xvfb did not start" >&2
  kill "$xvfb" 2>/dev/null
  exit 1
fi
export DISPLAY=":$display"
# A private session bus keeps the engine's processes off any bus of the caller.
unset DBUS_SESSION_BUS_ADDRESS
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

if command -v dbus-run-session >/dev/null 2>&1; then
  # Its complaint about the descriptor limit is harmless noise.
  dbus-run-session -- "$@" 2> >(grep -v "Failed to set fd limit" >&2)
else
  "$@"
fi
status=$?
kill "$wm" "$xvfb" 2>/dev/null
wait "$wm" "$xvfb" 2>/dev/null
exit $status
