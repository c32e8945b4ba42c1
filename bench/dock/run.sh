#!/usr/bin/env bash
# The dock's figures: click on a keyboard button to the key at the application in front, and the
# dock's idle CPU. Needs an X session with a sound server (scripts/bench.sh runs this inside
# tests/harness/session.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$(dirname "$0")/../lib/build.sh"
bench_require MIRVANE_TESTS=ON "$build/out/mirvane" "$build/out/mirvane_observer"
python3 "$here/dock_bench.py" --binary "$build/out/mirvane" --observer "$build/out/mirvane_observer" "$@"
