#!/usr/bin/env bash
# Configures and builds the release build in DIR (default build/release): what `make run` starts
# and the install ships, with no tests, no test tools and no automation. scripts/run.sh builds
# with it; scripts/test.sh and bench/day build with it too, so that the day of a user runs on
# exactly that build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRVANE_TESTS=OFF -DMIRVANE_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
