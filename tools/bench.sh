#!/usr/bin/env bash
# Builds the benchmarks without sanitizers and runs every one of them, each reporting the
# ratio its goal is judged by against a reference measured in the same run.
#
#   tools/bench.sh [--quick]
#
# The build is made in build-bench/ (or $VELLOMAP_BENCH_BUILD). --quick measures the CPU
# while tracking for 20 s instead of 60 s. The figures are printed as they come; the whole
# output is kept in build-bench/bench-<date>.log.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${VELLOMAP_BENCH_BUILD:-$repo/build-bench}
seconds=60
[ "${1:-}" = --quick ] && seconds=20

"$repo/scripts/install-deps.sh"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLOMAP_BENCHMARKS=ON \
  >/dev/null
programs=(geo_benchmark position_to_pixel_benchmark read_rows_benchmark catalogue_benchmark
          stretch_benchmark tracking_benchmark list_benchmark track_load_benchmark
          way_index_benchmark overlay_benchmark qt_overlay_benchmark overview_benchmark)
cmake --build "$build" -j "$(nproc)" --target "${programs[@]}" vellomap-sim >/dev/null

log="$build/bench-$(date +%Y%m%d-%H%M%S).log"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for p in "${programs[@]}"; do
  binary=$(find "$build/tests" -type f -name "$p" -perm -u+x | head -n 1)
  if [ -z "$binary" ]; then
    echo "== $p: not built (a library it needs is missing)" | tee -a "$log"
    continue
  fi
  echo "== $p" | tee -a "$log"
  case "$p" in
    tracking_benchmark) "$binary" --seconds "$seconds" 2>&1 | tee -a "$log" ;;
    *) "$binary" 2>&1 | tee -a "$log" ;;
  esac
done
echo "figures kept in $log"
