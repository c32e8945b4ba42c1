#!/usr/bin/env bash
# The magnifier's render step at each zoom and the CPU share of an open session.
# Needs an X display (scripts/bench.sh runs this inside tests/harness/session.sh).
set -euo pipefail
build=${MIRVANE_BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build/bench}
exec "$build/out/lupa_bench"
