#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one command on a Wayland display of its own: a weston (GTK then draws its own title bars, as
# on GNOME), ended afterwards. Usage: with-wayland.sh [--on-x11] [--scale N] command [args...]
# By default weston is headless: no X server and no input. With --on-x11 (under with-display.sh)
# weston runs in the X display, full screen, with a seat: xdotool's keys and clicks reach the
# Wayland programs, and `import -window root` pictures them. DISPLAY then stays set for those tools;
# GDK_BACKEND keeps the program itself on Wayland. --scale N gives weston's output the scale N.
# LUNVARD_WESTON_DEBUG=1 starts weston with --debug, so weston-screenshooter can take a picture.
set -uo pipefail
on_x11=""
scale=1
while [ "${1:-}" = "--on-x11" ] || [ "${1:-}" = "--scale" ]; do
  case "$1" in
    --on-x11) on_x11=1; shift ;;
    --scale) scale=$2; shift 2 ;;
  esac
done
if [ -n "$on_x11" ]; then
  backend=(--backend=x11-backend.so --fullscreen --scale="$scale")
else
  backend=(--backend=headless-backend.so --width=$((1280 * scale)) --height=$((1024 * scale)) --scale="$scale")
fi
runtime=$(mktemp -d)
chmod 700 "$runtime"
socket="lunvard-$$"
debug=()
[ -n "${LUNVARD_WESTON_DEBUG:-}" ] && debug=(--debug)
XDG_RUNTIME_DIR="$runtime" weston "${backend[@]}" --use-pixman --socket="$socket" \
  --idle-time=0 "${debug[@]}" >"$runtime/weston.log" 2>&1 &
weston=$!
for _ in $(seq 1 200); do
  [ -S "$runtime/$socket" ] && break
  sleep 0.05
done
if [ ! -S "$runtime/$socket" ]; then
  echo "with-wayland: weston did not start" >&2
  cat "$runtime/weston.log" >&2
  kill "$weston" 2>/dev/null
  rm -rf "$runtime"
  exit 1
fi
export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" GDK_BACKEND=wayland
[ -n "$on_x11" ] || unset DISPLAY
unset DBUS_SESSION_BUS_ADDRESS
if command -v dbus-run-session >/dev/null 2>&1; then
  dbus-run-session -- "$@" 2> >(grep -v "Failed to set fd limit" >&2)
else
  "$@"
fi
status=$?
kill "$weston" 2>/dev/null
wait "$weston" 2>/dev/null
rm -rf "$runtime"
exit $status
