#!/usr/bin/env bash
# What drawing transparent views from fresh pictures costs, beside the drawing before, in one
# run: PSS of the dock alone and with ten windows, idle CPU of the dock with a running timer.
# Needs an X session (scripts/bench.sh runs this inside tests/harness/session.sh).
#   MIRVANE_BENCH_TODAY=PROGRAM also measures that program file (a test build of an earlier
#   tree) in every round, as "today".
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$(dirname "$0")/../lib/build.sh"
prog=$build/out/mirvane
bench_require MIRVANE_TESTS=ON "$prog"
today=()
if [ -n "${MIRVANE_BENCH_TODAY:-}" ]; then today=(--today "$MIRVANE_BENCH_TODAY"); fi
exec python3 "$here/glass_bench.py" --binary "$prog" --pairs "${MIRVANE_BENCH_PAIRS:-3}" \
  --idle-seconds "${MIRVANE_BENCH_IDLE_SECONDS:-30}" "${today[@]}"
