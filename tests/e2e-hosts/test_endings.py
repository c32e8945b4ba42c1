"""The program's endings from outside, in the real program with real input: whatever ends it keeps
what was typed. A session's end signals the program, its bus and every process of the desktop at
once and kills them all a second later; a terminal that started it closes; a quit comes while a
box, a file chooser or a <select>'s list holds a window; the window manager closes the dock while
the dock's own box is up, or a side window while its own box is up; the X server goes a moment after
a click; a name typed in the dock's menu, not yet confirmed, meets any of these."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from mirvane_e2e import (
    Mirvane, RefusingFolder, active_window, children, client_list, data_folder, default_binary,
    dialog_of, message_box, open_dock_menu, pick_menu_item, poll, popup_windows, process_running,
    process_tree, read_json, real_click, settled_point, started_through, click_at, wait_caret,
    wait_mapped, web_processes, write_json, xdotool,
)
from hostpages import type_text
from window_records import record

HERE = os.path.dirname(os.path.abspath(__file__))
SESSION = os.path.join(HERE, "..", "harness", "session.sh")

DOCK = [{"id": 1, "type": "system", "action": "notepad", "label": "Notes", "emoji": "📝"}]
NOTES = [{"id": i, "title": f"Note {i}", "body": "b", "color": "#3b82f6", "created": n, "updated": n}
         for n, i in enumerate(("n1", "p1", "p2"), 1)]
# A quit waits this long at most for a page that does not answer; one that is asked at once ends
# well within it.
QUIT_S = 1.0


def settings():
    return {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False, "configured": True,
            "opacity": 0.85, "size": 1, "showNames": True, "checkUpdates": False,
            "position": {"x": 300, "y": 100}, "notepadPosition": {"x": 1300, "y": 200}, "buttons": DOCK}


def start(app):
    write_json(app, "config.json", settings())
    write_json(app, "notes.json", {"version": 1, "notes": NOTES})
    app.start()
    app.wait_for_window("main")
    poll(lambda: app.run("main", "return document.querySelectorAll('.dock-btn').length") == 1,
         what="the dock's button")


def bodies(app):
    return {n["id"]: n.get("body") for n in (read_json(app, "notes.json") or {}).get("notes", [])}


def program_log(app):
    with open(os.path.join(app.home, "webdriver.log"), errors="replace") as f:
        return f.read()


def open_notes(app):
    """The notes window opened with a real click on the dock's button; answers its X id."""
    known = client_list()
    real_click(app, "main", ".dock-btn")
    window = wait_mapped("notepad", 0, known)[1]
    poll(lambda: app.run_in_page("notepad", "return document.documentElement.dataset.loaded === '1'"),
         what="the notes page loaded")
    return window


def type_into_note(app, text, window=None):
    """Real keys at the end of note n1's text in the notes window's editor (opened with a real
    click on it when it is not open yet)."""
    if not app.run_in_page("notepad", "return !!document.querySelector('.body-field')"):
        real_click(app, "notepad", '.note[data-id="n1"] .note-title', in_page=True)
    window = window or app.x_window("notepad")
    if active_window() != window:
        click_at(*settled_point(app, "notepad", ".body-field", in_page=True))
    poll(lambda: active_window() == window, what="the notes window focused")
    wait_caret(app, "notepad", ".body-field", in_page=True)
    xdotool("key", "ctrl+End")
    type_text(text)


def pin(app, note, x):
    """The pinned note of `note`, as the notes window opens one; answers its label."""
    rec = record("stikka", "en")
    rec.pop("center", None)
    rec.update(label=f"stikka-{note}", url=f"index.html?window=stikka&note={note}", x=x, y=560)
    assert "ok" in app.create_window("main", rec)
    poll(lambda: app.run_in_page(rec["label"], "return document.documentElement.dataset.loaded === '1'"),
         what=f"the pinned note {note} loaded")
    return rec["label"]


def type_into_pinned(app, label, text):
    window = app.x_window(label)
    click_at(*settled_point(app, label, ".stik-text", in_page=True))
    poll(lambda: active_window() == window, what=f"{label!r} focused")
    wait_caret(app, label, ".stik-text", in_page=True)
    xdotool("key", "ctrl+End")
    type_text(text)


STIK_TEXT = "return document.querySelector('.stik-text').value"


def comm(pid):
    with open(f"/proc/{pid}/comm") as f:
        return f.read().strip()


def signal_all(pids, sig):
    for pid in pids:
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            pass


def session_services():
    """The services of the session this round runs in (tests/harness/session.sh), by name: they
    are this process's siblings."""
    return {comm(pid): pid for pid in children(os.getppid()) if pid != os.getpid()}


