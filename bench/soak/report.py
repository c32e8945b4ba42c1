#!/usr/bin/env python3
"""The soak's figures beside their targets, from the once-a-second samples of the program's
process tree (run.sh) and the driver's tallies (driver.py).

Warm-up: the first half of the side windows opened, and at least the first WARM_WINDOWS and the
first minute (a quarter of a shorter run). The engine's processes keep growing for a long while
in any program of the engine's (its caches, code compiled as pages run, the allocator's arenas
that each new thread may add), less and less with each window: a 30-minute run (docs/testing.md, "The
soak") grew them by some 200 KiB a window at first, 30 after 300 windows, 17 after 900 and
hardly more than the bare engine after 1,300. How long that takes follows the windows opened,
not the time, and a busy machine opens fewer a minute: the second half of a run of enough
windows is past the steep part on any machine, and a run with fewer than JUDGED_WINDOWS after
its warm-up is too short to judge.

Memory is judged over the processes that live through the part after the warm-up: the program
and the engine's shared web and network processes. A process that starts and ends within it (the
companion's web process, started anew at each showing) gives back all it held when it ends; its
resident memory, some 150 MiB while it runs, is shown apart, since a minute's mean would follow how
long the companion happened to be open in it. Each of the two, the program's process and the
engine's processes, is judged by how much its resident memory grows per side window opened (the
slope of a straight line fitted to every sample against the windows opened so far), beyond what
the bare engine keeps for every view made and closed in any program (ENGINE_FLOOR_KIB; docs/testing.md
says how it was measured). PSS, shown beside it, is not judged, since it moves whenever other
programs map the same libraries.

Descriptors and threads compare the least seen in the minute after the warm-up with the least in
the last minute: side windows come and go between samples, and the least is the state with `main`
alone, so a leak shows there. Threads are judged without JavaScriptCore's own pools (its
garbage-collector helpers, collector threads and JIT compilers), which the engine starts on
demand, ends when idle and bounds by the processor count; they are shown apart.

Exits 1 when a reply never came, an event, key, document or answer was lost or wrong, or
descriptors or threads grew; and, in a run of five minutes or more, when memory grew past its
target or too few windows were opened after the warm-up to judge it (in a shorter run start-up
effects outweigh memory, and descriptors and threads may differ by two). A reply later than 1 s
is reported, not failed: on a loaded machine it says more about the machine.

Usage: report.py SAMPLES DRIVER_JSON"""

import json
import sys

# Resident KiB per side window opened, beyond the bare engine's, that each of the program's
# process and the engine's processes may grow after the warm-up.
MEMORY_TARGET_KIB = 8.0
WARM_WINDOWS = 300
JUDGED_WINDOWS = 400  # at least, after the warm-up, for memory to be judged
# Resident KiB that the bare engine keeps for each side window opened and closed, measured over
# as many windows as a 600 s soak opens: in its own process (the program's here) and in its web
# and network processes.
ENGINE_FLOOR_KIB = {"program": 22.0, "engine": 13.4}


def read_samples(path):
    """The start (ns, CLOCK_REALTIME) and one row per sample: seconds, resident KiB, PSS KiB,
    descriptors, threads, processes, web processes, pool threads, the program's resident KiB,
    and {pid: resident KiB}."""
    start, rows = None, []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if parts[:2] == ["#", "start"]:
                start = int(parts[2])
            elif len(parts) == 10:
                each = {}
                if parts[9] != "none":
                    for pair in parts[9].split(","):
                        pid, kib = pair.split(":")
                        each[int(pid)] = int(kib)
                rows.append([int(parts[0]) / 1000] + [int(p) for p in parts[1:9]] + [each])
    return start, rows


def windows_at(times, t):
    """Side windows opened by `t` seconds, counting the one being opened as a fraction."""
    done = 0
    for i, w in enumerate(times):
        if w > t:
            prev = times[i - 1] if i else 0.0
            return done + (t - prev) / (w - prev) if w > prev else done
        done += 1
    return float(done)


def program_lasts(rows, judged):
    """Whether the program's process is seen in the readings after the warm-up."""
    program = next(iter(rows[0][9]), None)
    return program is not None and sum(program in r[9] for r in judged) >= 0.95 * len(judged)


def slope(xs, ys):
    n = len(xs)
    mx, my = sum(xs) / n, sum(ys) / n
    sxx = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx if sxx else 0.0


