#!/usr/bin/env bash
# CPU share of the watchdog thread over 60 s with ten windows, and X round trips per check.
# Needs an X display with a window manager (scripts/bench.sh runs this inside
# tests/harness/session.sh). MIRVANE_BENCH_SECONDS shortens the measurement.
set -euo pipefail
. "$(dirname "$0")/../lib/build.sh"
bench_require MIRVANE_BENCH=ON "$build/out/topmost_bench"
exec "$build/out/topmost_bench" "${MIRVANE_BENCH_SECONDS:-60}"