def program_script(folder, body):
    """A shell script in `folder` that the harness starts as the program, running `body`."""
    job = os.path.join(folder, "mirvane")
    with open(job, "w") as f:
        f.write(f"#!/bin/sh\n{body}\n")
    os.chmod(job, 0o755)
    return job


def rounds_in_sessions(test, call, count):
    """`count` rounds of `call`, a call of a function of this module that exits 0 when its round
    passes, each in a session of its own."""
    for round_ in range(count):
        with test.subTest(round=round_):
            run = subprocess.run([SESSION, sys.executable, "-c", f"import test_endings; test_endings.{call}"],
                                 cwd=HERE, capture_output=True, text=True, timeout=240)
            test.assertEqual(run.returncode, 0, run.stdout[-4000:] + run.stderr[-4000:])


# ---- a session's end, in a session of its own --------------------------------------------------

def session_round(ending):
    """One round, run inside a session of its own (tests/harness/session.sh, whose services are
    this process's siblings): words typed into two pinned notes and the notes window, the last key
    right before the end; then `ending`:
      "bus"      SIGTERM to the program's processes and the session's bus at once,
      "session"  the same and to the X server, the window manager and the sound server too,
    and SIGKILL to all of them a second later, as a session manager ends a session; or
      "bus-alone"  SIGTERM to the bus alone: the program runs on, and a note typed after it is
                 written when the program is ended later.
    Exits 0 when notes.json holds every word typed."""
    services = session_services()
    # WebKitWebDriver, which drives the program here, ends with the session's bus: it reaches
    # none, and the program is given the session's.
    folder = tempfile.mkdtemp(prefix="mirvane-session-")
    job = program_script(folder, f'DBUS_SESSION_BUS_ADDRESS="$MIRVANE_SESSION_BUS" exec {default_binary()} "$@"')
    app = Mirvane(binary=job, env={"MIRVANE_SESSION_BUS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
                                   "DBUS_SESSION_BUS_ADDRESS": f"unix:path={folder}/no-bus"})
    try:
        start(app)
        typed = {n["id"]: n["body"] for n in NOTES}
        for note, x in (("p1", 60), ("p2", 400)):
            label = pin(app, note, x)
            type_into_pinned(app, label, " pinned words")
            typed[note] += " pinned words"
            # In the page before the next window takes the keyboard: the last keys typed right
            # before an ending are the notes window's below.
            poll(lambda: app.run_in_page(label, STIK_TEXT) == typed[note], what=f"{note} typed")
        open_notes(app)
        (program,) = app.program_pids()
        if ending == "bus-alone":
            type_into_note(app, " before the bus")
            # The pages' processes. The engine's network process ends with the bus (the engine
            # starts it again when a page loads from the network; the pages' writes never go
            # through it), and WebKitWebDriver takes that for the page's end: from here on, only
            # real keys.
            web = web_processes(program)
            signal_all([services["dbus-daemon"]], signal.SIGTERM)
            lost = time.monotonic()
            poll(lambda: "The session bus went away" in program_log(app), what="the bus's loss noticed")
            # Past the time in which a web process that took the bus's loss for a signal ends
            # (web_process/end_signals.h): the program, its web processes and its pages go on.
            while time.monotonic() < lost + 9:
                time.sleep(0.1)
            assert "Terminated" not in program_log(app), "the bus's loss taken for a signal"
            assert all(process_running(p) for p in [program] + web), "a process ended with the bus"
            type_text(" and after")
            typed["n1"] += " before the bus and after"
            signal_all([program], signal.SIGTERM)
        else:
            type_into_note(app, " the last words")
            typed["n1"] += " the last words"
            targets = process_tree(program) + [services["dbus-daemon"]]
            if ending == "session":
                targets += [services[s] for s in ("Xvfb", "openbox", "pulseaudio")]
            signal_all(targets, signal.SIGTERM)
            killed_at = time.monotonic() + 1.0
            while time.monotonic() < killed_at:
                time.sleep(0.01)
            signal_all(set(targets + process_tree(program)), signal.SIGKILL)
        poll(lambda: not process_running(program), what="the program ended")
        got = bodies(app)
        print("typed:", typed, "\nwritten:", got, "\n", program_log(app)[-3000:], flush=True)
        sys.exit(0 if got == typed else 1)
    finally:
        app.stop()
        shutil.rmtree(folder, ignore_errors=True)


