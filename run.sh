#!/usr/bin/env bash
# Sets up and starts Vellomap: installs what is missing, builds into build-release/, runs.
#
# Usage: ./run.sh [FILE.map | PICTURE]  start Vellomap, with that map definition (or picture) open when given
#        ./run.sh --demo      start it on a demo file store of its own (three maps of one
#                             area, waypoints, a planned way) with a simulated receiver on
#                             COM1: choose "Connect" in the GPS menu and watch. The demo's
#                             store and the simulator go when the program ends.
set -euo pipefail
cd "$(dirname "$0")"

demo=0
if [ "${1:-}" = "--demo" ]; then
  demo=1
  shift
  if [ $# -gt 0 ]; then
    echo "run.sh: --demo takes no other argument" >&2
    exit 2
  fi
fi

./scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DVELLOMAP_BENCHMARKS=OFF
cmake --build build-release -j "$(nproc)"

bin=build-release/platform/qt/vellomap
if [ ! -x "$bin" ]; then
  echo "run.sh: the Vellomap program was not built ($bin is missing): CMake found no Qt 6" \
    "Widgets (Debian: apt-get install qt6-base-dev), or the build left it out." >&2
  exit 1
fi
if [ $demo -eq 0 ]; then
  exec "$bin" "$@"
fi

# ---- The demo ----
store=$(mktemp -d "${TMPDIR:-/tmp}/vellomap-demo.XXXXXX")
manifest=$(mktemp "${TMPDIR:-/tmp}/vellomap-demo-files.XXXXXX")
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  # The user's own files (a track or way saved, waypoints created, a map calibrated,
  # settings chosen) are kept, in a folder named here, before the store goes.
  if [ -s "$manifest" ]; then
    tools/demo/keep-files.sh keep "$store" "$manifest" \
      "${VELLOMAP_DEMO_KEEP:-$HOME/vellomap-demo-$(date +%Y%m%d-%H%M%S)}" || true
  fi
  rm -f "$manifest"
  rm -rf "$store"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The store, and the route through it with the speed to drive it at (the generator's first
# and second lines of output).
demo_out=$(build-release/tools/demo/vellomap-demo "$store")
route=$(sed -n 1p <<<"$demo_out")
speed=$(sed -n 2p <<<"$demo_out")
# What the demo wrote, to tell the user's files from it at the end.
tools/demo/keep-files.sh list "$store" >"$manifest"

# The receiver on a new pseudo-terminal; it prints that terminal's path first.
build-release/tools/sim/vellomap-sim --route "$route" --speed "$speed" \
  >"$store/sim-path" 2>"$store/sim-log" &
sim_pid=$!
for _ in $(seq 50); do
  [ -s "$store/sim-path" ] && break
  sleep 0.1
done
if [ ! -s "$store/sim-path" ]; then
  echo "run.sh: the simulated receiver did not start:" >&2
  cat "$store/sim-log" >&2
  exit 1
fi
# COM1: is that terminal.
head -1 "$store/sim-path" >"$store/ComPorts.txt"

echo "run.sh: demo store $store, receiver on $(cat "$store/ComPorts.txt") (COM1:)."
echo "run.sh: choose \"Connect\" in the GPS menu and watch; the maps change by themselves."
status=0
VELLOMAP_STORE=$store "$bin" "$store/demo/region.map" || status=$?
exit $status
