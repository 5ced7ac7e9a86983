#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures, builds and installs the browser alone (BUILD_TESTING=OFF) in a temporary folder, with
# every test dependency made unfindable: GoogleTest, Google Benchmark, X11 and Threads through
# CMake's own switch, cpp-httplib through a pkg-config that answers only for the run-time modules.
# Nothing is uninstalled and nothing outside the temporary folder is written.
# Usage: check_browser_only.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
cmake=${CMAKE:-cmake}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

real_pkg_config=$(command -v pkg-config)
cat >"$tmp/pkg-config" <<SCRIPT
#!/bin/sh
# Every module a call names must be one the program runs on.
for arg in "\$@"; do
  case \$arg in
    -*|'>='*|'<='*|'='*|[0-9]*) ;;
    webkit2gtk-4.0|gtk+-3.0) ;;
    *) echo "\$arg" >>"$tmp/refused"; exit 1 ;;
  esac
done
exec "$real_pkg_config" "\$@"
SCRIPT
chmod +x "$tmp/pkg-config"

if ! "$cmake" -S "$source_dir" -B "$tmp/build" -DBUILD_TESTING=OFF -DPKG_CONFIG_EXECUTABLE="$tmp/pkg-config" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON -DCMAKE_DISABLE_FIND_PACKAGE_Threads=ON >"$tmp/configure.log" 2>&1; then
  cat "$tmp/configure.log"
  [ -f "$tmp/refused" ] && echo "pkg-config was asked for: $(sort -u "$tmp/refused" | tr '\n' ' ')"
  echo "FAIL: the browser alone does not configure without the test dependencies" >&2
  exit 1
fi
if [ -f "$tmp/refused" ]; then
  echo "FAIL: the browser-only configure asked pkg-config for $(sort -u "$tmp/refused" | tr '\n' ' ')" >&2
  exit 1
fi

"$cmake" --build "$tmp/build" -j "$(nproc)" >"$tmp/build.log" 2>&1 || { tail -n 60 "$tmp/build.log"; echo "FAIL: the browser alone does not build" >&2; exit 1; }
if [ -e "$tmp/build/tests" ] || [ -e "$tmp/build/bench" ]; then
  echo "FAIL: the browser-only build made test or benchmark targets" >&2
  exit 1
fi
"$cmake" --install "$tmp/build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; echo "FAIL: the browser alone does not install" >&2; exit 1; }
[ -x "$tmp/prefix/bin/lunvard" ] || { echo "FAIL: no bin/lunvard in the browser-only install" >&2; exit 1; }
echo "browser-only build configured, built and installed without the test dependencies"
