#!/usr/bin/env bash
# The dispatcher's own cost and a storage call on the main thread; needs no display.
set -euo pipefail
. "$(dirname "$0")/../lib/build.sh"
exe=$build/out/mirvane_bench_dispatch
bench_require MIRVANE_BENCH=ON "$exe"
echo "targets: a name lookup < 100 ns; a whole stik_tween_step call < 20 us (an animation step"
echo "         every 16 ms must not be slowed by the dispatcher); a save_palettes call of a"
echo "         ten-palette document, flushed to disk, < 20 ms (it holds every window meanwhile)"
"$exe" --benchmark_min_time=0.2 2>&1
