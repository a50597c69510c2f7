#!/usr/bin/env bash
# Builds the Debian package of Vellomap and checks it: its contents and its dependencies, that
# apt can resolve them on this machine, and, where a throwaway Debian 12 root is at hand,
# that it installs there and its programs start.
#
#   tools/check-deb.sh [--chroot DIR] [--keep]
#
# The package is built from a release build without the sanitizers in build-deb/ (or
# $VELLOMAP_DEB_BUILD). The throwaway root, in order of preference:
#   --chroot DIR  a Debian 12 root made with debootstrap in DIR (needs root, the debootstrap
#                 package and Debian's package servers); removed afterwards unless --keep;
#   docker        a local debian:12 image, when docker has one (nothing is pulled);
#   otherwise     `apt-get install --simulate` of the package on this machine only.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${VELLOMAP_DEB_BUILD:-$repo/build-deb}
chroot_dir=""
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --chroot) chroot_dir=${2:?--chroot needs a folder}; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option $1 (--help lists them)" >&2; exit 2 ;;
  esac
done

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

echo "== building the release in $build"
mkdir -p "$build"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLOMAP_SANITIZE=OFF \
  -DVELLOMAP_TSAN=OFF -DBUILD_TESTING=OFF -DVELLOMAP_BENCHMARKS=OFF > "$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; fail "cmake configure"; }
cmake --build "$build" > "$build/build.log" 2>&1 || { tail -40 "$build/build.log" >&2; fail "build"; }

echo "== cpack -G DEB"
rm -f "$build"/vellomap_*.deb
(cd "$build" && cpack -G DEB > cpack.log 2>&1) || { cat "$build/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$build"/vellomap_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "cpack made no vellomap_*.deb"
echo "package: $deb"

echo "== dpkg-deb --info"
dpkg-deb --info "$deb"
depends=$(dpkg-deb --field "$deb" Depends)
[ -n "$depends" ] || fail "the package declares no dependencies"
grep -q 'libqt6widgets6' <<< "$depends" || fail "Depends lacks the Qt 6 Widgets library"

echo "== dpkg -c"
dpkg -c "$deb"
for path in ./usr/bin/vellomap ./usr/bin/vellomap-sim \
  ./usr/share/applications/vellomap.desktop \
  ./usr/share/icons/hicolor/32x32/apps/vellomap.png; do
  dpkg -c "$deb" | awk '{ print $6 }' | grep -qxF "$path" || fail "the package lacks $path"
done

if command -v lintian > /dev/null; then
  echo "== lintian (advice only)"
  lintian "$deb" || true
fi

# Inside a root with the package installed: the programs start and find their libraries.
smoke='set -e
for p in /usr/bin/vellomap /usr/bin/vellomap-sim; do
  if ldd "$p" | grep -q "not found"; then ldd "$p"; echo "missing libraries for $p"; exit 1; fi
done
vellomap-sim --help > /dev/null
# The program keeps running until it is stopped (timeout 124): it found its Qt platform.
mkdir -p /tmp/vellomap-store
rc=0
QT_QPA_PLATFORM=offscreen VELLOMAP_STORE=/tmp/vellomap-store timeout 5 vellomap || rc=$?
if [ "$rc" -ne 124 ]; then echo "vellomap ended by itself with status $rc"; exit 1; fi
echo "installed: vellomap and vellomap-sim start"'

if [ -n "$chroot_dir" ]; then
  [ "$(id -u)" -eq 0 ] || fail "--chroot needs root"
  command -v debootstrap > /dev/null || fail "--chroot needs debootstrap (apt-get install debootstrap)"
  echo "== installing in a fresh Debian 12 root at $chroot_dir"
  if [ ! -x "$chroot_dir/usr/bin/apt-get" ]; then
    debootstrap --variant=minbase bookworm "$chroot_dir" > "$build/debootstrap.log" 2>&1 ||
      { tail -30 "$build/debootstrap.log" >&2; fail "debootstrap"; }
  fi
  cleanup() {
    umount "$chroot_dir/proc" 2> /dev/null || true
    [ "$keep" -eq 1 ] || rm -rf "$chroot_dir"
  }
  trap cleanup EXIT
  mount -t proc proc "$chroot_dir/proc"
  cp "$deb" "$chroot_dir/tmp/vellomap.deb"
  cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf" 2> /dev/null || true
  chroot "$chroot_dir" /bin/sh -c 'apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/vellomap.deb' \
    > "$build/chroot-install.log" 2>&1 ||
    { tail -30 "$build/chroot-install.log" >&2; fail "apt could not install the package in the Debian 12 root"; }
  grep -E '^Setting up vellomap' "$build/chroot-install.log" || fail "apt did not set up vellomap"
  chroot "$chroot_dir" /bin/sh -c "$smoke" || fail "the installed programs do not start"
elif command -v docker > /dev/null && docker image inspect debian:12 > /dev/null 2>&1; then
  echo "== installing in a debian:12 container"
  docker run --rm -v "$deb:/tmp/vellomap.deb:ro" debian:12 /bin/sh -c \
    "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/vellomap.deb > /dev/null
     $smoke" || fail "the package does not install or start in debian:12"
else
  echo "== no throwaway root (see --chroot): simulating the installation here"
  apt-get install --simulate "$deb" > "$build/simulate.log" 2>&1 ||
    { cat "$build/simulate.log" >&2; fail "apt cannot resolve the package's dependencies"; }
  grep -E '^(Inst|Conf) vellomap' "$build/simulate.log" || fail "apt would not install vellomap"
fi
echo "OK: $deb"
