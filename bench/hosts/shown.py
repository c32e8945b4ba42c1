#!/usr/bin/env python3
"""From a real click on the dock's Notes or Palette button to that window on screen, target
under 500 ms.

Each run starts the program on a dock of those two buttons (six notes and a palette of 41
colours, so each window fits itself to more than its opening height), clicks one button with
the pointer (the test harness's real click) and times the click to the first poll that finds the
window managed by the window manager, the moment it is on screen. The window's height at that
moment is checked against its content, so a window that was shown before its page fitted it
does not count as fast. The program is started anew for each window, from a dock that has opened none yet.

    shown.py --binary PROGRAM [--runs N]
"""

import argparse
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "harness"))

from mirvane_e2e import (  # noqa: E402
    Mirvane, click_at, client_list, move_pointer, poll, settled_point, wait_mapped, write_json, xwininfo,
)

TARGET_S = 0.5
NOTES = [{"id": f"n{i}", "title": f"Note {i}", "body": "line one\nline two", "color": "#3b82f6",
          "created": i, "updated": i} for i in range(6)]
COLORS = [f"#{i * 6:02X}{255 - i * 6:02X}80" for i in range(41)]
SETTINGS = {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False, "configured": True,
            "opacity": 0.85, "size": 1, "showNames": True, "checkUpdates": False,
            "position": {"x": 300, "y": 100},
            "buttons": [{"id": 1, "type": "system", "action": "notepad", "label": "Notes", "emoji": "📝"},
                        {"id": 2, "type": "system", "action": "palette", "label": "Palette", "emoji": "🎨"}]}
# label, dock button, how the page's content height becomes the window's (border, least height)
WINDOWS = (("notepad", 0, 2, 0), ("palette", 1, 0, 240))


def once(label, index, added, least):
    app = Mirvane()
    try:
        write_json(app, "config.json", SETTINGS)
        write_json(app, "notes.json", {"version": 1, "notes": NOTES})
        write_json(app, "palettes.json", {"rev": 1, "active": "p1",
                                          "palettes": [{"id": "p1", "name": "Skin", "colors": COLORS}]})
        app.start()
        app.wait_for_window("main")
        poll(lambda: app.run("main", "return document.querySelectorAll('.dock-btn').length") == 2,
             what="the dock's buttons")
        at = settled_point(app, "main", ".dock-btn", index=index)
        move_pointer(*at)
        known = client_list()
        took, wid = wait_mapped(label, click_at(*at), known)
        at_map = int(xwininfo(wid)["Height"])
        content = app.run_in_page(
            label, "return Math.ceil(document.getElementById('content').getBoundingClientRect().height)")
        fitted = at_map == max(content + added, least)
        return took, fitted
    finally:
        app.stop()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    os.environ["MIRVANE_BINARY"] = args.binary
    print(f"click on the dock's button to the window on screen (median of {args.runs}; "
          f"target < {TARGET_S * 1000:.0f} ms):")
    for label, index, added, least in WINDOWS:
        runs = [once(label, index, added, least) for _ in range(args.runs)]
        times = [t for t, _ in runs]
        med = statistics.median(times)
        unfitted = sum(1 for _, fitted in runs if not fitted)
        verdict = "met" if med < TARGET_S and not unfitted else "MISSED"
        print(f"  {label:<8} {med * 1000:6.0f} ms  ({', '.join(f'{t * 1000:.0f}' for t in times)})"
              f"{f', {unfitted} shown before their fit' if unfitted else ''}: {verdict}")


if __name__ == "__main__":
    main()
