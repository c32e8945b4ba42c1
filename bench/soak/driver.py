#!/usr/bin/env python3
"""The soak's driver: starts the real program through WebKitWebDriver (tests/harness/mirvane_e2e.py)
and, until the time is up, keeps opening and closing side windows the way the front end does,
sending commands through every area from them and from `main`, and events between windows.

A round runs three scripts through the engine's automation, one in the side window and two in
`main`, each of them waiting in the page for what it needs, and nothing is polled through it:
every such script keeps some KiB in the web process until a full collection, which the engine
makes seldom (2,500 trivial ones in `main` grew the shared web process by 20 MiB), and a driver
that polled pages and asked every window for its label ran more of them the slower the machine.

Every command goes through the page's bridge and is timed in the page; a reply that has not come
after 10 s counts as missing, one after more than 1 s as late. Every saved document is read back
at once and, at the end, from its file. Keys go to a stand-in application window
(tests/desktop-tools/observer.cpp), which records what reaches it; the media card's query finds
a test MPRIS player (tests/desktop-mpris/test_player.cpp) playing.

Usage: driver.py SECONDS OUT_DIR   (needs an X session and its bus; MIRVANE_BINARY,
MIRVANE_OBSERVER and MIRVANE_TEST_PLAYER)
Writes OUT_DIR/pid (the program's pid, once `main` is up), OUT_DIR/done (when the rounds end)
and OUT_DIR/driver.json (the tallies).
"""

import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "harness"))
from mirvane_e2e import Mirvane, poll, write_png  # noqa: E402

LATE_MS = 1000
MISSING_MS = 10000

# One command through the page's bridge, timed in the page: {ms, ok} / {ms, err}, or
# {missing: true} when no reply came within `missingMs`. Every script below that sends commands
# begins with it.
_CALL = """
const call = async (cmd, args, missingMs) => {
  const t0 = performance.now();
  let timer;
  const deadline = new Promise((resolve) => {
    timer = setTimeout(() => resolve({missing: true}), missingMs);
  });
  const reply = window.__MIRVANE__.invoke(cmd, args).then(
    (v) => ({ok: v === undefined ? null : v}),
    (e) => ({err: typeof e === "string" ? e : String(e && e.message || e)}));
  const r = await Promise.race([reply, deadline]);
  clearTimeout(timer);
  if (!r.missing) r.ms = performance.now() - t0;
  return r;
};
"""

# Runs [command, args] pairs one after the other in the page, each as _CALL does.
_CALLS = _CALL + """
const [calls, missingMs, done] = arguments;
(async () => {
  const results = [];
  for (const [cmd, args] of calls) results.push(await call(cmd, args, missingMs));
  done(results);
})();
"""

EVENT_MS = 5000

# A side window's whole part of a round, in one script, the one that runs in its page: waits for
# its view, listens for "soak-ping" and sends one to itself (addressed to its label), broadcasts
# "soak-pong", then runs [command, args] pairs one after the other as _CALLS does. Answers
# {ping: whether the ping came within 5 s, results}.
_SIDE = _CALL + """
const [label, n, calls, missingMs, done] = arguments;
const wait = (ms) => new Promise((r) => setTimeout(r, ms));
(async () => {
  const root = () => document.getElementById("root");
  while (!window.__MIRVANE__ || !root() || !root().firstChild) await wait(20);
  const b = window.__MIRVANE__;
  let ping = false;
  await b.listen("soak-ping", (e) => { if (e.payload && e.payload.n === n) ping = true; });
  await b.emitTo(label, "soak-ping", {n});
  for (let i = 0; i < 250 && !ping; i++) await wait(20);
  await b.emit("soak-pong", {from: label, n});
  const results = [];
  for (const [cmd, args] of calls) results.push(await call(cmd, args, missingMs));
  done({ping, results});
})();
"""

