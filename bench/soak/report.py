#!/usr/bin/env python3
"""The soak's figures beside their targets, from the once-a-second samples of the program's
process tree (run.sh) and the driver's tallies (driver.py).

The first minute (a quarter of a shorter run) is warm-up: the engine compiles, caches fill,
worker threads start on first use. Memory growth compares the mean resident memory of the minute
after it with that of the last minute; PSS, shown beside it, is not judged, since it moves
whenever other programs map the same libraries. The web engine keeps memory for every view that
was made and closed, in any program: the target is judged beyond that floor, which the bare
engine window showed under the same churn (ENGINE_FLOOR_KIB; README.md, "The soak", says how it
was measured). Descriptors and threads compare the least seen
in those two minutes: side windows come and go between samples, and the least is the state with
`main` alone, so a leak shows there. Threads are judged without JavaScriptCore's own pools (its
garbage-collector helpers, collector threads and JIT compilers), which the engine starts on
demand, ends when idle and bounds by the processor count; they are shown apart.

Exits 1 when a reply never came, an event, key, document or answer was lost or wrong, or
descriptors or threads grew; and when memory grew past its target in a run of five minutes or
more (in a shorter one, start-up effects outweigh it, and descriptors and threads may differ by
two). A reply later than 1 s is reported, not
failed: on a loaded machine it says more about the machine.

Usage: report.py SAMPLES DRIVER_JSON"""

import json
import sys

MEMORY_TARGET_PCT = 5.0
# Resident KiB that the bare engine keeps for each side window opened and closed, measured over
# as many windows as a 600 s soak opens: in its own process (the program's here) and in its web
# and network processes.
ENGINE_FLOOR_KIB = {"program": 22.0, "engine": 13.4}


def main():
    rows = []
    with open(sys.argv[1]) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 9:
                rows.append([int(p) for p in parts])
    with open(sys.argv[2]) as f:
        d = json.load(f)
    if len(rows) < 8:
        print(f"soak: only {len(rows)} samples")
        return 1
    t = [r[0] / 1000 for r in rows]
    duration = t[-1]
    long_run = duration >= 300
    warm = min(60.0, duration / 4)
    span = min(60.0, duration / 4)
    base = [r for r, s in zip(rows, t) if warm <= s < warm + span]
    last = [r for r, s in zip(rows, t) if s >= duration - span]
    for r in rows:
        r.append(r[4] - r[7])  # threads outside the engine's worker pools
        r.append(r[1] - r[8])  # resident memory of the engine's processes
    col = {"rss": 1, "pss": 2, "fds": 3, "threads": 4, "procs": 5, "web": 6, "pool": 7,
           "program": 8, "own": 9, "engine": 10}

    def mean(rs, c):
        return sum(r[col[c]] for r in rs) / len(rs)

    def least(rs, c):
        return min(r[col[c]] for r in rs)

    mib = lambda kib: kib / 1024
    failed = []
    print(f"duration:              {duration:.0f} s, {len(rows)} samples; {d['rounds']} rounds, "
          f"{d['windows']} side windows opened and closed, {d['calls']} commands")
    print(f"resident memory:       start {mib(rows[0][1]):.1f} MiB, end {mib(rows[-1][1]):.1f} MiB "
          f"(PSS {mib(rows[0][2]):.1f} -> {mib(rows[-1][2]):.1f} MiB), "
          f"max {mib(max(r[1] for r in rows)):.1f} MiB")
    growth = (mean(last, "rss") / mean(base, "rss") - 1) * 100
    # Side windows opened between the middles of the two minutes compared.
    between = d["windows"] * max(1.0, duration - warm - span) / duration
    floor = sum(ENGINE_FLOOR_KIB.values()) * between / mean(base, "rss") * 100
    beyond = growth - floor
    print(f"memory growth:         {growth:+.1f}% resident "
          f"(mean of {warm:.0f}-{warm + span:.0f} s against the last {span:.0f} s); "
          f"the bare engine's own for as many windows {floor:+.1f}%, beyond it {beyond:+.1f}%   "
          f"target < {MEMORY_TARGET_PCT:.0f}% beyond the engine's")
    for name, what in (("program", "the program"), ("engine", "web engine")):
        b, e = mean(base, name), mean(last, name)
        print(f"  {what + ':':20} {mib(b):.1f} -> {mib(e):.1f} MiB ({(e / b - 1) * 100:+.1f}%, "
              f"{(e - b) / between:+.1f} KiB per side window opened; the bare engine "
              f"{ENGINE_FLOOR_KIB[name]:+.1f})")
    if beyond >= MEMORY_TARGET_PCT and long_run:
        failed.append("memory growth")
    # A short run compares quarter-minutes, in which one descriptor or thread that is open most
    # of the time (a socket, a pool thread) may never be seen closed; a leak of one per round
    # still shows as dozens.
    allowance = 0 if long_run else 2
    for name, what in (("fds", "open descriptors"), ("own", "threads")):
        b, e = least(base, name), least(last, name)
        print(f"{what + ':':22} start {rows[0][col[name]]}, end {rows[-1][col[name]]}, "
              f"max {max(r[col[name]] for r in rows)}; least {b} after warm-up, {e} at the end "
              f"({e - b:+d})   target: no growth"
              + (f" (up to {allowance} in a run this short)" if allowance else ""))
        if e - b > allowance:
            failed.append(what)
    print(f"engine pool threads:   start {rows[0][7]}, end {rows[-1][7]}, max "
          f"{max(r[7] for r in rows)} (threads with them: start {rows[0][4]}, end {rows[-1][4]}, "
          f"max {max(r[4] for r in rows)})")
    print(f"processes:             start {rows[0][5]}, end {rows[-1][5]}, max {max(r[5] for r in rows)}; "
          f"web processes start {rows[0][6]}, end {rows[-1][6]}, max {max(r[6] for r in rows)}")
    late, missing = d["late"], d["missing"]
    print(f"replies:               {d['calls']} commands, {len(missing)} missing, {len(late)} later "
          f"than 1 s, slowest {d['slowest_ms']:.0f} ms   target: none missing"
          + (f"  late: {late[:5]}" if late else "") + (f"  missing: {missing[:5]}" if missing else ""))
    if missing:
        failed.append("replies")
    print(f"events:                {d['events_sent']} sent, {len(d['events_lost'])} lost"
          + (f"  {d['events_lost'][:5]}" if d["events_lost"] else ""))
    print(f"keys to the stand-in:  {d['keys_sent']} sent, {d['keys_received']} received")
    whole = not d["docs_bad"]
    print(f"documents:             {d['docs_checked']} read back, "
          f"{'every one whole' if whole else 'NOT whole: ' + ', '.join(d['docs_bad'][:5])}")
    wrong = d["answers_wrong"]
    print(f"media and volume:      {d['answers_checked']} answers checked, {len(wrong)} wrong"
          + (f"  {wrong[:3]}" if wrong else ""))
    if d["events_lost"] or d["keys_received"] != d["keys_sent"] or not whole or wrong:
        failed.append("losses")
    if d["error_count"]:
        print(f"command errors:        {d['error_count']} (first: {d['errors'][:3]})")
    print("soak: " + ("targets met" if not failed else "MISSED: " + ", ".join(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
