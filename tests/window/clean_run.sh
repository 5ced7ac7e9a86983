#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program as a person uses it, with every GTK critical made fatal: start, open a page, drop the
# list down and close it (the page must be drawn again where the list was), F12 there and back, and
# "Выход" from the menu. It must end with status 0 and print no warning or critical of its own.
# With --reader, a screen reader follows the program over AT-SPI and reads its whole tree at every
# step, and a start without a URL file it can read comes first: the tree is read while the error
# box shows and again after Return closes it, and "Выход" ends that start too.
# Run on a display of its own: with-display.sh clean_run.sh [--reader] PROGRAM, or on Wayland with
# with-display.sh with-wayland.sh --on-x11 clean_run.sh PROGRAM.
set -uo pipefail
reader=no
if [ "${1:-}" = "--reader" ]; then reader=yes; shift; fi
program=$1
here=$(cd "$(dirname "$0")" && pwd)
folder=$(mktemp -d)
server=""
follower=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  [ -n "$follower" ] && kill "$follower" 2>/dev/null
  rm -rf "$folder"
}
trap cleanup EXIT
cd "$folder"
fail() { echo "FAIL: $*"; [ -s err.txt ] && { echo "--- stderr:"; cat err.txt; }; exit 1; }

# The program as the test starts it, in the folder given; under a reader it is asked to expose
# itself as a desktop with a screen reader asks.
start() {
  if [ "$reader" = yes ]; then
    (cd "$1" && exec env G_DEBUG=fatal-criticals GNOME_ACCESSIBILITY=1 "$program" >"$folder/out.txt" 2>"$folder/err.txt") &
  else
    (cd "$1" && exec env G_DEBUG=fatal-criticals "$program" >"$folder/out.txt" 2>"$folder/err.txt") &
  fi
  pid=$!
}
# A reader that listens to the program's events, as Orca does, until it ends.
follow() {
  [ "$reader" = yes ] || return 0
  /usr/bin/python3 "$here/reader.py" follow "$pid" &
  follower=$!
}
# A new client reads the whole tree, which makes the program's bridge walk its cache as well.
read_tree() {
  [ "$reader" = yes ] || return 0
  /usr/bin/python3 "$here/reader.py" walk "$pid" || fail "the reader could not read the window ($*)"
}
# "Файл" → "Выход" from the keyboard: F10 opens the menu, Up reaches its last item. A menu that
# opens only after the keys (a loaded machine) is closed with Escape and asked for again.
choose_exit() {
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
  [ "$status" -eq 0 ] || fail "exit status $status${1:+ ($1)}"
  # The engine's own processes have names of their own; only the program's lines count.
  if grep -E "^\(lunvard:[0-9]+\): .*(CRITICAL|WARNING)" err.txt; then fail "the program printed warnings${1:+ ($1)}"; fi
  [ -z "$follower" ] || wait "$follower"
  follower=""
}

# Clients that only read the tree and leave, with no reader listening in between: each makes the
# bridge walk every object it keeps, those of the box that has gone included.
if [ "$reader" = yes ]; then
  mkdir -p unreadable/base.ini
  start unreadable
  /usr/bin/python3 "$here/reader.py" wait "$pid" alert || fail "no error box for the unreadable URL file"
  read_tree "the error box"
  # The box is the program's only window while it shows.
  box=$(xdotool search --onlyvisible --name '^lunvard$' 2>/dev/null | head -1)
  [ -n "$box" ] || fail "the error box is not on the screen"
  xdotool windowactivate --sync "$box"
  xdotool key Return
  /usr/bin/python3 "$here/reader.py" wait "$pid" frame Lunvard || fail "no window after the error box"
  read_tree "after the error box"
  read_tree "once more after the error box"
  window=$(xdotool search --onlyvisible --name '^Lunvard$' 2>/dev/null | head -1)
  xdotool windowactivate --sync "$window"
  choose_exit "after the error box"
fi