class EndedWithTheSession(unittest.TestCase):
    """Each round in a session of its own (the session's services end with it)."""

    def rounds(self, ending, count):
        rounds_in_sessions(self, f"session_round({ending!r})", count)

    def test_the_program_and_its_bus_ended_at_once_then_killed(self):
        self.rounds("bus", 2)

    def test_the_whole_session_ended_at_once_then_killed(self):
        self.rounds("session", 2)

    def test_the_bus_alone_ended_leaves_the_program_running(self):
        self.rounds("bus-alone", 1)


# ---- the display lost, and a name typed in the dock's menu -------------------------------------

def menu_round(what, ending):
    """One round, run inside a session of its own: words typed into a pinned note, then `what`:
      "light-mode"    the dock's menu opened and its Light Mode clicked,
      "notes-button"  the dock's Notes button clicked,
      "rename"        the dock's menu opened, ✏️ Rename, and "Brush" typed over the name, no Enter;
    then `ending`: "x" the X server killed 0.05 s after the click or the last key, "term" SIGTERM
    (a session's end), "hup" SIGHUP (its terminal closed). Exits 0 when the program ended by itself
    (with 1, the display's loss, for "x"), none of its processes is left, and the files hold what
    was typed."""
    services = session_services()
    folder = tempfile.mkdtemp(prefix="mirvane-session-")
    job = program_script(folder, f'{default_binary()} "$@"\necho $? > {folder}/exit')
    app = Mirvane(binary=job)
    processes = []
    try:
        start(app)
        label = pin(app, "p1", 60)
        type_into_pinned(app, label, " pinned words")
        poll(lambda: app.run_in_page(label, STIK_TEXT) == "b pinned words", what="the pinned note typed")
        (sh,) = app.program_pids()
        (program,) = children(sh)
        if what == "light-mode":
            open_dock_menu(app, ".dock-btn")
            real_click(app, "contextmenu", "input[type=checkbox]")
        elif what == "notes-button":
            real_click(app, "main", ".dock-btn")
        else:
            open_dock_menu(app, ".dock-btn")
            pick_menu_item(app, "✏️")
            poll(lambda: app.run("contextmenu", "return document.activeElement.className") == "rename-input",
                 what="the name's field")
            xdotool("key", "ctrl+a")
            type_text("Brush")
        # The shell that started it last: it writes the program's exit code as it ends.
        processes += process_tree(program) + [sh]
        if ending == "x":
            killed_at = time.monotonic() + 0.05
            while time.monotonic() < killed_at:
                pass
            os.kill(services["Xvfb"], signal.SIGKILL)
        else:
            os.kill(program, signal.SIGTERM if ending == "term" else signal.SIGHUP)
        poll(lambda: not any(process_running(p) for p in processes), timeout=30,
             what="the program and its processes ended")
        code = open(os.path.join(folder, "exit")).read().strip()
        notes, settings = bodies(app), read_json(app, "config.json") or {}
        print("exit:", code, "\nnotes:", notes, "\nbuttons:", settings.get("buttons"), "\n",
              program_log(app)[-3000:], flush=True)
        ok = notes.get("p1") == "b pinned words" and (ending != "x" or code == "1")
        if what == "rename":
            ok = ok and settings["buttons"][0]["label"] == "Brush"
        sys.exit(0 if ok else 1)
    finally:
        # A program that never ended holds its data folder's claim: it goes with the round.
        signal_all(processes, signal.SIGKILL)
        app.stop()
        shutil.rmtree(folder, ignore_errors=True)


class DisplayLostOrMenuUp(unittest.TestCase):
    """Each round in a session of its own, whose X server may be killed."""

    def rounds(self, what, ending, count=1):
        rounds_in_sessions(self, f"menu_round({what!r}, {ending!r})", count)

    # A page's call on its way when the display goes would ask a server that is no longer there;
    # the program ends with 1 all the same, its pages written.
    def test_the_display_lost_right_after_the_menus_light_mode(self):
        self.rounds("light-mode", "x", 3)

    def test_the_display_lost_right_after_the_notes_button(self):
        self.rounds("notes-button", "x", 2)

    def test_a_name_typed_in_the_menu_is_kept_at_a_sessions_end(self):
        self.rounds("rename", "term")

    def test_a_name_typed_in_the_menu_is_kept_when_the_terminal_closes(self):
        self.rounds("rename", "hup")

    def test_a_name_typed_in_the_menu_is_kept_when_the_display_is_lost(self):
        self.rounds("rename", "x")


# ---- a terminal closed --------------------------------------------------------------------------

