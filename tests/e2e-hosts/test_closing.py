"""Windows closing, however they close, in the real program with real input: what a page holds
is written before its window goes (a note typed a moment before the dock's button puts the
window away or the window manager closes it, a file pasted into the drawer, the documents of
every window when the program quits, Ctrl+C in the terminal that started it too), and a window
the window manager closes (Alt+F4, wmctrl -c) is closed as its own close would close it: its flag
cleared and its place kept, so one click on the dock opens it again and nothing brings it back;
the dock so closed ends the program, however its page answers."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from mirvane_e2e import (
    Mirvane, WebDriverError, active_window, click_at, click_to_focus, client_list, clipboard_offer,
    poll, probe_install, process_running, process_tree, read_json, read_settings, real_click, settled_point,
    started_through, wait_caret, wait_mapped, web_processes, window_rect, write_json, xdotool,
)
from hostpages import PROBE_PAGES, send, type_text, wait_probe
from window_records import record

NOTES, PALETTE, DRAWER = 0, 1, 2


def settings(**changes):
    doc = {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False, "configured": True,
           "opacity": 0.85, "size": 1, "showNames": True, "checkUpdates": False, "position": {"x": 300, "y": 100},
           "buttons": [{"id": 1, "type": "system", "action": "notepad", "label": "Notes", "emoji": "📝"},
                       {"id": 2, "type": "system", "action": "palette", "label": "Palette", "emoji": "🎨"},
                       {"id": 3, "type": "system", "action": "cajon", "label": "Drawer", "emoji": "🗂️"}]}
    doc.update(changes)
    return doc


def alt_f4(window):
    """Alt+F4 on the window, focused first, as a user closes it."""
    xdotool("windowactivate", "--sync", int(window, 16))
    poll(lambda: active_window() == window, what="the window focused")
    xdotool("key", "alt+F4")


def wmctrl_close(window):
    """A script's close request (_NET_CLOSE_WINDOW), which the window manager turns into its own."""
    subprocess.run(["wmctrl", "-i", "-c", window], check=True, timeout=10)


def type_into_pinned_note(app, label, text):
    """Real keys at the end of the pinned note's text, typed after a real click into it; answers
    the note's text as the page shows it before them."""
    window = app.x_window(label)
    poll(lambda: app.run_in_page(label, "return document.documentElement.dataset.loaded === '1'"),
         what=f"the page of {label!r} loaded")
    before = app.run_in_page(label, "return document.querySelector('.stik-text').value")
    click_at(*settled_point(app, label, ".stik-text", in_page=True))
    poll(lambda: active_window() == window, what=f"{label!r} focused")
    wait_caret(app, label, ".stik-text", in_page=True)
    xdotool("key", "ctrl+End")
    type_text(text)
    return before


