#!/usr/bin/env bash
# Drawer previews per second for 200 pictures, cold and warm, on all cores; needs no display
# (the icon way is not reached for pictures).
set -euo pipefail
. "$(dirname "$0")/../lib/build.sh"
exe=$build/out/mirvane_bench_previews
bench_require MIRVANE_BENCH=ON "$exe"
"$exe"
