#!/usr/bin/env python3
"""Script evaluation to first render of each window kind, from the page's own marks.

Every page marks 'mv-script' in the first module its script imports and 'mv-rendered' when the
view of its window kind has first rendered with its settings loaded. For each run the program
starts afresh on a prepared settings document; `main` is read as it comes up, then every other
kind is opened from `main` with the front end's own creation record, read, and closed again.
The marks are read from the page through WebDriver (tests/harness/mirvane_e2e.py); page clocks
tick in whole milliseconds.

A front end that does not set 'mv-rendered' yet is measured to its first contentful paint
instead (the windows are then opened visible, since a hidden page paints nothing), and the
output says so.

    first_render.py --binary PROGRAM --dist BUILT_FRONT_END [--runs N]
"""

import argparse
import glob
import json
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "harness"))

from mirvane_e2e import Mirvane, poll  # noqa: E402
from window_records import KINDS, label_of, record  # noqa: E402

TARGET_MS = 50

# Answers {script, end} in page milliseconds once the end point exists, else null.
_READ = """
const [useMark] = arguments;
const first = (name) => { const e = performance.getEntriesByName(name); return e.length ? e[0].startTime : null; };
const script = first('mv-script');
const end = useMark ? first('mv-rendered') : first('first-contentful-paint');
return script === null || end === null ? null : {script, end};
"""

SETTINGS = {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False,
            "opacity": 0.85, "size": 1, "showNames": True, "textSize": "medium",
            "orderMode": "ctrlDrag", "configured": True, "buttons": [
                {"id": 1, "type": "media", "action": "play", "label": "Play", "emoji": "▶️"},
                {"id": 2, "type": "system", "action": "clock", "label": "Clock", "emoji": "🕐"}],
            "checkUpdates": False}


def bundle_marks_rendered(dist):
    for path in glob.glob(os.path.join(dist, "assets", "*.js")):
        with open(path, encoding="utf-8", errors="replace") as f:
            if "mv-rendered" in f.read():
                return True
    return False


def read_marks(app, label, use_mark):
    got = poll(lambda: app.run(label, _READ, use_mark), 30, what=f"first render of {label}")
    return got["end"] - got["script"], got["script"]


def one_run(binary, use_mark, samples):
    app = Mirvane(binary=binary)
    folder = os.path.join(app.home, "data", "com.mirvane.app")
    os.makedirs(folder)
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
        json.dump(SETTINGS, f)
    try:
        app.start()
        app.wait_for_window("main")
        samples["main"].append(read_marks(app, "main", use_mark))
        for kind in KINDS[1:]:
            rec = record(kind)
            if not use_mark:
                rec["visible"] = True
            label = label_of(kind)
            got = app.create_window("main", rec)
            if "ok" not in got:
                raise RuntimeError(f"creating {kind}: {got}")
            samples[kind].append(read_marks(app, label, use_mark))
            app.invoke("main", "plugin:window|close", {"label": label})
            poll(lambda: label not in app.invoke("main", "plugin:window|get_all_windows")["ok"],
                 what=f"{label} closed")
    finally:
        app.stop()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--dist", required=True)
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()

    use_mark = bundle_marks_rendered(args.dist)
    if not use_mark:
        print("  note: the front end sets no 'mv-rendered' mark yet; measured to the first "
              "contentful paint instead, with every window opened visible")
    samples = {kind: [] for kind in KINDS}
    for _ in range(args.runs):
        one_run(args.binary, use_mark, samples)
    end = "first render" if use_mark else "first paint"
    worst = 0
    for kind in KINDS:
        render = statistics.median(s[0] for s in samples[kind])
        start = statistics.median(s[1] for s in samples[kind])
        worst = max(worst, render)
        print(f"  {kind:<13} script to {end}: {render:5.1f} ms   (mark 'mv-script' at {start:5.1f} ms "
              f"after navigation)   target < {TARGET_MS} ms")
    print(f"script to {end}, slowest kind: {worst:.1f} ms (medians of {args.runs} runs)   "
          f"target < {TARGET_MS} ms per window")


if __name__ == "__main__":
    main()
