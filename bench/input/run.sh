#!/usr/bin/env bash
# Key delivery overhead against xdotool; needs an X session (scripts/bench.sh provides one).
set -euo pipefail
build=${MIRVANE_BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build/bench}
exe=$build/out/mirvane_bench_input
if [ ! -x "$exe" ]; then
  echo "bench/input: $exe is missing (build with MIRVANE_BENCH=ON and MIRVANE_TESTS=ON)" >&2
  exit 1
fi
"$exe"