# A green page, so that a part the list left white shows.
mkdir site
echo '<html><head><title>Green</title></head><body style="background: #00a000"></body></html>' >site/index.html
python3 -m http.server --bind 127.0.0.1 --directory site 0 >server.txt 2>&1 &
server=$!
for _ in $(seq 1 100); do grep -q "port" server.txt && break; sleep 0.05; done
port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' server.txt | head -1)
[ -n "$port" ] || fail "no page server"
for i in $(seq 10 40); do printf 'http://127.0.0.1:%s/entry-%s\r\n' "$port" "$i"; done >base.ini

start "$folder"
follow
# What the screen shows: the fraction of its pixels of one colour, the box those pixels fill, and
# the colour at one point.
share() { convert x:root -fill black +opaque "$1" -fill white -opaque "$1" -format "%[fx:mean]" info: 2>/dev/null; }
box_of() { convert x:root -fill black +opaque "$1" -format "%@" info: 2>/dev/null; }
at() { convert x:root -crop "1x1+$1+$2" txt:- 2>/dev/null | tail -1; }
# Polls a command until it succeeds, every tenth of a second for at most $1 seconds.
wait_for() {
  local seconds=$1; shift
  for _ in $(seq 1 $((seconds * 10))); do
    kill -0 "$pid" 2>/dev/null || return 1
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
green_at() { case "$(at "$1" "$2")" in *"srgb(0,160,0)"*) return 0 ;; *) return 1 ;; esac; }
not_green_at() { ! green_at "$@"; }
green_box_is() { [ "$(box_of "rgb(0,160,0)")" = "$1" ]; }
green_box_wider_than() { local b; b=$(box_of "rgb(0,160,0)"); [ "${b%%x*}" -gt "$1" ] 2>/dev/null; }
focused_is() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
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
  wait_for 10 focused_is "$window" || fail "the window did not get the keyboard"
fi

# From the keyboard only, so that no position is needed: "Открыть" has it at start, Tab goes to the
# box, the placeholder is replaced by a typed address, and Shift+Tab and Return open it.
# The keys reach the program in order, so each lands where the one before left the keyboard.
xdotool key Tab
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 30 "127.0.0.1:$port/"
xdotool key Escape shift+Tab
xdotool key Return
for _ in $(seq 1 200); do
  kill -0 "$pid" 2>/dev/null || fail "the program ended"
  page=$(box_of "rgb(0,160,0)")
  case "$page" in [1-9][0-9][0-9]x[1-9][0-9][0-9]+*) break ;; esac
  sleep 0.1
done
case "$page" in [1-9][0-9][0-9]x[1-9][0-9][0-9]+*) ;; *) fail "the page was not shown: $page" ;; esac
IFS='x+' read -r _ _ left top <<<"$page"
read_tree "the page shown"

# From "Открыть" to the box, the list down over the page, and up again: the page is whole where it was.
xdotool key Tab alt+Down
wait_for 10 not_green_at $((left + 100)) $((top + 30)) || fail "the list did not drop down over the page"
xdotool key Escape
wait_for 10 green_at $((left + 100)) $((top + 30)) \
  || fail "the page stays covered where the list was: $(at $((left + 100)) $((top + 30)))"
read_tree "the list down and up"

# Full screen and back: the page grows to the monitor's width, then the window is as it was, its
# full-screen state gone.
IFS='x+' read -r page_width _ _ _ <<<"$page"
[ -z "${WAYLAND_DISPLAY:-}" ] && before=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
xdotool key F12
wait_for 20 green_box_wider_than $((page_width + 100)) || fail "F12 did not cover the screen: $(box_of "rgb(0,160,0)")"
if [ -z "${WAYLAND_DISPLAY:-}" ]; then
  xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN || fail "F12 did not set the full-screen state"
fi
xdotool key F12
wait_for 20 green_box_is "$page" || fail "F12 again did not give the window back: $(box_of "rgb(0,160,0)") instead of $page"
if [ -z "${WAYLAND_DISPLAY:-}" ]; then
  xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN && fail "the full-screen state stayed"
  size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
  [ "$size" = "$before" ] || fail "the window is $size after full screen, not $before as before it"
fi

read_tree "full screen there and back"
choose_exit
echo "ok: clean run, page redrawn after the list closed"
