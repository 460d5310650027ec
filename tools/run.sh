#!/usr/bin/env bash
# Installs what is needed, builds Morvane and starts the standalone program.
# Without a display it renders a short phrase to morvane-demo.wav instead.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF
if [ -n "${DISPLAY:-}" ]; then
  cmake --build build --target Morvane_Standalone -j"$(nproc)"
  exec build/targets/Morvane_artefacts/Release/Standalone/Morvane
else
  cmake --build build --target morvane-render -j"$(nproc)"
  build/tools/render/morvane-render morvane-demo.wav
fi