class FromTheDock(unittest.TestCase):
    """One program run per test, with the dock's Notes, Palette and Drawer buttons."""

    def setUp(self):
        self.app = Mirvane()
        write_json(self.app, "config.json", settings())
        self.app.start()
        self.app.wait_for_window("main")
        poll(lambda: self.app.run("main", "return document.querySelectorAll('.dock-btn').length") == 3,
             what="the dock's buttons")
        self.buttons = [settled_point(self.app, "main", ".dock-btn", index=i) for i in range(3)]

    def tearDown(self):
        self.app.stop()

    def open_from_dock(self, index, label):
        """One real click on the dock's button: answers the X id of `label` once it is on screen."""
        known = client_list()
        click_at(*self.buttons[index])
        return wait_mapped(label, 0, known)[1]

    def page_loaded(self, label):
        poll(lambda: self.app.run_in_page(label, "return document.documentElement.dataset.loaded === '1'"),
             what=f"the page of {label!r} loaded")

    def gone(self, label):
        poll(lambda: label not in self.app.labels(), what=f"{label!r} closed")
        self.app._handles.pop(label, None)

    def note(self, title):
        return next((n for n in (read_json(self.app, "notes.json") or {}).get("notes", [])
                     if n.get("title") == title), None)

    def test_a_a_note_typed_then_put_away_at_once_is_kept(self):
        app = self.app
        notes = self.open_from_dock(NOTES, "notepad")
        self.page_loaded("notepad")
        real_click(app, "notepad", ".add", in_page=True)
        title = settled_point(app, "notepad", ".title-field", in_page=True)
        body = settled_point(app, "notepad", ".body-field", in_page=True)
        # The keys reach the fields the clicks put the caret in, as they do for a user, once the
        # page has taken what came before them (see wait_caret: a click and the keys after it,
        # or keys and the click after them, can reach the page in either order). From the last
        # key on, no script runs in the page until the window is gone.
        click_at(*title)
        poll(lambda: active_window() == notes, what="the notes window focused")
        wait_caret(app, "notepad", ".title-field", in_page=True)
        type_text("Shopping")
        poll(lambda: app.run_in_page("notepad", "return document.querySelector('.title-field').value") == "Shopping",
             what="the title typed")
        click_at(*body)
        wait_caret(app, "notepad", ".body-field", in_page=True)
        type_text("milk eggs bread")
        click_at(*self.buttons[NOTES])
        self.gone("notepad")
        poll(lambda: (self.note("Shopping") or {}).get("body") == "milk eggs bread", what="the note written")
        self.assertFalse(read_settings(app)["notepadVisible"])

        # Typed on, and the window closed by a script at once: no click elsewhere, so nothing but
        # the close itself can write the words.
        notes = self.open_from_dock(NOTES, "notepad")
        self.page_loaded("notepad")
        real_click(app, "notepad", ".note", "Shopping", in_page=True)
        body = settled_point(app, "notepad", ".body-field", in_page=True)
        click_at(*body)
        poll(lambda: active_window() == notes, what="the notes window focused")
        wait_caret(app, "notepad", ".body-field", in_page=True)
        xdotool("key", "ctrl+End")
        type_text(" butter")
        wmctrl_close(notes)
        self.gone("notepad")
        poll(lambda: (self.note("Shopping") or {}).get("body") == "milk eggs bread butter",
             what="the words typed last written")
        self.assertFalse(read_settings(app)["notepadVisible"])

    def test_b_closed_by_the_window_manager_opens_again_at_one_click_and_nothing_brings_it_back(self):
        app = self.app
        for index, label, close in ((NOTES, "notepad", alt_f4), (PALETTE, "palette", wmctrl_close)):
            with self.subTest(label=label):
                window = self.open_from_dock(index, label)
                self.page_loaded(label)
                x, y, _, _ = poll(lambda: (lambda r: r if r[0] or r[1] else None)(window_rect(window)),
                                  what=f"{label!r} placed")
                close(window)
                self.gone(label)
                doc = poll(lambda: (lambda d: d if d and d[f"{label}Visible"] is False else None)(read_settings(app)),
                           what=f"{label!r} stored as closed")
                # Where it was, in logical pixels (scale 1 here).
                place = doc[f"{label}Position"]
                self.assertLessEqual(abs(place["x"] - x) + abs(place["y"] - y), 2, (place, x, y))
                self.open_from_dock(index, label)

        for label, close in (("notepad", wmctrl_close), ("palette", alt_f4)):
            self.page_loaded(label)
            close(app.x_window(label))
            self.gone(label)
        poll(lambda: (lambda d: d and not d["notepadVisible"] and not d["paletteVisible"])(read_settings(app)),
             what="both stored as closed")
        # A theme change reconciles every side window with its flag.
        self.assertEqual(app.change_settings("main", {"theme": "light"}), "ok")
        poll(lambda: app.run("main", "return document.documentElement.classList.contains('light')"),
             what="the dock in the light theme")
        with self.assertRaises(TimeoutError):
            poll(lambda: {"notepad", "palette"} & set(app.labels()), timeout=3, what="a window back")

    def test_c_a_file_pasted_into_the_drawer_then_put_away_from_the_dock_at_once_is_kept(self):
        app = self.app
        files = tempfile.mkdtemp(prefix="mirvane-closing-")
        self.addCleanup(shutil.rmtree, files, True)
        path = os.path.join(files, "sketch.kra")
        with open(path, "w") as f:
            f.write("kra")
        drawer = self.open_from_dock(DRAWER, "cajon")
        poll(lambda: app.run_in_page("cajon", "return !!document.querySelector('.tab.active')"),
             what="the drawer's page shown")
        data = "file://" + path + "\r\n"
        with clipboard_offer("text/uri-list", data):
            click_to_focus(app, "cajon", ".tabs", in_page=True)
            xdotool("key", "ctrl+v")
            poll(lambda: "sketch.kra" in app.run_in_page(
                "cajon", "return [...document.querySelectorAll('.entry .name')].map((e) => e.textContent)"),
                what="the pasted entry shown")
            click_at(*self.buttons[DRAWER])
            self.gone("cajon")
        poll(lambda: [s for s in read_settings(app).get("shortcuts", []) if s["targetPath"] == path],
             what="the pasted entry in config.json")


