#!/usr/bin/env bash
# App-scheme serving from the embedded table and local-file lookups; needs no display.
set -euo pipefail
. "$(dirname "$0")/../lib/build.sh"
exe=$build/out/mirvane_bench_assets
bench_require MIRVANE_BENCH=ON "$exe"
echo "budget: the whole front end served well inside main's 250 ms first paint (aim: < 5 ms);"
echo "        a local-file lookup with Range small next to reading the bytes (aim: < 50 us)"
"$exe" --benchmark_min_time=0.2 2>&1
