#!/usr/bin/env bash
# Runs every fuzz target under libFuzzer for a while and says what each found.
#
#   tools/fuzz.sh [SECONDS] [JOBS] [WORKERS]
#
# SECONDS per target (default 60); JOBS targets at a time (default and at most half the
# processors); WORKERS processes per target (default 1: libFuzzer's fork mode when more, whose
# count of inputs is that of all its workers). VELLOMAP_FUZZ_TARGETS="a b" runs only those. The libFuzzer build (clang, AddressSanitizer and UndefinedBehaviorSanitizer,
# coverage of the whole library, no Qt) is made in build-fuzz/ (or $VELLOMAP_FUZZ_BUILD) when
# it is missing, and only the fuzz targets are built. Each target starts from a copy of its
# seed corpus in a scratch folder, so that the repository's corpora stay as they are; the
# scratch folder is kept when anything was found (crash, leak, time-out, memory limit), and
# the reproducer's path printed: replay it with the target built without libFuzzer, or with
# the libFuzzer binary and the file as its argument. Non-zero when anything was found.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${VELLOMAP_FUZZ_BUILD:-$repo/build-fuzz}
seconds=${1:-60}
half=$(( $(nproc) / 2 ))
[ "$half" -ge 1 ] || half=1
jobs=${2:-$half}
[ "$jobs" -le "$half" ] || jobs=$half
[ "$jobs" -ge 1 ] || jobs=1
workers=${3:-1}
for n in "$seconds" "$workers"; do
  case "$n" in ''|*[!0-9]*) echo "usage: tools/fuzz.sh [SECONDS] [JOBS] [WORKERS]" >&2; exit 2 ;; esac
done

# Each target and the seeds it starts from (files or folders, relative to the repository).
targets=(nmea_fuzz garmin_fuzz bmp_fuzz track_fuzz way_fuzz waypoints_fuzz map_definition_fuzz
         map_catalogue_fuzz gps_settings_fuzz user_settings_fuzz com_ports_fuzz wave_fuzz
         georef_fuzz gpx_fuzz)
[ -z "${VELLOMAP_FUZZ_TARGETS:-}" ] || read -r -a targets <<<"$VELLOMAP_FUZZ_TARGETS"
# Options of a target of its own. The NMEA seeds are whole logs, which libFuzzer would mutate
# whole at a hundred inputs a second: a few sentences at a time find as much, a hundred
# times faster.
options_of() {
  case "$1" in
    nmea_fuzz) echo -max_len=512 ;;
  esac
}
seeds_of() {
  case "$1" in
    nmea_fuzz) echo tests/data/nmea/*.log ;;
    garmin_fuzz) ;;  # its own packets, below
    bmp_fuzz) echo tests/data/bmpsuite/g/pal4*.bmp tests/data/bmpsuite/g/pal8*.bmp \
                   tests/data/bmpsuite/q/pal8*.bmp tests/data/bmpsuite/b/*.bmp ;;
    *) echo "tests/data/fuzz/$1" ;;
  esac
}

# ---- the build ----
if ! grep -qs '^VELLOMAP_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
  CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELLOMAP_FUZZ=ON -DVELLOMAP_SANITIZE=ON -DVELLOMAP_QT=OFF -DVELLOMAP_BENCHMARKS=OFF \
    -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
else
  cmake "$build" >/dev/null  # picks up new seed files and targets
fi
ninja -C "$build" -j "$(nproc)" "${targets[@]}"

# ---- the runs ----
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vellomap-fuzz-run-XXXXXX")
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_one() {
  local t=$1 dir="$scratch/$1" binary
  binary=$(find "$build/tests" -type f -name "$t" -perm -u+x | head -n 1)
  mkdir -p "$dir/corpus" "$dir/found"
  if [ -z "$binary" ]; then
    echo "no binary" >"$dir/log"
    echo 1 >"$dir/status"
    return
  fi
  local seed
  for seed in $(cd "$repo" && seeds_of "$t"); do
    if [ -d "$repo/$seed" ]; then cp "$repo/$seed"/* "$dir/corpus/" 2>/dev/null || true
    elif [ -f "$repo/$seed" ]; then cp "$repo/$seed" "$dir/corpus/"; fi
  done
  if [ "$t" = garmin_fuzz ]; then
    # A position request, a position record with DLE stuffing, and two packets run together.
    printf '\020\376\001\040\341\020\003' >"$dir/corpus/request"
    printf '\020\006\002\012\000\356\020\003\020\021\020\020\232\231\231\231\231\231\351\077\020\020\000\000\000\000\000\340\077\361\020\003' >"$dir/corpus/position"
    printf '\020\025\002\012\000\337\020\003\020\006\002\012\000\356\020\003' >"$dir/corpus/two"
  fi
  local status=0 fork=()
  [ "$workers" -le 1 ] || fork=(-fork="$workers")
  # shellcheck disable=SC2046
  (cd "$dir" && "$binary" -max_total_time="$seconds" -print_final_stats=1 -timeout=30 \
     -rss_limit_mb=2048 -artifact_prefix="$dir/found/" "${fork[@]}" $(options_of "$t") \
     "$dir/corpus") >"$dir/log" 2>&1 ||
    status=$?
  echo "$status" >"$dir/status"
}

echo "fuzzing ${#targets[@]} targets for $seconds s each, $jobs at a time, $workers worker(s) each, in $scratch"
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

# ---- the report ----
found_any=0
printf '%-22s %14s %10s  %s\n' target inputs exec/s result
for t in "${targets[@]}"; do
  dir="$scratch/$t"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log" | tail -n 1)
  if [ -z "$runs" ] || [ "$workers" -gt 1 ]; then
    # Stopped before its final stats, or in fork mode, whose final stats are those of the
    # last worker alone: the last status line, which counts every worker's inputs.
    runs=$(sed -n 's/^#\([0-9][0-9]*\).*/\1/p' "$dir/log" | tail -n 1)
    [ "$workers" -le 1 ] || speed=$(( ${runs:-0} / (seconds > 0 ? seconds : 1) ))
  fi
  status=$(cat "$dir/status" 2>/dev/null || echo 1)
  artifacts=$(find "$dir/found" -type f 2>/dev/null | sort)
  if [ "$status" = 0 ] && [ -z "$artifacts" ]; then
    result="nothing found"
  else
    found_any=1
    result="FOUND (exit $status): ${artifacts:-see $dir/log}"
    result=${result//$'\n'/ }
  fi
  printf '%-22s %14s %10s  %s\n' "$t" "${runs:-?}" "${speed:-?}" "$result"
done

if [ "$found_any" = 0 ]; then
  rm -rf "$scratch"
  echo "Nothing found."
else
  echo "Something was found: logs and reproducers are in $scratch" >&2
  exit 1
fi
