#!/usr/bin/env bash
# Builds the libFuzzer targets of the JSON reader and the record readers with clang (their own
# small project, fuzz/records) under <build>/fuzz-records and runs each for
# $MIRVANE_FUZZ_SECONDS seconds (default 20) from the seed corpus, side by side so the whole run
# stays near that time plus the build. A crash, a hang (10 s per input) or a broken invariant
# fails the run, with the reproducer saved in <build>/fuzz-records/findings.
#   scripts/fuzz.sh <build-folder>
set -euo pipefail
build=$(realpath -m "${1:?usage: scripts/fuzz.sh <build-folder>}")
cd "$(dirname "$0")/.."
root=$PWD
seconds=${MIRVANE_FUZZ_SECONDS:-20}
out=$build/fuzz-records
mkdir -p "$out/findings"

# -O1 with line tables: quick to build, fast enough to fuzz, and stack traces name the line.
configure=(cmake -S fuzz/records -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++
           -DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=-O1 -gline-tables-only")
if ! { "${configure[@]}" && cmake --build "$out" -j "$(nproc)"; } >"$out/build.log" 2>&1; then
  tail -n 40 "$out/build.log"
  echo "fuzz: building the targets failed"
  exit 1
fi

start() {
  local target=$1 seeds=$2
  # The seeds are copied: libFuzzer adds what it finds to its first corpus folder.
  local corpus=$out/corpus-$target
  mkdir -p "$corpus"
  cp -n "$root/fuzz/records/corpus/$seeds"/* "$corpus"/
  echo "   $target: ${seconds}s"
  "$out/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$out/findings/$target-" -print_final_stats=0 "$corpus" \
    >"$out/$target.log" 2>&1 &
  pids+=($!)
  names+=("$target")
}

pids=()
names=()
start fuzz_app_config_text app_config
start fuzz_json_parse json
failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    tail -n 40 "$out/${names[$i]}.log"
    echo "fuzz: ${names[$i]} failed"
    failed=1
  fi
done
[ "$failed" = 0 ] || exit 1
echo "   fuzzing found nothing"
