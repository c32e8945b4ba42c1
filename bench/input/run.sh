#!/usr/bin/env bash
# Key delivery overhead against xdotool; needs an X session (scripts/bench.sh provides one).
set -euo pipefail
. "$(dirname "$0")/../lib/build.sh"
exe=$build/out/mirvane_bench_input
bench_require "MIRVANE_BENCH=ON and MIRVANE_TESTS=ON" "$exe"
"$exe"
