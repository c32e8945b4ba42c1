#!/usr/bin/env bash
# Compares web-process models and drawing policies by memory (PSS summed over all processes of
# the shell) and CPU, with ten windows showing an animated page. The shell's default is the one
# this comparison picked; see the shell's notes. Needs an X session and a test build.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${MIRVANE_BUILD_DIR:-$root/build/bench}
bench=$build/out/mirvane_bench_shell
tmp=$(mktemp -d /tmp/mirvane-mem.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
export XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache

. "$(dirname "$0")/proc_tree.sh"

printf "%-9s %-12s %-11s %9s %9s %s\n" process acceleration compositing "PSS MiB" "CPU %" processes
for model in shared separate; do
  for accel in never always; do
    for comp in off on; do
      (
        if [ "$comp" = off ]; then export WEBKIT_DISABLE_COMPOSITING_MODE=1; else unset WEBKIT_DISABLE_COMPOSITING_MODE; fi
        MIRVANE_WEB_PROCESS=$model MIRVANE_ACCELERATION=$accel "$bench" windows 10 >"$tmp/out" 2>/dev/null &
        pid=$!
        deadline=$((SECONDS + 90))
        until grep -q '^ready' "$tmp/out" 2>/dev/null; do
          if ((SECONDS > deadline)) || ! kill -0 "$pid" 2>/dev/null; then echo "$model $accel $comp: no ready"; kill "$pid" 2>/dev/null; exit 0; fi
          sleep 0.05
        done
        sleep 3
        procs=$(proc_tree "$pid")
        t0=$(ticks_of "$procs"); sleep 5; t1=$(ticks_of "$procs")
        hz=$(getconf CLK_TCK)
        printf "%-9s %-12s %-11s %9.1f %9.1f %s\n" "$model" "$accel" "$comp" \
          "$(awk -v k="$(pss_of "$procs")" 'BEGIN {print k / 1024}')" \
          "$(awk -v d=$((t1 - t0)) -v hz="$hz" 'BEGIN {print d * 100 / hz / 5}')" \
          "$(echo "$procs" | wc -w)"
        kill "$pid"; wait "$pid" 2>/dev/null || true
      )
    done
  done
done
