#!/usr/bin/env bash
# The page hosts' figures against their targets. Needs an X session (scripts/bench.sh runs this
# inside tests/harness/session.sh).
#   - notes, pinned note, palette, collector, pinned palette: handshake to first save round trip,
#     target under 100 ms (roundtrip.py);
#   - the drawer host adds its figures below.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${MIRVANE_BUILD_DIR:-$root/build/bench}
prog=$build/out/mirvane
runs=${MIRVANE_BENCH_RUNS:-5}
if [ ! -x "$prog" ]; then
  echo "bench/hosts: $prog is missing (build with MIRVANE_TESTS=ON)" >&2
  exit 1
fi

# ---- notes and palette hosts -------------------------------------------------------------------
python3 "$here/roundtrip.py" --binary "$prog" --runs "$runs"

# ---- drawer host ---------------------------------------------------------------------------------
