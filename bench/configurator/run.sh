#!/usr/bin/env bash
# The settings window's and the companion's figures against their targets:
#   - the companion's CPU share of one core over 60 s idle with the built-in character;
#   - the settings window from its creation to the window mapped, and from the map to its first
#     complete paint.
# Needs an X session (scripts/bench.sh runs this inside tests/harness/session.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$(dirname "$0")/../lib/build.sh"
prog=$build/out/mirvane
bench_require MIRVANE_TESTS=ON "$prog"
exec python3 "$here/configurator_bench.py" --binary "$prog" \
  --seconds "${MIRVANE_BENCH_IDLE_SECONDS:-60}" --runs "${MIRVANE_BENCH_RUNS:-5}"
