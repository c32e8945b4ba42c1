#!/usr/bin/env bash
# The companion's own web process over a long play: its resident memory after the second minute
# must stay within a few MiB, with the built-in character and with imported ones.
# Needs an X session (scripts/bench.sh runs this inside tests/harness/session.sh).
#   MIRVANE_BENCH_COMPANION_SECONDS: how long each character plays (default 360, at least 300)
#   MIRVANE_BENCH_COMPANION_CHARACTERS: "built-in", "imported" or "built-in imported" (default)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$(dirname "$0")/../lib/build.sh"
prog=$build/out/mirvane
bench_require MIRVANE_TESTS=ON "$prog"
# shellcheck disable=SC2086
exec python3 "$here/companion_bench.py" --binary "$prog" \
  --seconds "${MIRVANE_BENCH_COMPANION_SECONDS:-360}" \
  --characters ${MIRVANE_BENCH_COMPANION_CHARACTERS:-built-in imported}
