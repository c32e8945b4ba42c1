#!/usr/bin/env bash
# Sets up, builds and starts the dock. On a machine without a display, run it under
# tests/harness/session.sh (see docs/testing.md).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${MIRVANE_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRVANE_TESTS=OFF -DMIRVANE_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
exec "$build/out/mirvane"