# `main`'s part of a round, in one script that runs in its page: steps one after the other, each
# ["call", command, args] (answering as _CALLS does), ["expect", event] (as _EXPECT: {got}) or
# ["gone", label] ({got}: whether the window left the program's list within the time given,
# asked every 50 ms through the bridge). Scripts that the engine's automation runs are not
# free: each keeps some KiB in the web process until a full collection, which the engine makes
# seldom, so the driver runs two in `main` a round and polls nothing through it.
_STEPS = _CALL + """
const [steps, missingMs, eventMs, done] = arguments;
const box = window.__e2eEvents || {};
const wait = (ms) => new Promise((r) => setTimeout(r, ms));
(async () => {
  const results = [];
  for (const [kind, what, args] of steps) {
    const t0 = performance.now();
    if (kind === "call") {
      results.push(await call(what, args, missingMs));
    } else if (kind === "expect") {
      while (!(box[what] || []).length && performance.now() - t0 < eventMs) await wait(20);
      results.push({got: (box[what] || []).length > 0});
      box[what] = [];
    } else {
      let got = false;
      while (!got && performance.now() - t0 < missingMs) {
        const r = await call("plugin:window|get_all_windows", {}, missingMs);
        got = Array.isArray(r.ok) && !r.ok.includes(what);
        if (!got) await wait(50);
      }
      results.push({got});
    }
  }
  done(results);
})();
"""

# Front-end window records of the side windows (logical sizes; hidden ones are shown by the
# driver, as their views do once ready).
_BASE = {"decorations": False, "transparent": True, "alwaysOnTop": True, "skipTaskbar": True,
         "focus": False}
KINDS = {
    "configurator": dict(title="⚙️ Mirvane Configurator", width=800, height=480, resizable=False,
                         visible=False),
    "notepad": dict(title="Notes", width=420, height=576, minWidth=320, minHeight=416,
                    visible=False),
    "cajon": dict(title="🗂️ Cajón de Accesos", width=500, height=228, resizable=False,
                  dragDropEnabled=True, visible=False),
    "palette": dict(title="Palette", width=544, height=504, resizable=False, maximizable=False,
                    minWidth=480, minHeight=400, visible=False),
    "recolector": dict(title="🎯 Recolector", width=268, height=237, resizable=False,
                       maximizable=False, visible=False),
    "orlet": dict(title="📌 Orlet", width=252, height=120, resizable=False, maximizable=False,
                  visible=False),
    "companion": dict(title="Pebbo", width=300, height=300, minWidth=100, minHeight=100,
                      maxWidth=480, maxHeight=480, maximizable=False, focusable=False),
    "stikka": dict(title="📌 Stikka", width=300, height=400, resizable=False, shadow=False),
}


# The side windows whose visibility the main window keeps in line with the settings.
RECONCILED = {"companion": "companionVisible", "notepad": "notepadVisible",
              "palette": "paletteVisible", "recolector": "recolectorVisible",
              "orlet": "orletVisible"}
NOTES = 20


class Tally:
    def __init__(self):
        self.calls = 0
        self.late = []      # (command, ms)
        self.missing = []   # command
        self.errors = []    # (command, text) for replies that should have been values
        self.slowest = 0.0
        self.events_sent = 0
        self.events_lost = []
        self.docs_checked = 0
        self.docs_bad = []
        self.answers_checked = 0
        self.answers_wrong = []  # replies that are not what the desktop holds
        self.windows = 0
        self.window_times = []  # when each was open, seconds since the epoch

    def take(self, calls, results, expect_ok=True):
        for (cmd, _), r in zip(calls, results):
            self.calls += 1
            if r.get("missing"):
                self.missing.append(cmd)
                continue
            self.slowest = max(self.slowest, r["ms"])
            if r["ms"] > LATE_MS:
                self.late.append((cmd, round(r["ms"])))
            if expect_ok and "err" in r:
                self.errors.append((cmd, r["err"]))
        return results


