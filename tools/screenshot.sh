#!/usr/bin/env bash
# Takes a PNG screenshot of the Vellomap window on a virtual X server (Xvfb), without a
# screen of your own.
#
# Usage: tools/screenshot.sh [--demo[=MAP]] [--connect] [output.png] [seconds]
#   --demo      run on a fresh demo store (vellomap-demo) with its map MAP open (region,
#               valley or town; default region)
#   --connect   with --demo: a simulated receiver (vellomap-sim) on COM1: stands on the
#               demo's valley road, and "Connect" is chosen in the GPS menu (needs xdotool;
#               the menu is found at its place in the default 480x640 screen)
#   output.png  where to write the picture (default: vellomap-screenshot.png)
#   seconds     how long the program runs before the picture is taken (default: 3)
# Environment:
#   VELLOMAP_BIN    the program to run (default: the first built one of build-qt/,
#                   build-release/ and build/, under platform/qt/vellomap)
#   VELLOMAP_STORE  the file store it uses (default: a fresh temporary one, removed after,
#                   so that your own store is never touched)
#   SCREEN_SIZE     the virtual screen, WIDTHxHEIGHT (default: 480x640, the window's size)
# Needs Xvfb and ImageMagick's import (Debian: xvfb, imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."

demo_map=""
connect=0
while [ $# -gt 0 ]; do
  case "$1" in
    --demo) demo_map=region ;;
    --demo=*) demo_map=${1#--demo=} ;;
    --connect) connect=1 ;;
    -*) echo "screenshot.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
  shift
done
if [ $connect -eq 1 ] && [ -z "$demo_map" ]; then
  echo "screenshot.sh: --connect goes with --demo" >&2
  exit 2
fi

out=${1:-vellomap-screenshot.png}
wait_seconds=${2:-3}
size=${SCREEN_SIZE:-480x640}

bin=${VELLOMAP_BIN:-}
if [ -z "$bin" ]; then
  for candidate in build-qt build-release build; do
    if [ -x "$candidate/platform/qt/vellomap" ]; then
      bin=$candidate/platform/qt/vellomap
      break
    fi
  done
fi
if [ -z "$bin" ] || [ ! -x "$bin" ]; then
  echo "screenshot.sh: no built vellomap program found (set VELLOMAP_BIN)" >&2
  exit 1
fi
tools_dir=$(dirname "$(dirname "$(dirname "$bin")")")/tools
if [ -n "$demo_map" ] && [ ! -x "$tools_dir/demo/vellomap-demo" ]; then
  echo "screenshot.sh: $tools_dir/demo/vellomap-demo is not built" >&2
  exit 1
fi
needed="Xvfb import"
[ $connect -eq 1 ] && needed="$needed xdotool"
for tool in $needed; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing" >&2; exit 1; }
done

# A display number that nobody uses.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done

temp_store=""
if [ -z "${VELLOMAP_STORE:-}" ]; then
  temp_store=$(mktemp -d)
  export VELLOMAP_STORE=$temp_store
fi

app_args=()
if [ -n "$demo_map" ]; then
  if [ -z "$temp_store" ]; then
    echo "screenshot.sh: --demo writes a store of its own; unset VELLOMAP_STORE" >&2
    exit 2
  fi
  "$tools_dir/demo/vellomap-demo" "$temp_store" >/dev/null
  [ -f "$temp_store/demo/$demo_map.map" ] || {
    echo "screenshot.sh: the demo has no map $demo_map (region, valley, town, castlerow)" >&2
    exit 2
  }
  app_args=("$temp_store/demo/$demo_map.map")
fi

xvfb_pid=""
app_pid=""
sim_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  [ -n "$temp_store" ] && rm -rf "$temp_store"
}
trap cleanup EXIT

Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.1
done
[ -e "/tmp/.X11-unix/X$display" ] || { echo "screenshot.sh: Xvfb did not start" >&2; exit 1; }

if [ $connect -eq 1 ]; then
  # A receiver standing on the valley road north of Vellburg, heading for the town.
  "$tools_dir/sim/vellomap-sim" --route "47.1560,8.1955;47.1430,8.2100" --speed 20 \
    >"$temp_store/sim-path" 2>/dev/null &
  sim_pid=$!
  for _ in $(seq 50); do
    [ -s "$temp_store/sim-path" ] && break
    sleep 0.1
  done
  head -1 "$temp_store/sim-path" >"$temp_store/ComPorts.txt"
fi

DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$bin" "${app_args[@]}" >/dev/null 2>&1 &
app_pid=$!
if [ $connect -eq 1 ]; then
  sleep 2
  # The "GPS" button of the menu bar, then its first item, "Connect".
  DISPLAY=":$display" xdotool mousemove 155 627 click 1
  sleep 1
  DISPLAY=":$display" xdotool mousemove 190 558 click 1
fi
sleep "$wait_seconds"
if ! kill -0 "$app_pid" 2>/dev/null; then
  echo "screenshot.sh: vellomap ended before the screenshot" >&2
  exit 1
fi

DISPLAY=":$display" import -window root "$out"
echo "screenshot.sh: wrote $out"
