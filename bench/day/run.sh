#!/usr/bin/env bash
# The day of a user (tests/e2e-day/day.py) for MIRVANE_DAY_SECONDS (default 1800) on each build:
# the bench's own (tests on) and the release build that `make run` starts
# (scripts/release-build.sh, built here in MIRVANE_RELEASE_DIR, default build/release). Each
# fails on any crash or lost document, naming the step that was running; both are run either way.
# Needs an X session (scripts/bench.sh runs this inside tests/harness/session.sh).
set -euo pipefail
. "$(dirname "$0")/../lib/build.sh"
seconds=${MIRVANE_DAY_SECONDS:-1800}
observer=$build/out/mirvane_observer
bench_require MIRVANE_TESTS=ON "$build/out/mirvane" "$observer"
release=${MIRVANE_RELEASE_DIR:-$root/build/release}
"$root/scripts/release-build.sh" "$release"
status=0
for program in "$build/out/mirvane" "$release/out/mirvane"; do
  echo "bench/day: $seconds s on $program"
  MIRVANE_OBSERVER=$observer python3 "$root/tests/e2e-day/day.py" --seconds "$seconds" "$program" || status=1
done
exit $status
