#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds the whole tree into build/ (or $LUNVARD_BUILD_DIR); arguments go to the
# configuration (-DNAME=VALUE).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${LUNVARD_BUILD_DIR:-$top/build}
"$top/tools/deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
