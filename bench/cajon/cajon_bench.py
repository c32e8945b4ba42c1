#!/usr/bin/env python3
"""The drawer's figures against their targets, in the real program.

1. Handshake to the first save round trip: a probe page stands in for the drawer page in a copy
   of the program (its resource folder holds the probe). Times, from the page's own marks: the
   page's script start to its document ("mirvane-load"), and from there, through an immediate
   "mirvane-save", to the write's "config-updated" coming back (the host's next theme message).
2. First render with 200 entries and thumbnails: the real drawer page on settings with 200
   pictures in one folder. Times from the page's script start to its first render of the
   document ('cajon-rendered') and to every thumbnail it asked for being shown
   ('cajon-thumbnails'); the first opening makes the thumbnails (cold), the others find them
   in the cache (warm).

Each opening creates the drawer window from `main` with the front end's own record and closes
it again; the first opening of part 1 is not counted (it pays for cold caches).

    cajon_bench.py --binary PROGRAM [--runs N]
"""

import argparse
import os
import shutil
import statistics
import struct
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "harness"))

from mirvane_e2e import Mirvane, poll, write_settings  # noqa: E402
from window_records import record  # noqa: E402

HANDSHAKE_TARGET_MS = 100
RENDER_TARGET_MS = 300

_MARKS = """
const out = {};
for (const name of arguments[0]) {
  const e = performance.getEntriesByName(name);
  if (!e.length) return null;
  out[name] = e[0].startTime;
}
return out;
"""


def settings(**changes):
    doc = {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False, "configured": True,
           "opacity": 0.85, "size": 1, "showNames": True, "checkUpdates": False, "buttons": [],
           "shortcutFolders": [{"id": "f1", "name": "Refs", "color": "#a855f7"}],
           "shortcuts": [], "cajonView": "rows", "cajonFabCorner": "br", "cajonLastFolder": "f1"}
    doc.update(changes)
    return doc


def png(path, seed):
    w, h = 96, 64
    raw = b"".join(b"\x00" + b"".join(bytes(((x * 3 + seed) % 256, (y * 4) % 256, (seed * 7) % 256))
                                      for x in range(w)) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def open_drawer(app):
    rec = record("cajon")
    rec.update(x=100, y=200)
    rec.pop("center", None)
    app.create_window("main", rec)


def close_drawer(app):
    app.invoke("main", "plugin:window|close", {"label": "cajon"})
    poll(lambda: "cajon" not in app.invoke("main", "plugin:window|get_all_windows")["ok"], what="closed")
    app._handles.pop("cajon", None)


def marks(app, names, timeout=30):
    return poll(lambda: app.run_in_page("cajon", _MARKS, names), timeout, what=f"marks {names}")


def handshake(binary, runs):
    prog = tempfile.mkdtemp(prefix="mirvane-bench-cajon-")
    try:
        shutil.copy2(binary, os.path.join(prog, "mirvane"))
        # The program loads its module from beside itself.
        shutil.copy2(os.path.join(os.path.dirname(binary), "libmirvane-app.so"), prog)
        os.makedirs(os.path.join(prog, "resources", "cajon"))
        shutil.copy(os.path.join(HERE, "probe.html"), os.path.join(prog, "resources", "cajon", "index.html"))
        app = Mirvane(binary=os.path.join(prog, "mirvane"))
        write_settings(app, settings())
        app.start()
        try:
            app.wait_for_window("main")
            loads, trips = [], []
            for i in range(runs + 1):
                open_drawer(app)
                m = marks(app, ["probe-script", "probe-load", "probe-saved"])
                close_drawer(app)
                if i == 0:
                    continue
                loads.append(m["probe-load"] - m["probe-script"])
                trips.append(m["probe-saved"] - m["probe-load"])
        finally:
            app.stop()
    finally:
        shutil.rmtree(prog, ignore_errors=True)
    total = [a + b for a, b in zip(loads, trips)]
    print(f"  page script to its document:      median {statistics.median(loads):6.1f} ms  (max {max(loads):.1f})")
    print(f"  document to the save come back:   median {statistics.median(trips):6.1f} ms  (max {max(trips):.1f})")
    print(f"  handshake to first save round trip: median {statistics.median(total):.1f} ms"
          f"  (max {max(total):.1f}, {runs} runs)   target < {HANDSHAKE_TARGET_MS} ms")


def first_render(binary, runs):
    files = tempfile.mkdtemp(prefix="mirvane-bench-cajon-files-")
    try:
        shortcuts = []
        for i in range(200):
            path = os.path.join(files, f"picture-{i:03d}.png")
            png(path, i)
            shortcuts.append({"id": f"s{i}", "folderId": "f1", "targetPath": path, "name": os.path.basename(path),
                              "kind": "image", "subLabel": os.path.basename(files), "promoted": False})
        app = Mirvane(binary=binary)
        write_settings(app, settings(shortcuts=shortcuts))
        app.start()
        try:
            app.wait_for_window("main")
            rendered, shown = [], []
            for _ in range(runs + 1):
                open_drawer(app)
                m = marks(app, ["cajon-script", "cajon-rendered", "cajon-thumbnails"])
                count = app.run_in_page("cajon", "return [document.querySelectorAll('.entry').length,"
                                                 " document.querySelectorAll('.thumb img').length]")
                close_drawer(app)
                rendered.append(m["cajon-rendered"] - m["cajon-script"])
                shown.append(m["cajon-thumbnails"] - m["cajon-script"])
        finally:
            app.stop()
    finally:
        shutil.rmtree(files, ignore_errors=True)
    print(f"  {count[0]} entries, {count[1]} thumbnails in view when the last one came")
    print(f"  page script to entries drawn:     cold {rendered[0]:6.1f} ms, warm median {statistics.median(rendered[1:]):6.1f} ms")
    print(f"  page script to thumbnails shown:  cold {shown[0]:6.1f} ms, warm median {statistics.median(shown[1:]):6.1f} ms"
          f"  ({runs} warm runs)   target < {RENDER_TARGET_MS} ms")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--binary", required=True)
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    print("drawer handshake and first save (probe page):")
    handshake(args.binary, args.runs)
    print("drawer first render, 200 entries with thumbnails (real page):")
    first_render(args.binary, args.runs)


if __name__ == "__main__":
    main()
