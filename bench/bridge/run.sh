#!/usr/bin/env bash
# The long form of tests/e2e-shell/test_late_answers.py: MIRVANE_LATE_ROUNDS (default 40) rounds of
# boxes answered after the web engine's idle time for its shared script context, while the dock
# goes on calling; fails when the program ends or an answer does not settle its call.
# Needs an X session (scripts/bench.sh runs this inside tests/harness/session.sh).
set -euo pipefail
. "$(dirname "$0")/../lib/build.sh"
bench_require MIRVANE_TESTS=ON "$build/out/mirvane"
cd "$root/tests/e2e-shell"
MIRVANE_BINARY=$build/out/mirvane MIRVANE_LATE_ROUNDS=${MIRVANE_LATE_ROUNDS:-40} \
  PYTHONPATH="$root/tests/harness" PYTHONDONTWRITEBYTECODE=1 exec python3 -m unittest -v test_late_answers
