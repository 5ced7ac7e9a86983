#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One large loopback download: Lunvard's UI-process CPU per GiB and throughput next to
# MiniBrowser's in the same run, and curl's, on a display of its own.
# Usage: bench/peers/downloads.sh <build dir> [--runs N] [--mib SIZE] [--before PROGRAM]
# (5 runs of 1024 MiB by default; --before measures another build in the same turns, absolute path)
# The files go to a temporary folder ($DOWNLOADS_DIR when set); each is removed after its run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:?usage: $0 <build dir> [--runs N] [--mib SIZE]}
build=$(cd "$build" && pwd)
shift
[ -x /usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/MiniBrowser ] ||
  { echo "MiniBrowser is missing: it comes with libwebkit2gtk-4.0-dev" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is missing" >&2; exit 1; }
cmake --build "$build" --target lunvard process_tree -j2 >/dev/null
LUNVARD_PROCESS_TREE=$build/tests/support/process_tree \
  exec "$root/tests/support/with-display.sh" python3 "$here/downloads.py" "$build/window/lunvard" "$@"