class EveryOtherWindow(unittest.TestCase):
    """The collector, the pinned palette and the companion (shown at the start by their flags),
    the settings window, the drawer and a pinned note, each closed by the window manager."""

    def setUp(self):
        self.app = Mirvane()
        write_json(self.app, "config.json", settings(
            recolectorVisible=True, recolectorPosition={"x": 900, "y": 500},
            orletVisible=True, orletPosition={"x": 1300, "y": 500}, companionVisible=True,
            companionPosition={"x": 1500, "y": 700}, companionSize={"width": 200, "height": 200}))
        write_json(self.app, "notes.json", {"version": 1, "notes": [{"id": "shot", "title": "Pinned", "body": ""}]})
        self.app.start()
        self.app.wait_for_window("main")

    def tearDown(self):
        self.app.stop()

    def test_closed_by_the_window_manager_each_stays_closed(self):
        app = self.app
        for kind, x in (("configurator", 100), ("cajon", 300), ("stikka", 60)):
            rec = record(kind, "en")
            rec.pop("center", None)
            rec.update(x=x, y=150)
            self.assertIn("ok", app.create_window("main", rec))
        app.listen("main", "configurator-closed")
        for label in ("recolector", "orlet", "companion", "configurator", "cajon", "stikka-shot"):
            with self.subTest(label=label):
                window = app.x_window(label)
                poll(lambda: app.run(label, "return document.readyState === 'complete'"), what=f"{label!r} loaded")
                wmctrl_close(window)
                poll(lambda: label not in app.labels(), what=f"{label!r} closed")
                app._handles.pop(label, None)
        doc = read_settings(app)
        self.assertEqual([doc[k] for k in ("recolectorVisible", "orletVisible", "companionVisible")], [False] * 3)
        self.assertEqual([doc["orletPosition"][k] for k in "xy"], [1300, 500])
        self.assertNotEqual(doc.get("configuratorPosition", {"x": 0, "y": 0}), {"x": 0, "y": 0})
        app.wait_events("main", "configurator-closed")
        self.assertEqual(app.change_settings("main", {"theme": "light"}), "ok")
        poll(lambda: app.run("main", "return document.documentElement.classList.contains('light')"),
             what="the dock in the light theme")
        with self.assertRaises(TimeoutError):
            poll(lambda: {"recolector", "orlet", "companion"} & set(app.labels()), timeout=3, what="a window back")


    def test_a_pinned_note_closed_by_the_window_manager_right_after_typing_keeps_every_key(self):
        # The engine hands the page its keys one at a time; the close must not overtake them.
        app = self.app
        rec = record("stikka", "en")
        rec.pop("center", None)
        rec.update(x=400, y=200)
        for round_ in range(4):
            with self.subTest(round=round_):
                self.assertIn("ok", app.create_window("main", rec))
                before = type_into_pinned_note(app, "stikka-shot", " cuatro")
                wmctrl_close(app.x_window("stikka-shot"))
                poll(lambda: "stikka-shot" not in app.labels(), what="the pinned note closed")
                app._handles.pop("stikka-shot", None)
                poll(lambda: (read_json(app, "notes.json") or {"notes": [{}]})["notes"][0].get("body") ==
                     before + " cuatro", what="every key written")


    def test_a_settings_change_elsewhere_leaves_a_note_being_typed_in_as_it_is(self):
        # Every settings change sends the page its language again: drawn anew, the note would lose
        # its caret and the keys on their way to it (a close from the dock's button is one).
        app = self.app
        rec = record("stikka", "en")
        rec.pop("center", None)
        rec.update(x=400, y=200)
        self.assertIn("ok", app.create_window("main", rec))
        before = type_into_pinned_note(app, "stikka-shot", " uno")
        self.assertEqual(app.change_settings("main", {"theme": "light"}), "ok")
        poll(lambda: app.run_in_page("stikka-shot", "return document.documentElement.classList.contains('light')"),
             what="the pinned note in the light theme")
        type_text(" dos")
        poll(lambda: app.run_in_page("stikka-shot", "const a = document.activeElement;"
                                     "return a.matches('.stik-text') && a.value") == before + " uno dos",
             what="the keys in the note that kept its caret")


