#!/usr/bin/env bash
# The settings window's and the companion's figures against their targets:
#   - the companion's CPU share of one core over 60 s idle with the built-in character;
#   - the settings window from its creation to the window mapped, and from the map to its first
#     complete paint.
# Needs an X session (scripts/bench.sh runs this inside tests/harness/session.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${MIRVANE_BUILD_DIR:-$root/build/bench}
prog=$build/out/mirvane
if [ ! -x "$prog" ]; then
  echo "bench/configurator: $prog is missing (build with MIRVANE_TESTS=ON)" >&2
  exit 1
fi
exec python3 "$here/configurator_bench.py" --binary "$prog" \
  --seconds "${MIRVANE_BENCH_IDLE_SECONDS:-60}" --runs "${MIRVANE_BENCH_RUNS:-5}"
