#!/usr/bin/env bash
# The media-session query per poll, and its bound beside a player that never answers.
# Needs a session bus (scripts/bench.sh runs this inside tests/harness/session.sh).
set -euo pipefail
build=${MIRVANE_BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build/bench}
exe=$build/out/media_bench
if [ ! -x "$exe" ]; then
  echo "bench/media: $exe is missing (build with MIRVANE_BENCH=ON and MIRVANE_TESTS=ON)" >&2
  exit 1
fi
exec "$exe" "${MIRVANE_BENCH_RUNS:-20}"