class Quitting(unittest.TestCase):
    """The program quits while documents wait in their hosts (each page a probe that never
    answers the host's question, so only what the host already holds is written)."""

    def setUp(self):
        self.folder, binary = probe_install(PROBE_PAGES)
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.app = Mirvane(binary=binary)
        write_json(self.app, "config.json", settings(buttons=[]))
        self.app.start()
        self.app.wait_for_window("main")

    def tearDown(self):
        self.app.stop()

    def hold_then_end(self, end):
        """Two windows hold documents not written yet; `end(app)` ends the program, and each
        document is on disk once it has ended."""
        app = self.app
        for kind, x in (("notepad", 60), ("palette", 700)):
            rec = record(kind, "en")
            rec.pop("center", None)
            rec.update(x=x, y=200)
            self.assertIn("ok", app.create_window("main", rec))
            wait_probe(app, kind)
            send(app, kind, {"type": "mirvane-ready", **({"mode": "main"} if kind == "palette" else {})})
        notes = {"version": 1, "notes": [{"id": "q", "title": "Last words", "body": "typed just now"}]}
        palettes = {"rev": 7, "palettes": [{"id": "p", "name": "Last", "colors": ["#123456"]}]}
        # Held for the page's quiet time, not written yet.
        send(app, "notepad", {"type": "mirvane-save", "data": notes})
        send(app, "palette", {"type": "mirvane-save", "data": palettes})
        program = app.program_pids()
        end(app)
        poll(lambda: not any(process_running(p) for p in program), what="the program ended")
        self.assertEqual(read_json(app, "notes.json"), notes)
        self.assertEqual(read_json(app, "palettes.json"), palettes)

    def test_every_window_writes_what_it_holds_before_the_program_ends(self):
        def exit_app(app):
            try:
                app.run("main", "window.__MIRVANE__.invoke('exit_app', {}); return true")
            except WebDriverError:
                pass  # the program may end before the script's answer is back
        self.hold_then_end(exit_app)

    def test_the_dock_closed_by_the_window_manager_ends_the_program_as_its_exit_does(self):
        # With no dock, nothing of the program could be reached: it quits rather than run on.
        self.hold_then_end(lambda app: alt_f4(app.x_window("main")))

    def test_the_dock_closed_by_the_window_manager_while_its_page_cannot_answer_still_ends_the_program(self):
        app = self.app
        rec = record("notepad", "en")
        rec.pop("center", None)
        rec.update(x=60, y=200)
        self.assertIn("ok", app.create_window("main", rec))
        wait_probe(app, "notepad")
        dock = app.x_window("main")
        (program,) = app.program_pids()
        web = web_processes(program)
        self.assertTrue(web)
        # Busy for 2.5 s, as a page can be for a moment: no page answers the shell's question in
        # time, and the dock's page cannot quit the program itself.
        stopped = time.monotonic()
        for p in web:
            os.kill(p, signal.SIGSTOP)
        try:
            alt_f4(dock)
        finally:
            time.sleep(max(0.0, stopped + 2.5 - time.monotonic()))  # the length of the stop itself
            for p in web:
                os.kill(p, signal.SIGCONT)
        poll(lambda: not process_running(program), what="the program ended")


class EndedByASignal(unittest.TestCase):
    """The program started as a terminal starts it, as a job: a process group of its own, which
    holds the program and whatever it starts. Ctrl+C there signals the whole group."""

    def setUp(self):
        self.app = Mirvane(binary=started_through(self, "setsid"))
        write_json(self.app, "config.json", settings(buttons=[]))
        write_json(self.app, "notes.json", {"version": 1, "notes": [{"id": "shot", "title": "Pinned", "body": "dos"}]})
        self.app.start()
        self.app.wait_for_window("main")

    def tearDown(self):
        self.app.stop()

    def test_ctrl_c_to_the_programs_group_writes_a_note_typed_just_before(self):
        app = self.app
        rec = record("stikka", "en")
        rec.pop("center", None)
        rec.update(x=400, y=200)
        self.assertIn("ok", app.create_window("main", rec))
        (program,) = app.program_pids()
        group = os.getpgid(program)
        self.assertNotEqual(group, os.getpgrp(), "the program's group would be this test's")
        tree = process_tree(program)
        # Within the page's quiet time: the note is not written yet when the signal comes.
        type_into_pinned_note(app, "stikka-shot", " tres")
        os.killpg(group, signal.SIGINT)
        poll(lambda: not process_running(program), what="the program ended")
        self.assertEqual(read_json(app, "notes.json")["notes"][0]["body"], "dos tres")
        # Its web processes, out of the group, end with it.
        poll(lambda: not any(process_running(p) for p in tree), what="every process of the program ended")


if __name__ == "__main__":
    unittest.main()
