#!/usr/bin/env bash
# Sets up and runs every test: installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer into build/, runs every test through CTest, then builds the
# threaded tests with ThreadSanitizer into build-tsan/ and runs them. Non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
JOBS=$(nproc)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOMAP_SANITIZE=ON
cmake --build build -j "$JOBS"
ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 120

# The threaded tests again under ThreadSanitizer.
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOMAP_TSAN=ON \
  -DVELLOMAP_BENCHMARKS=OFF
cmake --build build-tsan -j "$JOBS"
ctest --test-dir build-tsan --output-on-failure -j "$JOBS" --timeout 120 -L threads
echo "All tests passed."
