#!/usr/bin/env bash
# Drives the program through an accelerated day and says what the soak found.
#
#   tools/soak.sh HOURS [--tsan] [--factor F] [--seed N] [--rate FIXES]
#
# HOURS simulated hours of driving (decimals allowed): hours at the reference speed of a car
# on the demo's valley road; the simulated receiver drives F times faster (default 72), so
# the run takes HOURS * 3600 / F real seconds. The soak program is built with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-soak/ (with --tsan: with
# ThreadSanitizer in build-soak-tsan/), or in the build folder $VELLOMAP_SOAK_BUILD names;
# a folder is configured only when it has no cache yet, and only the soak's target is built. The log goes to the terminal and to
# soak-<date>.log in the build folder. Non-zero when the soak found anything.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
usage() { echo "usage: tools/soak.sh HOURS [--tsan] [--factor F] [--seed N] [--rate FIXES]" >&2; exit 2; }
[ $# -ge 1 ] || usage
hours=$1
shift
case "$hours" in ''|*[!0-9.]*) usage ;; esac
tsan=0
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --tsan) tsan=1 ;;
    --factor|--seed|--rate) [ $# -ge 2 ] || usage; args+=("$1" "$2"); shift ;;
    *) usage ;;
  esac
  shift
done

if [ "$tsan" = 1 ]; then
  build=${VELLOMAP_SOAK_BUILD:-$repo/build-soak-tsan}
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$repo" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOMAP_SANITIZE=OFF -DVELLOMAP_TSAN=ON > /dev/null
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
else
  build=${VELLOMAP_SOAK_BUILD:-$repo/build-soak}
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$repo" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOMAP_SANITIZE=ON > /dev/null
  # A small quarantine: freed memory that AddressSanitizer holds back is no growth of ours.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=4}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi
cmake --build "$build" --target vellomap-soak > /dev/null

log=$build/soak-$(date +%Y%m%d-%H%M%S).log
echo "soak: $hours simulated hours, log $log"
set +e
"$build/tests/soak/vellomap-soak" --hours "$hours" "${args[@]}" 2>&1 | tee "$log"
code=${PIPESTATUS[0]}
set -e
exit "$code"
