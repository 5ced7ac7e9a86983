#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Without a display the program says so and ends with status 1, on either backend, never with a crash.
set -uo pipefail
program=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
failed=0
check() {
  local name=$1 expected=$2; shift 2
  env -u DISPLAY -u WAYLAND_DISPLAY "$@" "$program" >out.txt 2>err.txt
  local status=$?
  if [ "$status" -ne 1 ] || ! grep -q "^cannot open display: $expected" err.txt || [ "$(wc -l <err.txt)" -ne 1 ]; then
    echo "FAIL $name: status $status, stderr:"; cat err.txt; failed=1
  else
    echo "ok   $name: $(cat err.txt)"
  fi
  [ -e base.ini ] || [ -e Base.ini ] && { echo "FAIL $name: a URL file was written"; failed=1; }
}
check "nothing set" "(neither"
check "X display that does not exist" ":97" DISPLAY=:97
check "Wayland without a compositor" "lunvard-nowhere" GDK_BACKEND=wayland WAYLAND_DISPLAY=lunvard-nowhere
exit $failed