class ClosedTerminal(unittest.TestCase):
    """The program started from an interactive shell on a terminal (terminal.py), which then
    closes."""

    def test_a_note_typed_just_before_the_terminal_closed_is_written(self):
        app = Mirvane(binary=started_through(self, sys.executable, os.path.join(HERE, "terminal.py")))
        self.addCleanup(app.stop)
        start(app)
        label = pin(app, "p1", 400)
        (terminal,) = app.program_pids()
        program = next(p for p in process_tree(terminal) if comm(p) == "mirvane")
        self.assertNotEqual(os.getpgid(program), os.getpgid(terminal), "not a job of the terminal's shell")
        type_into_pinned(app, label, " tres")
        os.kill(terminal, signal.SIGUSR1)
        poll(lambda: not process_running(program), what="the program ended")
        self.assertEqual(bodies(app)["p1"], "b tres")


# ---- a quit while a grab holds a window -----------------------------------------------------------

class QuitWhileAWindowIsHeld(unittest.TestCase):
    """SIGTERM while a box, a file chooser or a <select>'s list holds a window whose keys reached
    its page long before: the program ends as soon as its pages have answered, and finds no keys
    on their way."""

    def setUp(self):
        self.app = Mirvane()
        self.addCleanup(self.app.stop)
        start(self.app)

    def end(self):
        """SIGTERM; answers once the program has ended, with the seconds that took."""
        (program,) = self.app.program_pids()
        signalled = time.monotonic()
        os.kill(program, signal.SIGTERM)
        poll(lambda: not process_running(program), what="the program ended")
        took = time.monotonic() - signalled
        log = program_log(self.app)
        for line in ("its keys did not reach", "did not come back"):
            self.assertNotIn(line, log)
        return took

    def configurator(self):
        rec = record("configurator", "en")
        rec["url"] += "&cat=extras"
        self.assertIn("ok", self.app.create_window("main", rec))
        window = self.app.x_window("configurator")
        poll(lambda: self.app.run("configurator", "return !!document.querySelector('.language-select')"),
             what="the settings window's Extras tab")
        # Keys that mean nothing there, typed as a user would before the click.
        click_at(*settled_point(self.app, "configurator", ".section-title"))
        poll(lambda: active_window() == window, what="the settings window focused")
        type_text("abc")
        return window

    def test_a_notes_delete_box_up(self):
        app = self.app
        window = open_notes(app)
        type_into_note(app, " typed", window)
        poll(lambda: app.run_in_page("notepad", "return document.querySelector('.body-field').value") == "b typed",
             what="the note typed")
        real_click(app, "notepad", '.head button[aria-label="Delete"]', in_page=True)
        dialog_of(window)
        self.assertLess(self.end(), QUIT_S)
        self.assertEqual(bodies(app)["n1"], "b typed")

    def test_the_settings_windows_export_chooser_up(self):
        window = self.configurator()
        real_click(self.app, "configurator", ".migration-btn.export")
        dialog_of(window)
        self.assertLess(self.end(), QUIT_S)

    def test_a_select_list_open(self):
        self.configurator()
        real_click(self.app, "configurator", ".language-select")
        poll(popup_windows, what="the language list open")
        self.assertLess(self.end(), QUIT_S)


# ---- the window manager's close while a box is up ------------------------------------------------

class ClosedWithItsBoxUp(unittest.TestCase):

    def setUp(self):
        self.app = Mirvane()
        self.addCleanup(self.app.stop)

    def alt_f4(self, window):
        xdotool("windowactivate", "--sync", int(window, 16))
        poll(lambda: active_window() == window, what="the window focused")
        xdotool("key", "alt+F4")

    def test_the_dock_quits_the_program_and_the_pages_write(self):
        app = self.app
        folder = RefusingFolder(data_folder(app))
        self.addCleanup(folder.close)
        start(app)
        window = open_notes(app)
        folder.refuse()
        type_into_note(app, " one", window)
        message_box(app, "main")  # "notes.json not saved"
        folder.allow()
        type_into_note(app, " two", window)
        (program,) = app.program_pids()
        self.alt_f4(app.x_window("main"))
        poll(lambda: not process_running(program), what="the program ended")
        self.assertEqual(bodies(app)["n1"], "b one two")

    def test_the_notes_window_goes_with_its_box_which_cancels(self):
        app = self.app
        start(app)
        window = open_notes(app)
        type_into_note(app, " typed", window)
        poll(lambda: app.run_in_page("notepad", "return document.querySelector('.body-field').value") == "b typed",
             what="the note typed")
        real_click(app, "notepad", '.head button[aria-label="Delete"]', in_page=True)
        box = dialog_of(window)
        self.alt_f4(window)
        poll(lambda: "notepad" not in app.labels() and box not in client_list(), what="the window and its box gone")
        app.forget("notepad")
        poll(lambda: bodies(app)["n1"] == "b typed", what="the note kept, with what was typed")


if __name__ == "__main__":
    unittest.main()