def main():
    start, rows = read_samples(sys.argv[1])
    with open(sys.argv[2]) as f:
        d = json.load(f)
    if len(rows) < 8:
        print(f"soak: only {len(rows)} samples")
        return 1
    # When each side window was opened, in seconds since the first sample.
    times = sorted(t - start / 1e9 for t in d["window_times"]) if start else []
    col = {"rss": 1, "pss": 2, "fds": 3, "threads": 4, "procs": 5, "web": 6, "pool": 7,
           "program": 8}
    for r in rows:
        r.append(r[4] - r[7])  # threads outside the engine's worker pools
    col["own"] = 10
    t = [r[0] for r in rows]
    duration = t[-1]
    long_run = duration >= 300
    span = min(60.0, duration / 4)
    warm_windows = max(WARM_WINDOWS, len(times) // 2)
    warm = max(span, times[warm_windows - 1] if len(times) >= warm_windows else duration)
    if not long_run:
        warm = span
    judged = [r for r in rows if r[0] >= warm]
    base = [r for r in judged if r[0] < warm + span]
    last = [r for r in rows if r[0] >= duration - span]
    mib = lambda kib: kib / 1024
    failed = []
    print(f"duration:              {duration:.0f} s, {len(rows)} samples; {d['rounds']} rounds, "
          f"{d['windows']} side windows opened and closed, {d['calls']} commands")
    print(f"resident memory:       start {mib(rows[0][1]):.1f} MiB, end {mib(rows[-1][1]):.1f} MiB "
          f"(PSS {mib(rows[0][2]):.1f} -> {mib(rows[-1][2]):.1f} MiB), "
          f"max {mib(max(r[1] for r in rows)):.1f} MiB")

    after = windows_at(times, duration) - windows_at(times, warm)
    if len(judged) >= 8 and after > 0 and program_lasts(rows, judged):
        # The processes that live through the judged part (seen in nearly every reading: one
        # may miss a process whose files could not be read that second), the program's first.
        program = next(iter(rows[0][9]))
        seen = {}
        for r in judged:
            for p in r[9]:
                seen[p] = seen.get(p, 0) + 1
        lasting = [p for p in seen if seen[p] >= 0.95 * len(judged) and p in judged[0][9]
                   and p in judged[-1][9]]
        engine = [p for p in lasting if p != program]
        passing = set(seen) - set(lasting)
        whole = [r for r in judged if all(p in r[9] for p in lasting)]
        nbase = sum(1 for r in whole if r[0] < warm + span)
        nlast = sum(1 for r in whole if r[0] >= duration - span)
        xs = [windows_at(times, r[0]) for r in whole]
        series = {"program": [r[9].get(program, 0) for r in whole],
                  "engine": [sum(r[9][p] for p in engine) for r in whole]}
        total = [a + b for a, b in zip(series["program"], series["engine"])]
        before = sum(total[:nbase]) / max(1, nbase)
        grown = sum(total[-nlast:]) / max(1, nlast) - before
        print(f"memory growth:         after the warm-up ({warm:.0f} s, "
              f"{windows_at(times, warm):.0f} side windows), over {after:.0f} side windows: "
              f"{mib(grown):+.1f} MiB in the processes that lived through it "
              f"({grown / before * 100:+.1f}%; mean of the first "
              f"{span:.0f} s against the last {span:.0f} s)")
        enough = after >= JUDGED_WINDOWS
        for name, what, pids in (("program", "the program", [program]),
                                 ("engine", "web engine", engine)):
            ys = series[name]
            per = slope(xs, ys)
            beyond = per - ENGINE_FLOOR_KIB[name]
            # Each half's own slope, shown: a warm-up that has not ended shows as a first half
            # steeper than the second.
            h = len(xs) // 2
            halves = f"{slope(xs[:h], ys[:h]):+.1f} and {slope(xs[h:], ys[h:]):+.1f} by halves"
            print(f"  {what + ':':20} {mib(ys[0]):.1f} -> {mib(ys[-1]):.1f} MiB "
                  f"({len(pids)} process{'es' if len(pids) != 1 else ''}), "
                  f"{per:+.1f} KiB per side window opened ({halves}); the bare engine "
                  f"{ENGINE_FLOOR_KIB[name]:+.1f}, beyond it {beyond:+.1f}   "
                  f"target < {MEMORY_TARGET_KIB:.0f} KiB beyond the engine's")
            if long_run and enough and beyond >= MEMORY_TARGET_KIB:
                failed.append(f"memory growth ({what})")
        if passing:
            print(f"  {'came and went:':20} {len(passing)} process"
                  f"{'es' if len(passing) != 1 else ''} (the companion's web process), at most "
                  f"{mib(max(r[9].get(p, 0) for r in judged for p in passing)):.1f} MiB; not judged")
        warm_grown = total[0] - sum(rows[0][9].get(p, 0) for p in lasting)
        print(f"  {'warm-up:':20} {mib(warm_grown):+.1f} MiB in the same processes before it")
        if long_run and not enough:
            print(f"  only {after:.0f} side windows after the warm-up, {JUDGED_WINDOWS} needed to "
                  f"judge memory: run longer (MIRVANE_SOAK_SECONDS)")
            failed.append("memory growth (too few windows to judge)")
    else:
        print("memory growth:         not judged: no samples after the warm-up")
        if long_run:
            failed.append("memory growth (too few windows to judge)")

    # A short run compares quarter-minutes, in which one descriptor or thread that is open most
    # of the time (a socket, a pool thread) may never be seen closed; a leak of one per round
    # still shows as dozens.
    allowance = 0 if long_run else 2
    for name, what in (("fds", "open descriptors"), ("own", "threads")):
        b, e = min(r[col[name]] for r in base or judged), min(r[col[name]] for r in last)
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