class Soak:
    def __init__(self, seconds, out_dir):
        self.seconds = seconds
        self.out = out_dir
        self.t = Tally()
        # A side window's script runs all its part of a round, which takes a while on a busy
        # machine.
        self.app = Mirvane(timeout=60)
        self.n = 0
        self.keys_sent = 0
        self.saved = {}

    # ---- bridge calls ----------------------------------------------------------------------
    def calls(self, label, calls, expect_ok=True):
        results = self.app.run_async(label, _CALLS, calls, MISSING_MS)
        return self.t.take(calls, results, expect_ok)

    def call(self, label, cmd, args=None, expect_ok=True):
        return self.calls(label, [[cmd, args or {}]], expect_ok)[0]

    def steps(self, steps, expect_ok=True):
        """Runs _STEPS in `main`: tallies the calls and the events, and answers the results, an
        expected event as {got}."""
        results = self.app.run_async("main", _STEPS, steps, MISSING_MS, EVENT_MS)
        for (kind, what, args), r in zip(steps, results):
            if kind == "call":
                self.t.take([[what, args]], [r], expect_ok)
            elif kind == "expect":
                self.t.events_sent += 1
                if not r["got"]:
                    self.t.events_lost.append(f"{what} to main in round {self.n}")
        return results

    def notes(self):
        n = self.n
        return {"notes": [{"id": f"n{i}", "title": f"nota {n}-{i}", "text": "línea\n" * 40,
                           "pinned": i == 0} for i in range(NOTES)], "round": n}

    # ---- set-up ----------------------------------------------------------------------------
    def start(self):
        self.app.start()
        self.app.wait_for_window("main")
        program = self.app.program_pids()
        assert len(program) == 1, program
        with open(os.path.join(self.out, "pid"), "w") as f:
            f.write(f"{program[0]}\n")
        # The stand-in application, made active after the program started so the program's
        # foreground tracker has seen it.
        self.observer_log = os.path.join(self.out, "observer.log")
        self.player = subprocess.Popen(
            [os.environ["MIRVANE_TEST_PLAYER"], "--name", f"soak{os.getpid()}", "--status",
             "Playing", "--title", "soak title", "--artist", "soak artist"],
            stdout=subprocess.PIPE, text=True)
        if self.player.stdout.readline().strip() != "ready":
            raise RuntimeError("the test player did not start")
        self.observer = subprocess.Popen(
            [os.environ["MIRVANE_OBSERVER"], "--focus", "--title", "soak stand-in",
             "--out", self.observer_log], stdin=subprocess.PIPE)
        poll(lambda: os.path.exists(self.observer_log) and
             "ready" in open(self.observer_log).read(), what="the stand-in window")
        files = os.path.join(self.app.home, "files")
        os.makedirs(os.path.join(files, "a folder"))
        self.picture = os.path.join(files, "picture.png")
        write_png(self.picture, 320, 200, (40, 120, 200))
        self.text = os.path.join(files, "notes.txt")
        with open(self.text, "w") as f:
            f.write("soak\n")
        self.folder = os.path.join(files, "a folder")
        self.app.listen("main", "soak-pong")
        self.app.listen("main", "palettes-updated")
        self.app.listen("main", "lupa-state")
        self.call("main", "init_volume")
        self.call("main", "save_notes", {"data": self.notes()})

    def stop(self):
        if getattr(self, "player", None):
            self.player.kill()
            self.player.wait()
        if getattr(self, "observer", None):
            self.observer.stdin.close()
            try:
                self.observer.wait(10)
            except subprocess.TimeoutExpired:
                self.observer.kill()
        self.app.stop()

    # ---- one round -------------------------------------------------------------------------
    def config(self, open_kind):
        """This round's settings. The side windows that the main window keeps in line with the
        settings are marked visible while the round has them open, so its reconciliation on a
        "config-updated" (which the side windows' own views emit) leaves them alone."""
        n = self.n
        config = {"version": 4, "theme": "dark" if n % 2 else "light",
                  "language": ("es", "en", "ja")[n % 3], "lastVolume": n % 101,
                  "buttons": [{"id": i, "type": "keyboard", "action": "ctrl+z",
                               "label": f"botón {n}-{i}", "emoji": "↩️", "color": "#223344",
                               "innerText": "", "isSlider": False, "isPlayer": False}
                              for i in range(12)]}
        for kind, key in RECONCILED.items():
            config[key] = kind == open_kind
        return config

    def window(self, kind):
        label = f"stikka-{self.n:x}" if kind == "stikka" else kind
        # A pinned note shows a note of the saved document (one it cannot find closes itself).
        query = f"stikka&note=n{self.n % NOTES}" if kind == "stikka" else kind
        record = dict(_BASE, **KINDS[kind], label=label, url=f"index.html?window={query}")
        steps = [["call", "save_config", {"config": self.config(kind)}]] if kind in RECONCILED \
            else []
        steps.append(["call", "plugin:webview|create_webview_window", {"options": record}])
        create = len(steps) - 1
        if record.get("visible") is False:
            steps.append(["call", "plugin:window|show", {"label": label}])
        known = self.app.handles()
        if "ok" not in self.steps(steps)[create]:
            return None
        self.app.adopt(label, known)
        self.t.windows += 1
        self.t.window_times.append(time.time())
        return label

    def side(self, label, kind):
        """The side window's part of the round, in the one script that runs in its page: an event
        addressed to it, one from it to every window, its documents written and read back, and
        commands through the other areas. No other script runs in it: `wait_for_window` would ask
        every window's page for its label, again and again."""
        n = self.n
        config = self.config(kind)
        notes = self.notes()
        palettes = {"palettes": [{"name": f"paleta {n}-{i}",
                                  "colors": [f"#{(n * 7 + i * 13 + c) % 0xFFFFFF:06X}"
                                             for c in range(24)]} for i in range(6)],
                    "round": n}
        px = (48, 64, 96, 128)[n % 4]
        documents = [
            ["save_config", {"config": config}], ["load_config", {}],
            ["save_notes", {"data": notes}], ["load_notes", {}],
            ["save_palettes", {"data": palettes}], ["load_palettes", {}],
        ]
        others = [
            ["get_preview", {"path": self.picture, "px": px}],
            ["get_preview", {"path": self.text, "px": px}],
            ["get_preview", {"path": self.folder, "px": px}],
            ["get_preview", {"path": self.picture + ".missing", "px": px}],
            ["path_is_dir", {"path": self.folder}],
            ["copy_files_to_clipboard", {"paths": [self.picture, self.text]}],
            ["clipboard_file_paths", {}],
            ["copy_text_to_clipboard", {"text": f"soak {n}"}],
            ["get_companion_assets", {}],
        ]
        got = self.app.run_async(label, _SIDE, label, n, documents + others, MISSING_MS)
        self.t.events_sent += 1
        if not got["ping"]:
            self.t.events_lost.append(f"soak-ping to {label} in round {n}")
        got = self.t.take(documents, got["results"][:len(documents)]) + \
            self.t.take(others, got["results"][len(documents):], expect_ok=False)
        loaded = got[1].get("ok") or {}
        same_config = all(loaded.get(k) == v for k, v in config.items() if k != "buttons") and \
            [b.get("label") for b in loaded.get("buttons", [])] == \
            [b["label"] for b in config["buttons"]]
        for name, ok in (("config", same_config), ("notes", got[3].get("ok") == notes),
                         ("palettes", got[5].get("ok") == palettes)):
            self.t.docs_checked += 1
            if not ok:
                self.t.docs_bad.append(f"{name} in round {n}")
        self.saved = {"config": config, "notes": notes, "palettes": palettes}

    def dock(self, label):
        """The dock's part of the round, in the one script that runs in its page: the side
        window's broadcast and the palettes it saved heard, the media card's and the volume's
        answers checked against the desktop, a key to the stand-in, the magnifier started and
        stopped, and the side window closed and gone."""
        n = self.n
        level = 20 + n % 60
        got = self.steps([
            ["expect", "soak-pong", None], ["expect", "palettes-updated", None],
            ["call", "get_media_info", {}], ["call", "set_volume", {"level": level}],
            ["call", "get_volume", {}],
            # Keys to the stand-in, from the dock as its buttons do.
            ["call", "do_simulate_keys", {"keys": ["k"], "windowLabel": "main"}],
            # The magnifier over the screen for `main`, started and stopped again.
            ["call", "lupa_start", {"x": 0, "y": 0, "w": 10, "h": 10, "once": False,
                                    "target": "main"}],
            ["expect", "lupa-state", None], ["call", "lupa_stop", {}],
            ["call", "plugin:window|close", {"label": label}], ["gone", label, None],
        ])
        media, volume, keys, gone = got[2], got[4], got[5], got[10]
        self.t.answers_checked += 2
        if (media.get("ok") or {}).get("title") != "soak title" or \
                (media.get("ok") or {}).get("artist") != "soak artist":
            self.t.answers_wrong.append(f"get_media_info in round {n}: {media}")
        if not isinstance(volume.get("ok"), int) or abs(volume["ok"] - level) > 1:
            self.t.answers_wrong.append(f"get_volume after set_volume {level}: {volume}")
        if keys.get("ok") == "ok":
            self.keys_sent += 1
        if not gone["got"]:
            raise TimeoutError(f"{label} not closed within {MISSING_MS / 1000:.0f}s")
        self.app.forget(label)

    # ---- the whole run ---------------------------------------------------------------------
    def run(self):
        kinds = list(KINDS)
        end = time.monotonic() + self.seconds
        while time.monotonic() < end:
            kind = kinds[self.n % len(kinds)]
            label = self.window(kind)
            if label:
                self.side(label, kind)
                self.dock(label)
            self.n += 1
        # The sampler stops here: what follows (the final checks, the shutdown) is no soak.
        open(os.path.join(self.out, "done"), "w").close()
        self.finish()

    def finish(self):
        # The last documents, through the commands and from their files.
        data = os.path.join(self.app.home, "data", "com.mirvane.app")
        got = self.calls("main", [["load_notes", {}], ["load_palettes", {}]])
        checks = [("notes (command)", got[0].get("ok") == self.saved.get("notes")),
                  ("palettes (command)", got[1].get("ok") == self.saved.get("palettes"))]
        for name in ("config", "notes", "palettes"):
            try:
                with open(os.path.join(data, name + ".json"), encoding="utf-8") as f:
                    doc = json.load(f)
            except (OSError, ValueError) as e:
                checks.append((f"{name}.json ({e})", False))
                continue
            want = self.saved.get(name)
            if name == "config":
                ok = all(doc.get(k) == v for k, v in want.items() if k != "buttons")
            else:
                ok = doc == want
            checks.append((f"{name}.json", ok))
        for name, ok in checks:
            self.t.docs_checked += 1
            if not ok:
                self.t.docs_bad.append(name + " at the end")
        deadline = time.monotonic() + 5  # the last key may still be on its way
        while self.count_keys() < self.keys_sent and time.monotonic() < deadline:
            time.sleep(0.05)
        keys = self.count_keys()

        result = {
            "rounds": self.n, "windows": self.t.windows, "calls": self.t.calls,
            "late": self.t.late, "missing": self.t.missing, "errors": self.t.errors[:20],
            "error_count": len(self.t.errors), "slowest_ms": round(self.t.slowest, 1),
            "events_sent": self.t.events_sent, "events_lost": self.t.events_lost,
            "docs_checked": self.t.docs_checked, "docs_bad": self.t.docs_bad,
            "answers_checked": self.t.answers_checked, "answers_wrong": self.t.answers_wrong,
            "keys_sent": self.keys_sent, "keys_received": keys,
            "window_times": self.t.window_times,
        }
        with open(os.path.join(self.out, "driver.json"), "w") as f:
            json.dump(result, f)

    def count_keys(self):
        with open(self.observer_log) as f:
            return sum(1 for line in f if line.startswith("key press k "))


def main():
    seconds, out_dir = float(sys.argv[1]), sys.argv[2]
    soak = Soak(seconds, out_dir)
    try:
        soak.start()
        soak.run()
    finally:
        soak.stop()


if __name__ == "__main__":
    main()
