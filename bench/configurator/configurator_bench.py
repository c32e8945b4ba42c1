#!/usr/bin/env python3
"""The companion's idle cost and the settings window's first paint, on the real program.

Companion: the program starts with the dock alone; its process tree (the program and the web
engine's processes below it) is sampled for a third of the idle time as the baseline. Then the
companion opens with the built-in character (stored visible, then "config-updated", so the
dock's reconciliation opens it as it does for the Companion tab), and once its base animation plays the tree is
sampled for the idle time. The companion's share is the difference of the two rates, in percent
of one core, with where it goes (the program's process, the web process, the others).

Settings window: created from `main` with the front end's own record (hidden; its view shows it
when it has rendered), timed by the shell's start-up trace (MIRVANE_TRACE_STARTUP: the window
mapped, and its first paint after the page's load) against the moment of the request.

    configurator_bench.py --binary PROGRAM [--seconds 60] [--runs 5]
"""

import argparse
import json
import os
import re
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "harness"))

from mirvane_e2e import Mirvane, cpu_ticks, poll, process_tree  # noqa: E402
from window_records import record  # noqa: E402

CPU_TARGET = 10.0
PAINT_TARGET_MS = 100.0
TICK = os.sysconf("SC_CLK_TCK")

SETTINGS = {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False,
            "opacity": 0.85, "size": 1, "showNames": True, "textSize": "medium",
            "orderMode": "ctrlDrag", "configured": True, "checkUpdates": False,
            "buttons": [{"id": 1, "type": "media", "action": "play", "label": "Play", "emoji": "▶️"}]}


def sample(program, seconds):
    """Percent of one core by process name over `seconds`."""
    pids = process_tree(program)
    t0, a = time.monotonic(), cpu_ticks(pids)
    time.sleep(seconds)
    t1, b = time.monotonic(), cpu_ticks(process_tree(program))
    wall = t1 - t0
    return {k: 100.0 * (b.get(k, 0) - a.get(k, 0)) / TICK / wall for k in set(a) | set(b)}


def start(env=None):
    app = Mirvane(env=env)
    folder = os.path.join(app.home, "data", "com.mirvane.app")
    os.makedirs(folder)
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
        json.dump(SETTINGS, f)
    app.start()
    app.wait_for_window("main")
    return app


def program_pid(app):
    children = app.program_pids()
    if not children:
        raise RuntimeError("the program's process was not found")
    return children[0]


_PLAYING = """const v = document.querySelector('video.companion-media');
return v && v.currentTime > 0.5 && !v.paused ? v.currentTime : null"""


def companion_cost(binary_seconds):
    app = start()
    try:
        program = program_pid(app)
        time.sleep(2)  # the dock's own start-up work settles
        base = sample(program, max(10, binary_seconds / 3))
        # As the Companion tab does: the stored flag on, then "config-updated"; the dock's
        # reconciliation opens the window.
        path = os.path.join(app.home, "data", "com.mirvane.app", "config.json")
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(dict(doc, companionVisible=True), f)
        app.run_async("main", "const done = arguments[0]; window.__MIRVANE__.emit('config-updated', null).then(done, done)")
        app.wait_for_window("companion")
        poll(lambda: app.run("companion", _PLAYING), 30, what="the companion playing")
        time.sleep(1)
        idle = sample(program, binary_seconds)
    finally:
        app.stop()
    names = sorted(set(base) | set(idle))
    delta = {n: idle.get(n, 0) - base.get(n, 0) for n in names}
    return sum(base.values()), sum(idle.values()), delta


def configurator_paint(runs):
    mapped, painted = [], []
    for _ in range(runs):
        app = start({"MIRVANE_TRACE_STARTUP": "1"})
        try:
            t0 = time.time_ns()
            got = app.create_window("main", record("configurator"))
            if "ok" not in got:
                raise RuntimeError(f"creating the settings window: {got}")
            log = os.path.join(app.home, "webdriver.log")

            def traced():
                with open(log, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                m = re.search(r"mirvane-trace mapped configurator (\d+)", text)
                p = re.search(r"mirvane-trace painted configurator (\d+)", text)
                return (int(m.group(1)), int(p.group(1))) if m and p else None
            m, p = poll(traced, 30, what="the settings window mapped and painted")
            mapped.append((m - t0) / 1e6)
            painted.append((p - m) / 1e6)
        finally:
            app.stop()
    return statistics.median(mapped), statistics.median(painted)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    os.environ["MIRVANE_BINARY"] = args.binary

    base, idle, delta = companion_cost(args.seconds)
    share = idle - base
    print(f"companion idle, built-in character, {args.seconds:.0f} s: {share:.1f} % of one core   "
          f"target <= {CPU_TARGET:.0f} %")
    print(f"  program tree: {base:.1f} % with the dock alone, {idle:.1f} % with the companion")
    for name, d in sorted(delta.items(), key=lambda kv: -abs(kv[1])):
        if abs(d) >= 0.05:
            print(f"  {name:<20} {d:+.1f} %")

    to_map, to_paint = configurator_paint(args.runs)
    print(f"settings window, request to window mapped: {to_map:.1f} ms (median of {args.runs})")
    print(f"settings window, mapped to first complete paint: {to_paint:.1f} ms (median of {args.runs})   "
          f"target < {PAINT_TARGET_MS:.0f} ms")


if __name__ == "__main__":
    main()
