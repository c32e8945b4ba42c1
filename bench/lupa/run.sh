#!/usr/bin/env bash
# The magnifier's render step at each zoom and the CPU share of an open session.
# Needs an X display (scripts/bench.sh runs this inside tests/harness/session.sh).
set -euo pipefail
. "$(dirname "$0")/../lib/build.sh"
bench_require MIRVANE_BENCH=ON "$build/out/lupa_bench"
exec "$build/out/lupa_bench"
