#!/usr/bin/env bash
# Builds the benchmarks and runs each area's bench/<area>/run.sh, which prints its figures and
# the targets they are measured against. Desktop benchmarks run inside a private X session.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${MIRVANE_BUILD_DIR:-$PWD/build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRVANE_TESTS=ON -DMIRVANE_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
export MIRVANE_BUILD_DIR=$build
for run in bench/*/run.sh; do
  [ -x "$run" ] || continue
  echo "== $(dirname "$run")"
  tests/harness/session.sh "$run" || echo "   ($run failed)"
done
