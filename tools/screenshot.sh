#!/usr/bin/env bash
# Takes a PNG screenshot of the Vellomap window on a virtual X server (Xvfb), without a
# screen of your own.
#
# Usage: tools/screenshot.sh [output.png] [seconds]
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
for tool in Xvfb import; do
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

xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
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

DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$bin" >/dev/null 2>&1 &
app_pid=$!
sleep "$wait_seconds"
if ! kill -0 "$app_pid" 2>/dev/null; then
  echo "screenshot.sh: vellomap ended before the screenshot" >&2
  exit 1
fi

DISPLAY=":$display" import -window root "$out"
echo "screenshot.sh: wrote $out"
