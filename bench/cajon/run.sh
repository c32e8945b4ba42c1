#!/usr/bin/env bash
# The drawer's figures against their targets (bench/cajon/cajon_bench.py): the handshake to the
# first save round trip (target < 100 ms) and the first render with 200 entries and thumbnails
# (target < 300 ms). Needs an X session (scripts/bench.sh runs this inside
# tests/harness/session.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$(dirname "$0")/../lib/build.sh"
prog=$build/out/mirvane
bench_require MIRVANE_TESTS=ON "$prog"
exec python3 "$here/cajon_bench.py" --binary "$prog" --runs "${MIRVANE_BENCH_RUNS:-5}"
