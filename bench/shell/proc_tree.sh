# Sourced by the shell benchmarks: figures summed over a process and every process it started
# (the web engine's web and network processes hang below the program).

# The pid and all its descendants' pids, space separated.
proc_tree() {
  local all=("$1") frontier=("$1") next p c
  while ((${#frontier[@]})); do
    next=()
    for p in "${frontier[@]}"; do
      for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do next+=("$c"); all+=("$c"); done
    done
    frontier=("${next[@]}")
  done
  echo "${all[@]}"
}
# PSS in KiB summed over the pids given as one word list.
pss_of() { local s=0 v p; for p in $1; do v=$(awk '/^Pss:/ {print $2}' /proc/"$p"/smaps_rollup 2>/dev/null || echo 0); s=$((s + ${v:-0})); done; echo "$s"; }
# CPU ticks (user + system) summed over the pids given as one word list.
ticks_of() { local s=0 v p; for p in $1; do v=$(awk '{print $14 + $15}' /proc/"$p"/stat 2>/dev/null || echo 0); s=$((s + ${v:-0})); done; echo "$s"; }
