#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up to the window shown, with a URL file of 100,000 addresses against an empty one: the
# time from starting lunvard in a fresh folder until the window manager has its window mapped
# and viewable (window_shown_probe), median of RUNS starts each, the two kinds taking turns.
# One start of each comes first and is not counted: it fills the system's caches.
#
# Usage: tests/support/with-display.sh bench/window/startup.sh BUILD_DIR [RUNS] [COUNT]
set -euo pipefail
build=$(cd "${1:?usage: startup.sh BUILD_DIR [RUNS] [COUNT]}" && pwd)
runs=${2:-7}
count=${3:-100000}
program=$build/window/lunvard
probe=$build/bench/window/window_shown_probe

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty" "$work/big"
: >"$work/empty/base.ini"
(cd "$work/big" && "$build/bench/window/make_url_file" "$count" >/dev/null)
bytes=$(cat "$work/big/"[Bb]ase.ini | wc -c)

start() { "$probe" Lunvard "$work/$1" "$program" 2>/dev/null; sleep 1; }

start empty >/dev/null
start big >/dev/null
empty=()
big=()
for i in $(seq 1 "$runs"); do
  if [ $((i % 2)) -eq 1 ]; then
    empty+=("$(start empty)"); big+=("$(start big)")
  else
    big+=("$(start big)"); empty+=("$(start empty)")
  fi
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
m_empty=$(median "${empty[@]}")
m_big=$(median "${big[@]}")
printf 'Start-up to the window shown, median of %s starts each (ms)\n' "$runs"
printf '  empty URL file:                   %8.1f   runs: %s\n' "$m_empty" "${empty[*]}"
printf '  %s addresses (%s bytes): %8.1f   runs: %s\n' "$count" "$bytes" "$m_big" "${big[*]}"
awk -v b="$m_big" -v e="$m_empty" 'BEGIN { printf "  ratio: %.3f x (goal <= 1.1)\n", b / e }'
