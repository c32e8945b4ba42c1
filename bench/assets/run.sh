#!/usr/bin/env bash
# App-scheme serving from the embedded table and local-file lookups; needs no display.
set -euo pipefail
build=${MIRVANE_BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build/bench}
exe=$build/out/mirvane_bench_assets
if [ ! -x "$exe" ]; then
  echo "bench/assets: $exe is missing (build with MIRVANE_BENCH=ON)" >&2
  exit 1
fi
echo "budget: the whole front end served well inside main's 250 ms first paint (aim: < 5 ms);"
echo "        a local-file lookup with Range small next to reading the bytes (aim: < 50 us)"
"$exe" --benchmark_min_time=0.2 2>&1
