#!/usr/bin/env python3
"""The soak's driver: starts the real program through WebKitWebDriver (tests/harness/mirvane_e2e.py)
and, until the time is up, keeps opening and closing side windows the way the front end does,
sending commands through every area from them and from `main`, and events between windows.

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

# Runs [command, args] pairs one after the other in the page; each result is
# {ms, ok} / {ms, err} / {missing: true}.
_CALLS = """
const [calls, missingMs, done] = arguments;
const results = [];
(async () => {
  for (const [cmd, args] of calls) {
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
    results.push(r);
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
        self.app = Mirvane()
        self.n = 0
        self.keys_sent = 0
        self.saved = {}

    # ---- bridge calls ----------------------------------------------------------------------
    def calls(self, label, calls, expect_ok=True):
        results = self.app.run_async(label, _CALLS, calls, MISSING_MS)
        return self.t.take(calls, results, expect_ok)

    def call(self, label, cmd, args=None, expect_ok=True):
        return self.calls(label, [[cmd, args or {}]], expect_ok)[0]

    def expect(self, label, event, what):
        """Waits for one `event` in `label` since the last call for it there; a lost one is
        tallied. The page's list is emptied each time, so `main`'s page does not grow with the
        run (its listeners keep every payload they collect)."""
        self.t.events_sent += 1
        try:
            self.app.wait_events(label, event, 1, timeout=5)
        except TimeoutError:
            self.t.events_lost.append(f"{what} in round {self.n}")
        self.app.run(label, "window.__e2eEvents[arguments[0]] = []; return true", event)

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
        if kind in RECONCILED:
            self.call("main", "save_config", {"config": self.config(kind)})
        record = dict(_BASE, **KINDS[kind], label=label, url=f"index.html?window={query}")
        r = self.call("main", "plugin:webview|create_webview_window", {"options": record})
        if "ok" not in r:
            return None
        if record.get("visible") is False:
            self.call("main", "plugin:window|show", {"label": label})
        self.app.wait_for_window(label)
        self.t.windows += 1
        return label

    def close(self, label):
        self.call("main", "plugin:window|close", {"label": label})
        poll(lambda: label not in self.call("main", "plugin:window|get_all_windows")["ok"],
             what=f"{label} closed")

    def events(self, label):
        """One event each way between `main` and the side window, addressed and broadcast."""
        self.app.listen(label, "soak-ping")
        self.calls("main", [["plugin:event|emit_to",
                             {"target": label, "event": "soak-ping", "payload": {"n": self.n}}]])
        self.expect(label, "soak-ping", f"soak-ping to {label}")
        self.calls(label, [["plugin:event|emit",
                            {"event": "soak-pong", "payload": {"from": label, "n": self.n}}]])
        self.expect("main", "soak-pong", f"soak-pong from {label}")

    def documents(self, label, kind):
        n = self.n
        config = self.config(kind)
        notes = self.notes()
        palettes = {"palettes": [{"name": f"paleta {n}-{i}",
                                  "colors": [f"#{(n * 7 + i * 13 + c) % 0xFFFFFF:06X}"
                                             for c in range(24)]} for i in range(6)],
                    "round": n}
        got = self.calls(label, [
            ["save_config", {"config": config}], ["load_config", {}],
            ["save_notes", {"data": notes}], ["load_notes", {}],
            ["save_palettes", {"data": palettes}], ["load_palettes", {}],
        ])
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
        self.expect("main", "palettes-updated", "palettes-updated to main")

    def desktop(self, label):
        n = self.n
        px = (48, 64, 96, 128)[n % 4]
        self.calls(label, [
            ["get_preview", {"path": self.picture, "px": px}],
            ["get_preview", {"path": self.text, "px": px}],
            ["get_preview", {"path": self.folder, "px": px}],
            ["get_preview", {"path": self.picture + ".missing", "px": px}],
            ["path_is_dir", {"path": self.folder}],
            ["copy_files_to_clipboard", {"paths": [self.picture, self.text]}],
            ["clipboard_file_paths", {}],
            ["copy_text_to_clipboard", {"text": f"soak {n}"}],
            ["get_companion_assets", {}],
        ], expect_ok=False)
        level = 20 + n % 60
        got = self.calls("main", [["get_media_info", {}], ["set_volume", {"level": level}],
                                  ["get_volume", {}]])
        self.t.answers_checked += 2
        media = got[0].get("ok") or {}
        if (media.get("title"), media.get("artist")) != ("soak title", "soak artist"):
            self.t.answers_wrong.append(f"get_media_info in round {n}: {got[0]}")
        if not isinstance(got[2].get("ok"), int) or abs(got[2]["ok"] - level) > 1:
            self.t.answers_wrong.append(f"get_volume after set_volume {level}: {got[2]}")
        # Keys to the stand-in, from the dock as its buttons do.
        r = self.call("main", "do_simulate_keys", {"keys": ["k"], "windowLabel": "main"})
        if r.get("ok") == "ok":
            self.keys_sent += 1
        # The magnifier over the screen for `main`, started and stopped again.
        self.calls("main", [["lupa_start", {"x": 0, "y": 0, "w": 10, "h": 10, "once": False,
                                            "target": "main"}]])
        self.expect("main", "lupa-state", "lupa-state to main")
        self.calls("main", [["lupa_stop", {}]])

    # ---- the whole run ---------------------------------------------------------------------
    def run(self):
        kinds = list(KINDS)
        end = time.monotonic() + self.seconds
        while time.monotonic() < end:
            kind = kinds[self.n % len(kinds)]
            label = self.window(kind)
            if label:
                self.events(label)
                self.documents(label, kind)
                self.desktop(label)
                self.close(label)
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
