#!/usr/bin/env bash
# The dispatcher's own cost and a storage call on the main thread; needs no display.
set -euo pipefail
build=${MIRVANE_BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build/bench}
exe=$build/out/mirvane_bench_dispatch
if [ ! -x "$exe" ]; then
  echo "bench/dispatch: $exe is missing (build with MIRVANE_BENCH=ON)" >&2
  exit 1
fi
echo "targets: a name lookup < 100 ns; a whole stik_tween_step call < 20 us (an animation step"
echo "         every 16 ms must not be slowed by the dispatcher); a save_palettes call of a"
echo "         ten-palette document, flushed to disk, < 20 ms (it holds every window meanwhile)"
"$exe" --benchmark_min_time=0.2 2>&1
