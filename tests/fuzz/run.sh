#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a few seconds over its committed corpus.
# A crash fails the run, and its input stays in the corpus, so every later run replays it
# until it is fixed: commit it as a regression case.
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
  mkdir -p "$corpus"
  # New inputs the fuzzer finds are kept only for this run; the committed corpus holds seeds and crashes.
  scratch=$(mktemp -d)
  echo "fuzz_$target: ${seconds}s over $corpus"
  if ! "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
      -artifact_prefix="$corpus/" "$scratch" "$corpus" 2>"$scratch.log"; then
    tail -n 60 "$scratch.log" >&2
    echo "fuzz_$target failed; the input is kept in $corpus/ as a regression case" >&2
    status=1
  else
    grep -E '^(stat::number_of_executed_units|Done)' "$scratch.log" || true
  fi
  rm -rf "$scratch" "$scratch.log"
done
exit $status
