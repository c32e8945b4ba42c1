#!/usr/bin/env python3
"""Handshake to first save round trip, per host (notes window, pinned note, palette, collector,
pinned palette).

The program runs from a probe install (mirvane_e2e.probe_install) where every installed page is
roundtrip.html, so its page lookup finds that page. For each run each host's window is opened
from `main` with the front end's own creation record; its page answers the handshake as the real
pages do, saves a document at once on its first "mirvane-load" and asks again; the figure is the
page's time from the first "mirvane-activate" to the "mirvane-load" that carries the saved
document back (the save written by the back end and read again). Its two parts are printed
beside it: the handshake (activation to the first load) and the save round trip.

    roundtrip.py --binary PROGRAM [--runs N]
"""

import argparse
import json
import os
import shutil
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "harness"))

from mirvane_e2e import Mirvane, poll, probe_install  # noqa: E402
from window_records import record  # noqa: E402

TARGET_MS = 100
HOSTS = (("notes", "notepad"), ("pinned note", "stikka"), ("palette", "palette"),
         ("collector", "recolector"), ("pinned palette", "orlet"))
SETTINGS = {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False, "opacity": 0.85,
            "size": 1, "showNames": True, "checkUpdates": False}


def measure(app, kind, run):
    rec = record(kind, "en")
    if kind == "stikka":
        rec["label"] = f"stikka-bench-{run}"
        rec["url"] = "index.html?window=stikka&note=bench"
    rec.update(visible=True, x=40, y=40)
    rec.pop("center", None)
    app.create_window("main", rec)
    label = rec["label"]
    got = poll(lambda: app.run_in_page(label, "return window.__bench || null"), 30,
               what=f"the round trip in {label}")
    app.invoke("main", "plugin:window|close", {"label": label})
    poll(lambda: label not in app.labels(), what=f"{label} closed")
    return got


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    page = os.path.join(HERE, "roundtrip.html")
    folder, program = probe_install({p: page for p in ("notepad", "palette", "cajon", "apagado")}, args.binary)
    app = Mirvane(binary=program)
    data = os.path.join(app.home, "data", "com.mirvane.app")
    os.makedirs(data)
    with open(os.path.join(data, "config.json"), "w") as f:
        json.dump(SETTINGS, f)
    with open(os.path.join(data, "notes.json"), "w") as f:
        json.dump({"version": 1, "notes": [{"id": "bench", "title": "bench"}]}, f)
    figures = {name: [] for name, _ in HOSTS}
    try:
        app.start()
        app.wait_for_window("main")
        for run in range(args.runs + 1):  # the first round warms the engine up and is not counted
            for name, kind in HOSTS:
                got = measure(app, kind, run)
                if run:
                    figures[name].append(got)
    finally:
        app.stop()
        shutil.rmtree(folder, ignore_errors=True)
    print(f"handshake to first save round trip (median of {args.runs}; target < {TARGET_MS} ms):")
    for name, runs in figures.items():
        med = {k: statistics.median(r[k] for r in runs) for k in ("total", "handshake", "save")}
        worst = max(r["total"] for r in runs)
        mark = "ok" if med["total"] < TARGET_MS else "OVER"
        print(f"  {name:<15} {med['total']:6.1f} ms  (handshake {med['handshake']:5.1f}, save round trip "
              f"{med['save']:5.1f}; worst {worst:5.1f})  {mark}")


if __name__ == "__main__":
    main()
