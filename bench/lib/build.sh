# Sourced first by every bench/<area>/run.sh: the tree and the build a benchmark measures, and
# the check that what it runs has been built.
#
#   . "$(dirname "$0")/../lib/build.sh"
#   bench_require MIRVANE_TESTS=ON "$build/out/mirvane" "$build/out/mirvane_observer"
#
# Sets `root` (the source tree) and `build` (MIRVANE_BUILD_DIR, else build/bench in the tree,
# where scripts/bench.sh builds).

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${MIRVANE_BUILD_DIR:-$root/build/bench}

# bench_require OPTIONS PATH...: stops the benchmark with exit code 1, naming the first PATH that
# is not built and the CMake OPTIONS that build it ("MIRVANE_BENCH=ON"). A program must be an
# executable file; a PATH whose name has an extension (the built front end, a generated source)
# must exist.
bench_require() {
  local options=$1 path area
  shift
  area=bench/$(basename "$(cd "$(dirname "$0")" && pwd)")
  for path in "$@"; do
    if [ -x "$path" ] || { [[ $(basename "$path") == *.* ]] && [ -f "$path" ]; }; then
      continue
    fi
    echo "$area: $path is missing (build with $options)" >&2
    exit 1
  done
}
