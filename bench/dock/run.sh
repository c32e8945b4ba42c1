#!/usr/bin/env bash
# The dock's figures: click on a keyboard button to the key at the application in front, and the
# dock's idle CPU. Needs an X session with a sound server (scripts/bench.sh runs this inside
# tests/harness/session.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${MIRVANE_BUILD_DIR:-$(cd "$here/../.." && pwd)/build/bench}
for f in "$build/out/mirvane" "$build/out/mirvane_observer"; do
  if [ ! -x "$f" ]; then
    echo "bench/dock: $f is missing (build with MIRVANE_TESTS=ON)" >&2
    exit 1
  fi
done
python3 "$here/dock_bench.py" --binary "$build/out/mirvane" --observer "$build/out/mirvane_observer" "$@"
