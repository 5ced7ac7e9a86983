#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the built program into a temporary prefix, builds its Debian package and installs that
# into throwaway dpkg roots, checking what lands where and that the package declares all it needs.
# Nothing outside a temporary folder is changed.
# Usage: check_packaging.sh BUILD_DIR BUILT_BINARY VERSION PNG_SIZES [DEB_VERSION]
#   (sizes comma-separated, may be ""; DEB_VERSION is the package's version, VERSION by default)
set -euo pipefail
build=$1 binary=$2 version=$3 png_sizes=$4 deb_version=${5:-$3}
app_id=io.github.lunvard.Lunvard
cmake=${CMAKE:-cmake}
cpack=${CPACK:-cpack}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
die() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

expected=$tmp/expected
{
  echo bin/lunvard
  echo share/applications/$app_id.desktop
  echo share/metainfo/$app_id.metainfo.xml
  echo share/man/man1/lunvard.1.gz
  echo share/doc/lunvard/copyright
  echo share/doc/lunvard/changelog.Debian.gz
  echo share/lintian/overrides/lunvard
  echo share/icons/hicolor/scalable/apps/lunvard.svg
  for size in ${png_sizes//,/ }; do echo "share/icons/hicolor/${size}x${size}/apps/lunvard.png"; done
} | sort >"$expected"

# The files below a folder, relative to it, one a line and sorted.
files_under() { (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort); }

# The package that owns a file, whichever of the merged /usr and / spellings dpkg recorded.
owner_of() {
  local path=$1 real candidates pkg
  real=$(readlink -f "$path")
  candidates=("$path" "$real")
  for p in "$path" "$real"; do
    case $p in
      /usr/*) candidates+=("${p#/usr}") ;;
      *) candidates+=("/usr$p") ;;
    esac
  done
  for p in "${candidates[@]}"; do
    pkg=$(dpkg -S "$p" 2>/dev/null | grep -v '^diversion' | head -n1 | cut -d: -f1) || true
    if [ -n "$pkg" ]; then echo "$pkg"; return 0; fi
  done
  return 1
}

step "cmake --install into a temporary prefix"
prefix=$tmp/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; die "cmake --install failed"; }
if ! diff -u "$expected" <(files_under "$prefix") >"$tmp/diff"; then
  cat "$tmp/diff"
  fail "the installed files are not the expected set"
fi

[ -x "$prefix/bin/lunvard" ] || fail "bin/lunvard is not executable"
# The build tree's library path must not travel with the installed program.
if objdump -p "$prefix/bin/lunvard" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
  fail "the installed program still looks for libraries in the build tree"
fi

for size in ${png_sizes//,/ }; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/lunvard.png
  [ -f "$png" ] || continue
  # Width and height are the first two big-endian words of the IHDR chunk, at byte 16.
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
  width=$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))
  height=$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
  [ "$width x $height" = "$size x $size" ] || fail "$png is $width x $height, not $size x $size"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/lunvard.svg" || fail "the scalable icon is not an SVG"

step "the desktop entry"
desktop=$prefix/share/applications/$app_id.desktop
value() { sed -n "s/^$1=//p" "$desktop"; }
while IFS='|' read -r key want; do
  got=$(value "$key")
  [ "$got" = "$want" ] || fail "desktop entry $key is '$got', not '$want'"
done <<'EOF'
Type|Application
Name|Lunvard
Exec|lunvard %u
Icon|lunvard
Terminal|false
Categories|Network;WebBrowser;
MimeType|x-scheme-handler/http;x-scheme-handler/https;text/html;
EOF
# The program opens the one address it is given, so a desktop can make it the browser links open in.
exec_program=$(value Exec); exec_program=${exec_program%% *}
[ -x "$prefix/bin/$exec_program" ] || fail "the desktop entry's Exec is not the installed program"
[ -f "$prefix/share/icons/hicolor/scalable/apps/$(value Icon).svg" ] || fail "the desktop entry's Icon is not the installed icon"
if ! desktop-file-validate "$desktop" >"$tmp/validate" 2>&1; then
  cat "$tmp/validate"
  fail "desktop-file-validate rejects the desktop entry"
elif [ -s "$tmp/validate" ]; then
  cat "$tmp/validate"
fi

step "the software-centre description"
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
# Offline: the screenshot's address is checked for its form, not fetched.
if ! appstreamcli validate --no-net "$metainfo" >"$tmp/appstream" 2>&1; then
  cat "$tmp/appstream"
  fail "appstreamcli rejects the metainfo file"
fi
grep -qF "<id>$app_id</id>" "$metainfo" || fail "the metainfo id is not $app_id"
grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" \
  || fail "the metainfo does not launch the installed desktop entry"
grep -q '<screenshot type="default">' "$metainfo" || fail "the metainfo has no screenshot"

step "the manual page"
if ! man -l "$prefix/share/man/man1/lunvard.1.gz" >"$tmp/man" 2>"$tmp/man-warnings" || [ -s "$tmp/man-warnings" ]; then
  cat "$tmp/man-warnings"
  fail "man cannot show lunvard.1 cleanly"
fi
for heading in NAME SYNOPSIS DESCRIPTION KEYS "THE URL FILE" FILES "EXIT STATUS"; do
  grep -qx "$heading" "$tmp/man" || fail "the manual page has no $heading section"
done
[ "$(gzip -dc "$prefix/share/doc/lunvard/changelog.Debian.gz" | head -c 9)" = "lunvard (" ] \
  || fail "changelog.Debian.gz is not a Debian changelog"
grep -q '^License: Expat$' "$prefix/share/doc/lunvard/copyright" || fail "the copyright file names no Expat (MIT) licence"

step "the packages of the libraries the program links"
needed=$(objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }')
[ -n "$needed" ] || die "no NEEDED entries in $binary"
ldd "$binary" >"$tmp/ldd"
lib_packages=()
for lib in $needed; do
  # ldd writes "lib => /path (address)", and the dynamic loader as "/path (address)".
  path=$(awk -v l="$lib" '($1 == l && $3 ~ /^\//) { print $3 } ($1 ~ "/" l "$") { print $1 }' "$tmp/ldd" | head -1)
  if [ -z "$path" ]; then fail "$lib does not resolve"; continue; fi
  if pkg=$(owner_of "$path"); then
    echo "$lib -> $pkg"
    lib_packages+=("$pkg")
  else
    fail "no package owns $path ($lib)"
  fi
done

step "cpack builds the Debian package"
# cpack first brings the build up to date (its preinstall step), as the package target does.
if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/cpack" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  find "$tmp/cpack" -name '*Output.log' -exec tail -n 40 {} \;
  die "cpack failed"
fi
deb=$tmp/cpack/lunvard_${deb_version}_amd64.deb
[ -f "$deb" ] || { ls "$tmp/cpack"; die "cpack made no lunvard_${deb_version}_amd64.deb"; }
dpkg-deb --info "$deb"

field() { dpkg-deb --field "$deb" "$1"; }
while IFS='|' read -r key want; do
  got=$(field "$key")
  [ "$got" = "$want" ] || fail "package field $key is '$got', not '$want'"
done <<EOF
Package|lunvard
Version|$deb_version
Architecture|amd64
Section|web
EOF
maintainer=$(field Maintainer)
[ -n "$maintainer" ] || fail "the package names no maintainer"
case $maintainer in *example.*|*localhost*) fail "the maintainer '$maintainer' is a placeholder" ;; esac
[ "$(gzip -dc "$prefix/share/doc/lunvard/changelog.Debian.gz" | sed -n 's/^ -- \(.*>\)  .*/\1/p')" = "$maintainer" ] \
  || fail "the changelog is not signed by the package's maintainer"
[ "$(field Description | wc -l)" -ge 2 ] || fail "the package has no long description"

# Every alternative named in Depends, without its version constraint.
depends=$(field Depends)
echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/:any//; s/[[:space:]]//g' | sed '/^$/d' | sort -u >"$tmp/depends"
for pkg in $(printf '%s\n' "${lib_packages[@]}" | sort -u) bubblewrap xdg-dbus-proxy fonts-dejavu-extra; do
  grep -qxF "$pkg" "$tmp/depends" || fail "Depends lacks $pkg"
done

dpkg-deb --contents "$deb" >"$tmp/contents"
# Tar's listing: mode, owner/group, size, date, time, path.
awk '$1 !~ /^d/ { print $6 }' "$tmp/contents" | sed 's|^\./||' | sort >"$tmp/deb-files"
if ! diff -u <(sed 's|^|usr/|' "$expected") "$tmp/deb-files" >"$tmp/diff"; then
  cat "$tmp/diff"
  fail "the package's files are not the expected set under /usr"
fi
awk '$2 != "root/root" { print }' "$tmp/contents" | grep -q . && fail "the package has files not owned by root"
grep -E ' \./usr/bin/lunvard$' "$tmp/contents" | grep -q '^-rwxr-xr-x' || fail "usr/bin/lunvard is not mode 0755 in the package"

step "lintian, pedantic, on the package"
# Every error, warning and informational tag fails; the pedantic ones are shown for the reader.
if ! lintian --pedantic --display-info --fail-on error,warning,info "$deb" >"$tmp/lintian" 2>&1; then
  cat "$tmp/lintian"
  fail "lintian reports tags on the package"
else
  grep -v '^running with root privileges' "$tmp/lintian" || true
fi

step "dpkg installs it into a throwaway root that has this machine's packages"
make_root() {
  mkdir -p "$1/var/lib/dpkg/info" "$1/var/lib/dpkg/updates" "$1/var/lib/dpkg/triggers"
  : >"$1/var/lib/dpkg/available"
}
root=$tmp/root
make_root "$root"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
# Triggers belong to the copied packages, whose scripts are not in the throwaway root.
if dpkg --root="$root" --log="$tmp/dpkg.log" --no-triggers -i "$deb" >"$tmp/dpkg-i" 2>&1; then
  status=$(dpkg --root="$root" -s lunvard 2>/dev/null | sed -n 's/^Status: //p')
  [ "$status" = "install ok installed" ] || fail "after dpkg -i the package's status is '$status'"
  if ! diff -u <(sed 's|^|usr/|' "$expected") <(files_under "$root" | grep -v '^var/') >"$tmp/diff"; then
    cat "$tmp/diff"
    fail "dpkg -i put other files into the root"
  fi
  ldd "$root/usr/bin/lunvard" | grep 'not found' && fail "the installed program has libraries that do not resolve"
  # What `man lunvard` finds once the package is installed, with that root's manual path.
  MANPATH=$root/usr/share/man man lunvard >"$tmp/man-installed" 2>&1 || { cat "$tmp/man-installed"; fail "man lunvard finds no page after dpkg -i"; }
  grep -q '^NAME' "$tmp/man-installed" || fail "man lunvard shows no manual page after dpkg -i"
else
  cat "$tmp/dpkg-i"
  fail "dpkg -i into a root with this machine's packages failed"
fi

step "dpkg refuses it where its dependencies are missing"
bare=$tmp/bare
make_root "$bare"
: >"$bare/var/lib/dpkg/status"
if dpkg --root="$bare" --log="$tmp/dpkg.log" --no-triggers -i "$deb" >"$tmp/dpkg-bare" 2>&1; then
  fail "dpkg installed the package with none of its dependencies present"
elif ! grep -q 'dependency problems' "$tmp/dpkg-bare"; then
  cat "$tmp/dpkg-bare"
  fail "dpkg refused the package for a reason other than its dependencies"
fi

step "apt, asked to install the file, resolves it (simulated)"
# Simulation takes no lock and changes nothing; the empty cache names keep apt from writing its cache.
if apt-get --simulate -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= install "$deb" >"$tmp/apt" 2>&1; then
  grep -Eq '^Inst lunvard |lunvard is already the newest version' "$tmp/apt" || { cat "$tmp/apt"; fail "apt would not install lunvard"; }
else
  cat "$tmp/apt"
  fail "apt cannot resolve the package's dependencies"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures packaging check(s) failed" >&2
  exit 1
fi
echo "packaging checks passed"
