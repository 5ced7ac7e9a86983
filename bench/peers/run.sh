#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Figures against peers: Lunvard next to WebKitGTK's MiniBrowser and surf, on a display of its own.
# Usage: bench/peers/run.sh <build dir> [--runs N] [--idle SECONDS] [--also LABEL=PROGRAM]...
#   (7 runs and 10 s by default; --also measures another Lunvard build, an older one say, in turn)
# Builds the program in <build dir> first; installs surf when it is missing (it needs root or sudo).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:?usage: $0 <build dir> [--runs N] [--idle SECONDS]}
# The probe starts the browser from a folder of its own, so the build folder is made absolute.
build=$(cd "$build" && pwd)
shift

if ! command -v surf >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends surf
fi
minibrowser=/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/MiniBrowser
[ -x "$minibrowser" ] || { echo "MiniBrowser is missing: it comes with libwebkit2gtk-4.0-dev" >&2; exit 1; }

cmake --build "$build" --target lunvard process_tree first_paint_probe -j2 >/dev/null
LUNVARD_PROCESS_TREE=$build/tests/support/process_tree \
  exec "$root/tests/support/with-display.sh" python3 "$here/peers.py" "$build/window/lunvard" \
  "$build/bench/window/first_paint_probe" "$@"
