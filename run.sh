#!/usr/bin/env bash
# Sets up and starts Vellomap: installs what is missing, builds into build-release/, runs.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DVELLOMAP_BENCHMARKS=OFF
cmake --build build-release -j "$(nproc)"
if [ -x build-release/platform/qt/vellomap ]; then
  exec build-release/platform/qt/vellomap "$@"
fi
echo "The Vellomap window is not built yet; the core library and tools are."
exit 0
