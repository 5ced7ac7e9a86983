#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program as a person uses it, with every GTK critical made fatal: start, open a page, drop the
# list down and close it (the page must be drawn again where the list was), F12 there and back, and
# "Выход" from the menu. It must end with status 0 and print no warning or critical of its own.
# Run on a display of its own: with-display.sh clean_run.sh PROGRAM, or on Wayland with
# with-display.sh with-wayland.sh --on-x11 clean_run.sh PROGRAM.
set -uo pipefail
program=$1
folder=$(mktemp -d)
server=""
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$folder"; }
trap cleanup EXIT
cd "$folder"
fail() { echo "FAIL: $*"; [ -s err.txt ] && { echo "--- stderr:"; cat err.txt; }; exit 1; }

# A green page, so that a part the list left white shows.
mkdir site
echo '<html><head><title>Green</title></head><body style="background: #00a000"></body></html>' >site/index.html
python3 -m http.server --bind 127.0.0.1 --directory site 0 >server.txt 2>&1 &
server=$!
for _ in $(seq 1 100); do grep -q "port" server.txt && break; sleep 0.05; done
port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' server.txt | head -1)
[ -n "$port" ] || fail "no page server"
for i in $(seq 10 40); do printf 'http://127.0.0.1:%s/entry-%s\r\n' "$port" "$i"; done >base.ini

G_DEBUG=fatal-criticals "$program" >out.txt 2>err.txt &
pid=$!
# What the screen shows: the fraction of its pixels of one colour, the box those pixels fill, and
# the colour at one point.
share() { convert x:root -fill black +opaque "$1" -fill white -opaque "$1" -format "%[fx:mean]" info: 2>/dev/null; }
box_of() { convert x:root -fill black +opaque "$1" -format "%@" info: 2>/dev/null; }
at() { convert x:root -crop "1x1+$1+$2" txt:- 2>/dev/null | tail -1; }
# The empty web view is the one large white area on the screen, on either desktop.
for _ in $(seq 1 600); do
  kill -0 "$pid" 2>/dev/null || fail "the program ended at start"
  awk -v s="$(share white)" 'BEGIN { exit !(s > 0.05) }' && break
  sleep 0.1
done
# Under X11 the window manager is asked for the keyboard; a Wayland compositor gives it at the map.
if [ -z "${WAYLAND_DISPLAY:-}" ]; then
  window=$(xdotool search --onlyvisible --name '^Lunvard$' 2>/dev/null | head -1)
  [ -n "$window" ] || fail "no window"
  xdotool windowactivate --sync "$window"
fi
sleep 0.5

# From the keyboard only, so that no position is needed: "Открыть" has it at start, Tab goes to the
# box, the placeholder is replaced by a typed address, and Shift+Tab and Return open it.
xdotool key Tab
sleep 0.2
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 30 "127.0.0.1:$port/"
xdotool key Escape shift+Tab
sleep 0.2
xdotool key Return
for _ in $(seq 1 200); do
  kill -0 "$pid" 2>/dev/null || fail "the program ended"
  page=$(box_of "rgb(0,160,0)")
  case "$page" in [1-9][0-9][0-9]x[1-9][0-9][0-9]+*) break ;; esac
  sleep 0.1
done
case "$page" in [1-9][0-9][0-9]x[1-9][0-9][0-9]+*) ;; *) fail "the page was not shown: $page" ;; esac
IFS='x+' read -r _ _ left top <<<"$page"

# From "Открыть" to the box, the list down over the page, and up again: the page is whole where it was.
xdotool key Tab alt+Down
sleep 0.5
covered=$(at $((left + 100)) $((top + 30)))
case "$covered" in *"srgb(0,160,0)"*) fail "the list did not drop down over the page" ;; esac
xdotool key Escape
sleep 0.5
after=$(at $((left + 100)) $((top + 30)))
case "$after" in *"srgb(0,160,0)"*) ;; *) fail "the page stays covered where the list was: $after" ;; esac

# Full screen and back.
xdotool key F12
sleep 1.5
xdotool key F12
sleep 1.5

# "Файл" → "Выход" from the keyboard: F10 opens the menu, Up reaches its last item. A menu that
# opens only after the keys (a loaded machine) is closed with Escape and asked for again.
for _ in 1 2 3; do
  xdotool key F10
  sleep 0.5
  xdotool key Up Return
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null || break
  xdotool key Escape Escape
done
kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "the program did not end on Выход"; }
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
# The engine's own processes have names of their own; only the program's lines count.
if grep -E "^\(lunvard:[0-9]+\): .*(CRITICAL|WARNING)" err.txt; then fail "the program printed warnings"; fi
echo "ok: clean run, page redrawn after the list closed"
