#!/usr/bin/env bash
# What `cmake --install` puts under a prefix: both programs, runnable; the desktop entry,
# naming a program and an icon that are there; the icon as PNG files of the size their folder
# says. The entry is validated by desktop-file-validate when it is installed; without it the
# script says so and exits 77 (a skip) once everything else has passed.
#
#   install_test.sh <build dir> [cmake]
set -euo pipefail
build=${1:?usage: install_test.sh <build dir> [cmake]}
cmake=${2:-cmake}
prefix=$(mktemp -d "${TMPDIR:-/tmp}/vellomap-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$cmake" --install "$build" --prefix "$prefix" > "$prefix/install.log" 2>&1 ||
  { cat "$prefix/install.log" >&2; fail "cmake --install"; }

for program in vellomap vellomap-sim; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing or not executable"
  # The build tree's library paths are not carried into the installed programs.
  if command -v readelf > /dev/null; then
    if readelf -d "$prefix/bin/$program" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
      fail "bin/$program still searches the build tree for libraries"
    fi
  fi
done
"$prefix/bin/vellomap-sim" --help > /dev/null || fail "bin/vellomap-sim --help"

entry="$prefix/share/applications/vellomap.desktop"
[ -f "$entry" ] || fail "share/applications/vellomap.desktop is missing"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon_name=$(sed -n 's/^Icon=//p' "$entry")
[ -x "$prefix/bin/$exec_name" ] || fail "the entry runs '$exec_name', which is not installed"

icons=0
for png in "$prefix"/share/icons/hicolor/*/apps/"$icon_name".png; do
  [ -f "$png" ] || continue
  size=$(basename "$(dirname "$(dirname "$png")")")  # 64x64
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "$png is not a PNG file"
  # The header chunk's width and height, big-endian, at bytes 16 and 20.
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
  [ "${w}x${h}" = "$size" ] || fail "$png is ${w}x${h}, its folder says $size"
  icons=$((icons + 1))
done
[ "$icons" -gt 0 ] || fail "no icon '$icon_name' in share/icons/hicolor/<size>/apps"
[ -f "$prefix/share/icons/hicolor/32x32/apps/$icon_name.png" ] || fail "no 32x32 icon"

if ! command -v desktop-file-validate > /dev/null; then
  echo "SKIP: desktop-file-validate is not installed (package desktop-file-utils);" \
    "the desktop entry was not validated" >&2
  exit 77
fi
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the desktop entry"
echo "installed and checked: 2 programs, the desktop entry, $icons icon sizes"
