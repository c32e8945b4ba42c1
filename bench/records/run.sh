#!/usr/bin/env bash
# Reading config.json (40 buttons, 60 shortcuts) into AppConfig and writing it back: our record
# layer against nlohmann::json (parse plus conversion into the same struct), in one run.
# Target: ours at least as fast as nlohmann for both the read and the write.
set -euo pipefail
. "$(dirname "$0")/../lib/build.sh"
bench_require MIRVANE_BENCH=ON "$build/out/records_bench"
json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$build/out/records_bench" --benchmark_format=json --benchmark_min_time=0.5 >"$json"
python3 - "$json" <<'PY'
import json, sys
runs = {b["name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
status = 0
for step in ("Read", "Write"):
    ours, theirs = runs[f"BM_{step}Config_Ours"], runs[f"BM_{step}Config_Nlohmann"]
    met = ours <= theirs
    status |= not met
    print(f"   {step.lower():5}  ours {ours / 1000:8.1f} us   nlohmann {theirs / 1000:8.1f} us   "
          f"x{theirs / ours:4.1f}   target ours <= nlohmann: {'met' if met else 'NOT MET'}")
sys.exit(status)
PY
