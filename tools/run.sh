#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and starts the browser in the current folder, where it keeps its base.ini.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${LUNVARD_BUILD_DIR:-$top/build}
"$top/tools/build.sh"
exec "$build/window/lunvard"
