#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs the whole test suite; exits non-zero on any failure.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${LUNVARD_BUILD_DIR:-$top/build}
# A warning is a failure of the suite like any other.
"$top/tools/build.sh" -DLUNVARD_WARNINGS_AS_ERRORS=ON
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
