#!/usr/bin/env bash
# Drawer previews per second for 200 pictures, cold and warm, on all cores; needs no display
# (the icon way is not reached for pictures).
set -euo pipefail
build=${MIRVANE_BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build/bench}
exe=$build/out/mirvane_bench_previews
if [ ! -x "$exe" ]; then
  echo "bench/previews: $exe is missing (build with MIRVANE_BENCH=ON)" >&2
  exit 1
fi
"$exe"
