#!/usr/bin/env bash
# The page hosts' figures against their targets. Needs an X session (scripts/bench.sh runs this
# inside tests/harness/session.sh).
#   - notes, pinned note, palette, collector, pinned palette: handshake to first save round trip,
#     target under 100 ms (roundtrip.py);
#   - notes and palette windows: a real click on the dock's button to the window on screen at its
#     fitted size, target under 500 ms (shown.py);
#   - the drawer host's figures are bench/cajon/run.sh (scripts/bench.sh runs both).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$(dirname "$0")/../lib/build.sh"
prog=$build/out/mirvane
runs=${MIRVANE_BENCH_RUNS:-5}
bench_require MIRVANE_TESTS=ON "$prog"

# ---- notes and palette hosts -------------------------------------------------------------------
python3 "$here/roundtrip.py" --binary "$prog" --runs "$runs"
python3 "$here/shown.py" --binary "$prog" --runs "$runs"
