#!/usr/bin/env bash
# The drawer's figures against their targets (bench/cajon/cajon_bench.py): the handshake to the
# first save round trip (target < 100 ms) and the first render with 200 entries and thumbnails
# (target < 300 ms). Needs an X session (scripts/bench.sh runs this inside
# tests/harness/session.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${MIRVANE_BUILD_DIR:-$root/build/bench}
prog=$build/out/mirvane
if [ ! -x "$prog" ]; then
  echo "bench/cajon: $prog is missing (build with MIRVANE_TESTS=ON)" >&2
  exit 1
fi
exec python3 "$here/cajon_bench.py" --binary "$prog" --runs "${MIRVANE_BENCH_RUNS:-5}"
