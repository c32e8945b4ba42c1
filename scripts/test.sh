#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests without a display, then the desktop and
# end-to-end layers in private desktop sessions side by side (tests/harness/sessions.py), then
# a one-minute soak of the real program (bench/soak/run.sh) in its own session, then the day of a user
# (tests/e2e-day) on the release build that `make run` starts (scripts/release-build.sh, built
# here too), then the front end's tests (against the contract the build wrote), then a short
# bounded fuzz run. Exits non-zero on the first failing layer.
#   MIRVANE_TEST_LAYERS="unit desktop e2e soak release ui fuzz" selects layers (default: all);
#   MIRVANE_TEST_SESSIONS how many private sessions run the desktop and end-to-end tests at once;
#   MIRVANE_SOAK_SECONDS sets the soak's length (default here 60); MIRVANE_RELEASE_DIR the
#   release build's folder (default build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh

build=${MIRVANE_BUILD_DIR:-$root/build/test}
jobs=$(nproc)
layers=${MIRVANE_TEST_LAYERS:-"unit desktop e2e soak release ui fuzz"}
has() { [[ " $layers " == *" $1 "* ]]; }

fuzz=OFF
if has fuzz && command -v clang++ >/dev/null; then fuzz=ON; fi
# The test build's settings (its remote addresses among them) are cmake/TestBuild.cmake's.
cmake -S . -B "$build" -G Ninja -C cmake/TestBuild.cmake >/dev/null
cmake --build "$build" -j "$jobs"

if has unit; then
  echo "== unit tests"
  (cd "$build" && ctest -L '^unit$' -j "$jobs" --output-on-failure --no-tests=ignore)
fi
if has desktop || has e2e; then
  sel=()
  has desktop && sel+=(desktop)
  has e2e && sel+=(e2e)
  pattern="^($(IFS='|'; echo "${sel[*]}"))\$"
  echo "== desktop and end-to-end tests (private X sessions side by side)"
  # One at a time in each session: a session's tests share its keyboard focus, pointer and
  # clipboard. MIRVANE_TEST_SESSIONS sets how many sessions (default: by the processors).
  python3 tests/harness/sessions.py "$build" "$pattern"
fi
if has soak; then
  echo "== soak (${MIRVANE_SOAK_SECONDS:-60} s, private X session)"
  MIRVANE_BUILD_DIR=$build MIRVANE_SOAK_SECONDS=${MIRVANE_SOAK_SECONDS:-60} \
    tests/harness/session.sh bench/soak/run.sh
fi
if has release; then
  echo "== the day of a user on the release build (private X session)"
  release=${MIRVANE_RELEASE_DIR:-$root/build/release}
  scripts/release-build.sh "$release"
  # The test build's observer paints what the day's picker takes; the program is the release's.
  (cd tests/e2e-day && MIRVANE_BINARY="$release/out/mirvane" MIRVANE_OBSERVER="$build/out/mirvane_observer" \
    PYTHONPATH="$root/tests/harness" PYTHONDONTWRITEBYTECODE=1 \
    "$root/tests/harness/session.sh" python3 -m unittest -v test_day)
fi
if has ui && [ -f ui/package.json ]; then
  echo "== front-end tests"
  # They hold the front end's copies against the contract this build wrote.
  (cd ui && MIRVANE_CONTRACT="$build/contract/contract.json" npx vitest run)
fi
if has fuzz && [ "$fuzz" = ON ] && [ -x scripts/fuzz.sh ]; then
  echo "== fuzzing (bounded)"
  MIRVANE_FUZZ_SECONDS=${MIRVANE_FUZZ_SECONDS:-20} scripts/fuzz.sh "$build"
fi
echo "== all tests passed"
