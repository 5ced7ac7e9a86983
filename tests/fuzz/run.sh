#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang and runs each for a few seconds over its committed corpus.
# Everything it writes stays in the build folder: a crash fails the run and its input is kept
# under <build-dir>/crashes/<target>/; copy it into tests/fuzz/corpus/<target>/ by hand and commit
# it, so that every later run replays it as a regression case.
#   tests/fuzz/run.sh [build-dir]     LUNVARD_FUZZ_SECONDS sets the time per target (5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-$top/build/fuzz-build}
seconds=${LUNVARD_FUZZ_SECONDS:-5}

CXX=clang++ cmake -S "$top" -B "$build" -DLUNVARD_FUZZ_ONLY=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)"

status=0
for target in split_lines load_save; do
  corpus=$here/corpus/$target
  crashes=$build/crashes/$target
  mkdir -p "$crashes"
  # New inputs the fuzzer finds go to the first folder, a scratch one kept only for this run; the
  # committed corpus is read, never written.
  scratch=$(mktemp -d)
  echo "fuzz_$target: ${seconds}s over $corpus"
  if ! "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
      -artifact_prefix="$crashes/" "$scratch" "$corpus" 2>"$scratch.log"; then
    tail -n 60 "$scratch.log" >&2
    for input in "$crashes"/*; do [ -e "$input" ] && echo "fuzz_$target failed on $input" >&2; done
    echo "promote an input to $corpus/ by hand to replay it in every later run" >&2
    status=1
  else
    grep -E '^(stat::number_of_executed_units|Done)' "$scratch.log" || true
  fi
  rm -rf "$scratch" "$scratch.log"
done
exit $status
