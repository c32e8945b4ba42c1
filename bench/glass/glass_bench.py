#!/usr/bin/env python3
"""What drawing transparent views from fresh pictures costs, beside the program drawing them
from the engine's own store (MIRVANE_FRESH_FRAMES=off, the configuration before), in one run:

  - PSS of the dock alone, summed over the program's process tree (the shell and the engine's
    processes below it), once it has settled;
  - PSS with ten windows: the dock and nine side windows opened from `main` with the front end's
    own records (settings, notes, a pinned note, drawer, palette, collector, pinned palette,
    companion, context menu);
  - idle CPU of the dock showing a running timer (and a keyboard button), the share of one core
    over the sampled seconds.

Each figure is taken in alternating pairs (before, after, before, after, ...) so that a machine
that slows down or speeds up during the run weighs on both alike; the medians are printed with
their ratio and the targets: dock-alone PSS at most x1.15 of before, idle CPU no higher.

    glass_bench.py --binary PROGRAM [--pairs N] [--idle-seconds S] [--only dock|windows|cpu]
                   [--today PROGRAM]

--today adds a third program to every round, a build of an earlier tree (as the program was
before this drawing, with whatever else has changed since), printed beside the others.
"""

import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "harness"))

from mirvane_e2e import Mirvane, cpu_ticks, poll, process_tree, write_json, write_settings  # noqa: E402
from window_records import record  # noqa: E402

PSS_TARGET = 1.15
# name -> the environment of the program (a program file of its own under "binary": see --today)
CONFIGS = {"before": {"MIRVANE_FRESH_FRAMES": "off"}, "after": {}}
SIDE = ("configurator", "notepad", "stikka", "cajon", "palette", "recolector", "orlet",
        "companion", "contextmenu")


def button(i, type_, action, label, **extra):
    return dict({"id": i, "type": type_, "action": action, "label": label, "emoji": "⭐",
                 "color": "", "innerText": "", "isSlider": False, "isPlayer": False,
                 "offset": {"x": 55 * (i - 1), "y": 0}}, **extra)


SETTINGS = {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False,
            "configured": True, "opacity": 0.85, "size": 1, "showNames": True,
            "textSize": "medium", "orderMode": "ctrlDrag", "checkUpdates": False,
            "position": {"x": 200, "y": 200},
            "buttons": [button(1, "keyboard", "key:b", "B", innerText="b"),
                        button(2, "system", "timer:5400", "Timer")]}


def pss_kib(pids):
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


# The pinned note and the palettes show real documents.
NOTES = {"version": 1, "notes": [{"id": "shot", "title": "Skin palette", "body": "Warm shadows",
                                  "color": "#f59e0b", "created": 1, "updated": 1}]}
PALETTES = {"rev": 1, "active": "p1", "palettes": [
    {"id": "p1", "name": "Portrait", "colors": ["#f2c4a0", "#d9946f", "#a65b3f", "#5c3a2e"]}]}


# Side windows whose visibility the settings keep: `main` opens them itself at start-up.
OWNED = ("notepad", "palette", "recolector", "orlet", "companion")


def started(env, side=()):
    env = dict(env)
    app = Mirvane(binary=env.pop("binary", None), env=env)
    doc = dict(SETTINGS)
    for i, kind in enumerate(k for k in side if k in OWNED):
        doc[f"{kind}Visible"] = True
        doc[f"{kind}Position"] = {"x": 40 + 300 * i, "y": 500}
    write_settings(app, doc)
    write_json(app, "notes.json", NOTES)
    write_json(app, "palettes.json", PALETTES)
    app.start()
    app.wait_for_window("main")
    poll(lambda: app.run("main", "return !!document.querySelector('.timer-btn')"), 20,
         what="the dock drawn")
    return app


def tree(app):
    return [q for p in app.program_pids() for q in process_tree(p)]


def settled_pss(app, seconds=4):
    # The engine's caches and the first pictures settle within a few seconds of the last change.
    time.sleep(seconds)
    return pss_kib(tree(app)) / 1024


def dock_alone(env):
    app = started(env)
    try:
        return settled_pss(app)
    finally:
        app.stop()


def ten_windows(env):
    app = started(env, SIDE)
    try:
        for i, kind in enumerate(k for k in SIDE if k not in OWNED):
            rec = record(kind, "en")
            rec.pop("center", None)
            rec.update(x=40 + 320 * i, y=20, visible=True)
            got = app.create_window("main", rec)
            if "ok" not in got:
                raise RuntimeError(f"creating {kind}: {got}")
        for kind in OWNED:
            app.wait_for_window(kind)
        return settled_pss(app, 6)
    finally:
        app.stop()


def idle_cpu(env, seconds):
    app = started(env)
    try:
        app.run("main", "document.querySelector('.timer-btn').click()")
        poll(lambda: app.run("main", "return !!document.querySelector('.timer-btn.running')"), 10,
             what="the timer running")
        time.sleep(2)
        pids = tree(app)
        hz = os.sysconf("SC_CLK_TCK")
        t0, c0 = time.monotonic(), sum(cpu_ticks(pids).values())
        time.sleep(seconds)
        t1, c1 = time.monotonic(), sum(cpu_ticks(pids).values())
        return (c1 - c0) / hz / (t1 - t0) * 100
    finally:
        app.stop()


def paired(measure, pairs, unit, fmt):
    got = {name: [] for name in CONFIGS}
    for _ in range(pairs):
        for name, env in CONFIGS.items():
            got[name].append(measure(env))
    medians = {name: statistics.median(v) for name, v in got.items()}
    for name, values in got.items():
        print(f"  {name:6} median {medians[name]:{fmt}} {unit}  ({', '.join(f'{v:{fmt}}' for v in values)})")
    if "today" in medians and medians["today"]:
        print(f"  after/today x{medians['after'] / medians['today']:.2f}")
    return medians["after"] / medians["before"] if medians["before"] else float("inf")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--pairs", type=int, default=3)
    ap.add_argument("--idle-seconds", type=float, default=30)
    ap.add_argument("--only", choices=("dock", "windows", "cpu"), action="append",
                    help="measure only these figures (default: all)")
    ap.add_argument("--today", metavar="PROGRAM",
                    help="also measure this program file (a build of an earlier tree) as 'today'")
    args = ap.parse_args()
    os.environ["MIRVANE_BINARY"] = args.binary
    if args.today:
        CONFIGS["today"] = {"binary": os.path.abspath(args.today)}
    only = set(args.only or ("dock", "windows", "cpu"))

    if "dock" in only:
        print("PSS of the dock alone:")
        r = paired(dock_alone, args.pairs, "MiB", ".1f")
        print(f"  after/before x{r:.2f} (target at most x{PSS_TARGET}): {'met' if r <= PSS_TARGET else 'MISSED'}")
    if "windows" in only:
        print("PSS with ten windows:")
        r = paired(ten_windows, args.pairs, "MiB", ".1f")
        print(f"  after/before x{r:.2f}")
    if "cpu" in only:
        print(f"idle CPU of the dock with a running timer, over {args.idle_seconds:g} s:")
        r = paired(lambda env: idle_cpu(env, args.idle_seconds), args.pairs, "% of one core", ".2f")
        print(f"  after/before x{r:.2f} (target no higher): {'met' if r <= 1.0 else 'MISSED'}")


if __name__ == "__main__":
    main()
