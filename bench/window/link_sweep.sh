#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reports what the link under the pointer costs the main thread, on a display of its own: a pointer
# sweep over a page of 1,000 links against the same sweep over the page without links, same run.
# Usage: [LUNVARD_BUILD_DIR=dir] link_sweep.sh [rounds]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${LUNVARD_BUILD_DIR:-$top/build}
exec "$top/tests/support/with-display.sh" "$build/bench/window/link_sweep" "$@"
