#!/usr/bin/env bash
# Installs what is needed, builds everything the tests use and runs every test; then runs
# the tests that share data between threads again under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_BENCH=OFF
cmake --build build-test -j"$jobs"
ctest --test-dir build-test --output-on-failure -j"$jobs"

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_SANITIZE=thread \
      -DMORVANE_BENCH=OFF
cmake --build build-tsan --target fx_tests wavetables_tests processor_tests ui_tests -j"$jobs"
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build-tsan --output-on-failure -j"$jobs" \
      -R 'FromAnotherThread|BuiltOncePerProcess|PublishingWhileRendering|TableRetirement|PaintsWhileTheAudioThreadRenders'
