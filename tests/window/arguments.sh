#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# --help and --version answer on standard output with status 0, anything else but one address is a
# usage message on standard error with status 2; none of them needs a display or writes a file.
set -uo pipefail
program=$1
version=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
failed=0
check() {
  local name=$1 status=$2 stream=$3 pattern=$4; shift 4
  env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$@" >out.txt 2>err.txt
  local got=$?
  local other=err.txt
  [ "$stream" = err ] && other=out.txt
  if [ "$got" -ne "$status" ] || ! grep -q -- "$pattern" "$stream.txt" || [ -s "$other" ]; then
    echo "FAIL $name: status $got"; echo "stdout:"; cat out.txt; echo "stderr:"; cat err.txt; failed=1
  else
    echo "ok   $name"
  fi
  if [ -e base.ini ] || [ -e Base.ini ]; then echo "FAIL $name: a URL file was written"; failed=1; fi
}
check "help" 0 out "^usage: lunvard \[ADDRESS\]" --help
check "version" 0 out "^lunvard $version$" --version
check "unknown option" 2 err "unknown option '--bogus'" --bogus
check "two addresses" 2 err "more than one address" a.example b.example
check "empty address" 2 err "an empty address" ""
exit $failed
