#!/usr/bin/env bash
# The media-session query per poll, and its bound beside a player that never answers.
# Needs a session bus (scripts/bench.sh runs this inside tests/harness/session.sh).
set -euo pipefail
. "$(dirname "$0")/../lib/build.sh"
exe=$build/out/media_bench
bench_require "MIRVANE_BENCH=ON and MIRVANE_TESTS=ON" "$exe"
exec "$exe" "${MIRVANE_BENCH_RUNS:-20}"
