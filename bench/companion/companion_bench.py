#!/usr/bin/env python3
"""The companion's own web process while its character plays, on the real program.

The dock holds a clock alone; the companion is switched on as the Companion tab does (the
stored flag, then "config-updated"), and its web process is the one that appears then. Its
resident memory (smaps_rollup) is read every 30 s while the character plays by itself: the base
animation, now and then another one and back. The first two minutes are warm-up (the engine's
media player and caches start); from then to the end the process must grow by less than
GROWTH_TARGET_MIB. A media element whose player outlives it keeps about 4 MiB at each switch,
and a switch comes every 23 to 38 s, so three minutes of such a leak add some 20 MiB.

Characters: "built-in" (its three clips, one video after another) and "imported": a GIF as the
base with another GIF, a WebM and a PNG (picture to picture, picture to video and back).

    companion_bench.py --binary PROGRAM [--seconds 360] [--characters built-in imported]
"""

import argparse
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "harness"))

from mirvane_e2e import Mirvane, WebDriverError, children, poll, write_png  # noqa: E402

WARM_S = 120
EVERY_S = 30
GROWTH_TARGET_MIB = 6.0

SETTINGS = {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False,
            "configured": True, "checkUpdates": False, "opacity": 0.85, "size": 1,
            "buttons": [{"id": 1, "type": "system", "action": "clock", "label": "Clock",
                         "emoji": "🕐"}]}

# The media element the companion shows (pictures shown before stay on the page, hidden).
_VISIBLE = """const visible = () => [...document.querySelectorAll('.companion-media')]
  .find((el) => el.style.display !== 'none');"""

# Counts the media the companion shows: another element, or another address in the same one.
_WATCH = _VISIBLE + """
if (window.__benchShown) return window.__benchShown.n;
const seen = {n: 0, last: null, ids: new WeakMap(), next: 0};
window.__benchShown = seen;
const look = () => {
  const el = visible();
  if (!el) return;
  if (!seen.ids.has(el)) seen.ids.set(el, ++seen.next);
  const now = seen.ids.get(el) + ' ' + el.getAttribute('src');
  if (now !== seen.last) { seen.n++; seen.last = now; }
};
new MutationObserver(look).observe(document.body, {subtree: true, childList: true, attributes: true});
look();
return seen.n;
"""

_SHOWING = _VISIBLE + """
const el = visible();
if (!el) return null;
if (el.tagName === 'IMG') return el.complete && el.naturalWidth > 0 ? 'picture' : null;
return el.currentTime > 0.3 && !el.paused ? 'video' : null;"""


def web_processes(program):
    out = set()
    for pid in children(program):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip() == "WebKitWebProces":
                    out.add(pid)
        except OSError:
            pass
    return out


def resident(pid):
    """Rss and Pss of one process in KiB; None once it has gone."""
    got = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                k, _, rest = line.partition(":")
                if k in ("Rss", "Pss"):
                    got[k] = int(rest.split()[0])
    except OSError:
        return None
    return got


def imported(folder):
    """The imported characters' files in the companion's custom folder, made from the built-in
    clips: two GIFs (the base and another), a WebM and a PNG."""
    custom = os.path.join(folder, "companion", "custom")
    os.makedirs(custom)
    clips = os.path.join(ROOT, "resources", "companion")
    for clip, name in (("action_hop.webm", "hop.gif"), ("action_look.webm", "look.gif")):
        subprocess.run(["ffmpeg", "-v", "error", "-c:v", "libvpx-vp9",
                        "-i", os.path.join(clips, clip), os.path.join(custom, name)], check=True)
    with open(os.path.join(clips, "idle_breathe.webm"), "rb") as src, \
            open(os.path.join(custom, "breathe.webm"), "wb") as dst:
        dst.write(src.read())
    write_png(os.path.join(custom, "still.png"), 240, 240, (90, 160, 200))
    return ["hop.gif", "look.gif", "breathe.webm", "still.png"]


def play(characters, seconds):
    app = Mirvane()
    folder = os.path.join(app.home, "data", "com.mirvane.app")
    os.makedirs(folder)
    names = imported(folder) if characters == "imported" else ["__default__"]
    path = os.path.join(folder, "config.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(SETTINGS, f)
    app.start()
    try:
        app.wait_for_window("main")
        program = app.program_pids()[0]
        shared = web_processes(program)
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(dict(doc, companionVisible=True, companionCharacters=names), f)
        app.emit("main", "config-updated", None)
        app.wait_for_window("companion")
        own = poll(lambda: (lambda new: new.pop() if len(new) == 1 else None)(
            web_processes(program) - shared), 30, what="the companion's own web process")
        poll(lambda: app.run("companion", _SHOWING), 30, what="the companion showing its character")
        app.run("companion", _WATCH)
        t0 = time.monotonic()
        rows = []
        while True:
            t = time.monotonic() - t0
            mem = resident(own)
            if mem is None:
                raise RuntimeError(f"the companion's web process {own} ended after {t:.0f} s")
            try:
                shown = app.run("companion", _WATCH)
            except (OSError, WebDriverError) as e:
                # The engine's media player can hang its web process for good; what was measured
                # until then still counts.
                print(f"  {t:5.0f} s  the companion's page stopped answering ({e})", flush=True)
                return rows, t
            rows.append((t, mem["Rss"], mem["Pss"], shown))
            print(f"  {t:5.0f} s  resident {mem['Rss'] / 1024:6.1f} MiB  PSS "
                  f"{mem['Pss'] / 1024:6.1f} MiB  media shown {shown}", flush=True)
            if t >= seconds - 1:
                break
            time.sleep(max(0.0, t0 + (len(rows)) * EVERY_S - time.monotonic()))
    finally:
        app.stop()
    return rows, None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--seconds", type=float, default=360)
    ap.add_argument("--characters", nargs="+", default=["built-in", "imported"],
                    choices=["built-in", "imported"])
    args = ap.parse_args()
    if args.seconds < 300:
        ap.error("--seconds: at least 300 (the check starts after two minutes of warm-up)")
    os.environ["MIRVANE_BINARY"] = args.binary
    failed = []
    for characters in args.characters:
        print(f"companion, {characters} character, {args.seconds:.0f} s:", flush=True)
        rows, hung = play(characters, args.seconds)
        if hung is not None:
            failed.append(f"{characters} (its page stopped answering after {hung:.0f} s)")
        if not rows or rows[-1][0] < WARM_S + EVERY_S:
            continue
        warm = min(rows, key=lambda r: abs(r[0] - WARM_S))
        last = rows[-1]
        grown = (last[1] - warm[1]) / 1024
        switches = last[3] - warm[3]
        minutes = (last[0] - warm[0]) / 60
        per = f", {grown * 1024 / switches:+.0f} KiB a switch" if switches else ""
        print(f"companion's web process, {characters}: {warm[1] / 1024:.1f} MiB at {warm[0]:.0f} s, "
              f"{last[1] / 1024:.1f} MiB at {last[0]:.0f} s: {grown:+.1f} MiB "
              f"({grown / minutes:+.1f} MiB a minute; {switches} switches{per})   "
              f"target < {GROWTH_TARGET_MIB:.0f} MiB after the first {WARM_S} s")
        if grown >= GROWTH_TARGET_MIB:
            failed.append(characters)
    print("companion: " + ("targets met" if not failed else "MISSED: " + ", ".join(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
