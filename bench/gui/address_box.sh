#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reports the address box's figures on a display of its own: dropping the list down and one typed
# character with completion, over 100,000 entries (or N) against an empty list in the same run.
# Usage: [LUNVARD_BUILD_DIR=dir] address_box.sh [--entries N] [--screenshot file.png]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${LUNVARD_BUILD_DIR:-$top/build}
exec "$top/tests/support/with-display.sh" "$build/bench/gui/address_box_bench" "$@"
