"""The settings window and the companion in the real program: real key presses and real dialogs
(answered with xdotool as a user would), the remote documents from a loopback stand-in, and the
companion's media in the web engine.

The test build's remote addresses are plain http under the reserved .invalid domain (see
cmake/TestBuild.cmake); the stand-in here is the program's http proxy (libcurl honours http_proxy), so
each run takes a free port of its own and nothing leaves the machine (tests/harness/remote_standin.py)."""

import json
import os
import shutil
import subprocess
import time
import unittest

from mirvane_e2e import (
    ObserverInFront, ProgramTestCase, active_window, data_folder, dialog_of, move_pointer, open_dock_menu, overlap,
    pick_menu_item, poll, press_at, read_settings, real_click, release_button, stacking, window_id, window_rect,
    window_with_role, write_settings, xdotool, xwininfo,
)
from remote_standin import RemoteStandIn, host_path
from window_records import record

# The documents' addresses the front end was built with (CTest passes the build settings).
UPDATE_URL = os.environ.get("MIRVANE_UPDATE_URL", "")
SUPPORT_URL = os.environ.get("MIRVANE_SUPPORT_URL", "")

def configurator_record(tab=None):
    rec = record("configurator", "en")
    if tab:
        rec["url"] += f"&cat={tab}"
    return rec


def settings(**changes):
    doc = {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False, "configured": True,
           "buttons": [], "opacity": 0.85, "size": 1, "showNames": True, "checkUpdates": False}
    doc.update(changes)
    return doc


def program_pids(app):
    """The program's processes: WebKitWebDriver's children."""
    return [str(p) for p in app.program_pids()]


def visible_windows(app, name):
    ids = []
    for pid in program_pids(app):
        # --all: both the process and the name (xdotool's default takes either).
        ids += xdotool("search", "--all", "--onlyvisible", "--pid", pid, "--name", name, check=False).split()
    return ids


def shown(wid):
    """Whether the window `wid` is on screen, asked of the window itself: a search of the
    program's windows can miss one while another window of the program comes or goes, and a
    chooser taken for gone that way was left open, unanswered."""
    return xwininfo(str(wid)).get("Map State") == "IsViewable"


def program_windows(app):
    """What the program shows now, for a failure to name: each visible window's id and title,
    and which one is active."""
    ids = []
    for pid in program_pids(app):
        ids += xdotool("search", "--all", "--onlyvisible", "--pid", pid, "--name", ".", check=False).split()
    active = active_window()
    shown = [f"{window_id(w)} {xdotool('getwindowname', w, check=False)!r}" + (" (active)" if window_id(w) == active else "")
             for w in ids]
    return ", ".join(shown) or "none"


def poll_telling(app, check, what, interval=0.05):
    """poll(), whose timeout also says which windows of the program were on screen."""
    try:
        return poll(check, interval=interval, what=what)
    except TimeoutError as e:
        raise TimeoutError(f"{e}; the program's visible windows: {program_windows(app)}") from None


def wait_dialog(app, name, exclude=()):
    """A visible window of the program named `name` (a regular expression), not one of
    `exclude`, once the window manager has given it the focus."""
    wid = poll_telling(app, lambda: next((w for w in visible_windows(app, name) if w not in exclude), None),
                       f"dialog {name!r}")
    xdotool("windowactivate", "--sync", wid)
    return wid


# Seconds between presses of Return at a chooser that is still open. GTK's chooser ignores a
# Return that follows the typed location too closely (its entry is still completing what was
# typed), so the first press often does nothing; pressing again is safe only after a pause long
# enough that an accepted answer has closed the chooser by then even on a loaded machine.
RETURN_AGAIN_AFTER_S = 3.0
# Returns that were not taken before the location is typed anew (its keys may have gone
# nowhere: the chooser was not yet taking keys).
RETURNS_BEFORE_RETYPING = 3


def answer_file_dialog(app, name, path, replace_name=False):
    """Types `path` into a GTK file chooser and accepts it with Return, pressed again every few
    seconds while the chooser stays open and active. Only a chooser that took none of those
    Returns gets the location typed again: a retype of the open chooser's location toggles its
    location entry away (ctrl+L), and the keys then go to its file list, whose Return opens
    whichever recent file is selected."""
    wid = wait_dialog(app, name)
    state = {"typed": False, "pressed_at": None, "returns": 0}
    active = lambda: active_window() == window_id(wid)  # noqa: E731

    def attempt():
        if not shown(wid):
            return True
        if not active():
            return False
        if not state["typed"]:
            # The save dialog's name field holds the proposed name, selected; the open dialog
            # takes a typed location after ctrl+L. Each step goes only to the dialog.
            xdotool("key", "--clearmodifiers", "ctrl+a" if replace_name else "ctrl+l")
            if active():
                xdotool("type", "--delay", 4, path)
            state.update(typed=True, pressed_at=time.monotonic(), returns=0)
            return False
        if time.monotonic() - state["pressed_at"] < (RETURN_AGAIN_AFTER_S if state["returns"] else 1.0):
            return False
        if state["returns"] >= RETURNS_BEFORE_RETYPING:
            state["typed"] = False
            return False
        xdotool("key", "--clearmodifiers", "Return")
        state["pressed_at"] = time.monotonic()
        state["returns"] += 1
        return False

    poll_telling(app, attempt, f"{name!r} answered with {path}", interval=0.2)


def message_box(app, owner_wid):
    """The message box of the window `owner_wid` (it bears the program's name, as the dock's
    window does: it is told by its type), once the window manager has given it the focus."""
    try:
        wid = dialog_of(owner_wid, app.timeout)
    except TimeoutError as e:
        raise TimeoutError(f"{e}; the program's visible windows: {program_windows(app)}") from None
    xdotool("windowactivate", "--sync", wid)
    return wid


def close_message(app, owner_wid):
    """Waits for the message box of the window `owner_wid` and presses its OK button, again every
    few seconds while it stays open and active."""
    wid = message_box(app, owner_wid)
    pressed_at = [None]

    def attempt():
        if not shown(wid):
            return True
        if (pressed_at[0] is None or time.monotonic() - pressed_at[0] >= 3.0) and active_window() == window_id(wid):
            xdotool("key", "--clearmodifiers", "Return")
            pressed_at[0] = time.monotonic()
        return False

    poll_telling(app, attempt, "message box closed", interval=0.2)


def js_click(app, label, selector):
    ok = app.run(label, "const el = document.querySelector(arguments[0]); if (!el) return false; el.click(); return true",
                 selector)
    if not ok:
        raise AssertionError(f"{selector} not found in {label}")


def wait_text(app, label, selector, what=None):
    return poll(lambda: app.run(label, "const el = document.querySelector(arguments[0]); return el && el.textContent",
                                selector), what=what or selector)


def open_configurator(app, tab=None):
    got = app.create_window("main", configurator_record(tab))
    assert "ok" in got, got
    poll(lambda: app.run("configurator", "return performance.getEntriesByName('mv-rendered').length > 0"),
         what="configurator rendered")
    return app.x_window("configurator")


class RecorderAndSettingsFile(ProgramTestCase):
    """A first run: a chord recorded with real key presses becomes the first dock button; then
    the settings go out to a file and come back through the real dialogs."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.files = os.path.join(cls.app.home, "files")
        os.makedirs(cls.files)

    def test_a_a_recorded_chord_lands_on_the_dock(self):
        app = self.app
        self.assertIsNone(read_settings(app))
        wid = open_configurator(app, "teclado")
        js_click(app, "configurator", ".recorder-box")
        poll(lambda: app.run("configurator", "return !!document.querySelector('.recorder-box.listening')"),
             what="recorder listening")
        xdotool("windowactivate", "--sync", wid)
        xdotool("key", "--clearmodifiers", "ctrl+shift+z")
        poll(lambda: wait_text(app, "configurator", ".recorder-keys") == "ctrl + shift + z",
             what="ctrl + shift + z recorded")
        js_click(app, "configurator", ".action-btn.apply")
        saved = poll(lambda: (lambda d: d if d and d.get("buttons") else None)(read_settings(app)),
                     what="button saved")
        self.assertEqual([(b["id"], b["type"], b["action"], b["label"], b["color"]) for b in saved["buttons"]],
                         [(1, "keyboard", "mix:ctrl + shift + z", "Mix 1", "#3b82f6")])
        self.assertTrue(saved["configured"])
        self.assertFalse(saved["isFirstRun"])
        # Add closes the window after saving where it was.
        poll(lambda: "configurator" not in app.labels(), what="configurator closed")
        self.assertNotEqual(read_settings(app)["configuratorPosition"], {"x": 0, "y": 0})

    def test_a_b_an_altgr_character_records_as_the_character(self):
        # A German layout: AltGr + Q types "@"; the recorder takes "@", not the AltGr key.
        app = self.app
        wid = open_configurator(app, "teclado")
        subprocess.run(["setxkbmap", "de"], check=True, timeout=20)
        try:
            js_click(app, "configurator", ".recorder-box")
            poll(lambda: app.run("configurator", "return !!document.querySelector('.recorder-box.listening')"),
                 what="recorder listening")
            xdotool("windowactivate", "--sync", wid)
            xdotool("key", "--clearmodifiers", "ISO_Level3_Shift+q")
            poll(lambda: wait_text(app, "configurator", ".recorder-keys") == "@", what="@ recorded")
        finally:
            subprocess.run(["setxkbmap", "us"], check=True, timeout=20)
        js_click(app, "configurator", ".action-btn.close")
        poll(lambda: "configurator" not in app.labels(), what="configurator closed")

    def test_b_export_then_import_through_the_dialogs(self):
        app = self.app
        wid = open_configurator(app, "extras")
        path = os.path.join(self.files, "mine.mirvane")
        js_click(app, "configurator", ".migration-btn.export")
        answer_file_dialog(app, "^Save File$", path, replace_name=True)
        close_message(app, wid)
        with open(path, encoding="utf-8") as f:
            exported = json.load(f)
        self.assertEqual([b["action"] for b in exported["buttons"]], ["mix:ctrl + shift + z"])
        self.assertEqual((exported["paletteVisible"], exported["paletteHuntKey"]), (False, ""))

        # Someone changes the settings; the import brings the file's back.
        changed = dict(read_settings(app), buttons=[], opacity=0.5, paletteHuntKey="x")
        write_settings(app, changed)
        js_click(app, "configurator", ".migration-btn.import")
        answer_file_dialog(app, "^Open File$", path)
        close_message(app, wid)
        now = poll(lambda: (lambda d: d if d and d.get("buttons") else None)(read_settings(app)),
                   what="imported settings saved")
        self.assertEqual([b["action"] for b in now["buttons"]], ["mix:ctrl + shift + z"])
        self.assertEqual((now["opacity"], now["paletteHuntKey"]), (0.85, ""))


class DockEditsWhileOpen(ProgramTestCase):
    """The dock edited while the settings window is open: its Close and Add keep the edit, in
    config.json and on the dock."""

    @classmethod
    def prepare(cls, app):
        # The dock at the top left, clear of the settings window in the middle of the screen.
        write_settings(app, settings(position={"x": 20, "y": 20}, buttons=[
            {"id": 1, "type": "keyboard", "action": "key:b", "label": "B", "emoji": "⌨️", "innerText": "b"},
            {"id": 2, "type": "system", "action": "notepad", "label": "Notes", "emoji": "📝"}]))

    def dock(self):
        return self.app.run("main", """return {
            opacity: document.querySelector('.toolbar-container').style.opacity,
            separators: document.querySelectorAll('.separator-wrapper').length,
            buttons: document.querySelectorAll('.button-wrapper').length,
            first: document.querySelector('.button-wrapper .label').textContent}""")

    def edit_dock(self, action, value=None):
        """A choice of the dock's context menu, sent as the menu's window sends it."""
        payload = {"action": action} if value is None else {"action": action, "value": value}
        self.assertEqual(self.app.emit("main", "menu-action", payload), "ok")

    def test_close_then_add_keep_the_dock_edit(self):
        app = self.app
        open_configurator(app)
        # A button renamed through the dock's menu, as the user does it; then the opacity and a
        # separator.
        open_dock_menu(app, ".dock-btn.keyboard")
        pick_menu_item(app, "✏️")
        poll(lambda: app.run("contextmenu", "return document.activeElement.className") == "rename-input",
             what="the rename field focused")
        xdotool("key", "ctrl+a")
        xdotool("type", "Brush")
        xdotool("key", "Return")
        self.edit_dock("setOpacity", 0.5)
        self.edit_dock("addSeparator")
        poll(lambda: (lambda d: d["opacity"] == 0.5 and [b["action"] for b in d["buttons"]] == ["key:b", "notepad", "separator"]
                      and d["buttons"][0]["label"] == "Brush")(read_settings(app)), what="the dock's edit in config.json")

        js_click(app, "configurator", ".action-btn.close")
        poll(lambda: "configurator" not in app.labels(), what="configurator closed")
        saved = read_settings(app)
        self.assertNotEqual(saved["configuratorPosition"], {"x": 0, "y": 0})
        self.assertEqual((saved["opacity"], [b["action"] for b in saved["buttons"]]), (0.5, ["key:b", "notepad", "separator"]))
        self.assertEqual(saved["buttons"][0]["label"], "Brush")
        self.assertEqual(self.dock(), {"opacity": "0.5", "separators": 1, "buttons": 2, "first": "Brush"})

        open_configurator(app)
        self.edit_dock("setSize", 1.2)
        poll(lambda: read_settings(app)["size"] == 1.2, what="the dock's size in config.json")
        js_click(app, "configurator", ".media-btn")
        js_click(app, "configurator", ".action-btn.apply")
        saved = poll(lambda: (lambda d: d if len(d["buttons"]) == 4 else None)(read_settings(app)), what="the added button saved")
        self.assertEqual((saved["opacity"], saved["size"]), (0.5, 1.2))
        self.assertEqual([b["action"] for b in saved["buttons"]][:3], ["key:b", "notepad", "separator"])
        self.assertEqual(saved["buttons"][0]["label"], "Brush")
        self.assertEqual(saved["buttons"][3]["type"], "media")
        poll(lambda: self.dock() == {"opacity": "0.5", "separators": 1, "buttons": 3, "first": "Brush"},
             what="the dock with its edit and the new button")


class StartAtLoginRefused(ProgramTestCase):
    """The system refuses "Start at login" (a file stands where the autostart folder would be
    made): the box goes back to unticked, and Close stores no start at login."""

    @classmethod
    def prepare(cls, app):
        write_settings(app, settings(position={"x": 20, "y": 20}))
        cls.blocker = os.path.join(app.home, "config", "autostart")
        with open(cls.blocker, "w", encoding="utf-8") as f:
            f.write("not a folder")

    def test_refused_then_close(self):
        app = self.app
        open_configurator(app, "extras")
        box = ".system-checkbox-label input"
        app.run("configurator", """const box = document.querySelector(arguments[0]);
            box.scrollIntoView({block: 'center'});
            box.addEventListener('change', () => { window.__boxChanged = true; });""", box)
        real_click(app, "configurator", box)
        # Changed by the click, then unticked again once the system has refused.
        poll(lambda: app.run("configurator", "return window.__boxChanged === true && !document.querySelector(arguments[0]).checked",
                             box), what="the box unticked after the refusal")
        self.assertTrue(os.path.isfile(self.blocker))

        real_click(app, "configurator", ".action-btn.close")
        poll(lambda: "configurator" not in app.labels(), what="configurator closed")
        saved = read_settings(app)
        self.assertNotEqual(saved["configuratorPosition"], {"x": 0, "y": 0})
        self.assertIs(saved["autoStart"], False)


class MessageBoxBesideTheDock(ProgramTestCase):
    """The box that answers an export belongs to the settings window alone: it comes up clear of
    the dock, which keeps working while it is up, and the dock's menu opened meanwhile comes up
    above it."""

    @classmethod
    def prepare(cls, app):
        write_settings(app, settings(position={"x": 20, "y": 20}, buttons=[
            {"id": 1, "type": "keyboard", "action": "key:b", "label": "B", "emoji": "⌨️", "innerText": "b"}]))

    def test_a_right_click_on_the_dock_while_a_box_is_up_opens_its_menu_above_it(self):
        app = self.app
        wid = open_configurator(app, "extras")
        path = os.path.join(app.home, "exported.mirvane")
        js_click(app, "configurator", ".migration-btn.export")
        answer_file_dialog(app, "^Save File$", path, replace_name=True)
        box = window_id(message_box(app, wid))
        self.assertTrue(os.path.exists(path))
        dock = app.x_window("main")
        self.assertFalse(overlap(window_rect(box), window_rect(dock)), "the box over the dock")

        # The real click raises the dock (the window manager's click-to-raise), and the menu maps
        # after the box: the user sees what they opened.
        open_dock_menu(app, ".dock-btn.keyboard")
        menu = app.x_window("contextmenu")
        order = poll(lambda: (lambda s: s if box in s and menu in s else None)(stacking()),
                     what="the box and the menu stacked")
        self.assertGreater(order.index(menu), order.index(box), "the dock's menu under the box")

        close_message(app, wid)
        self.assertNotIn(box, stacking())


class WhileAChooserIsUp(ProgramTestCase):
    """The keyboard goes where the user works around the choosers, with a drawing application in
    front of the program (the observer, which records the keys it gets): the box that answers a
    chooser has the focus, and a window opened from the dock while a chooser is up comes up above
    it, the dock clear of the chooser."""

    @classmethod
    def prepare(cls, app):
        # At the top, where the centred chooser would lie over its bar.
        write_settings(app, settings(position={"x": 700, "y": 40}, buttons=[
            {"id": 1, "type": "system", "action": "notepad", "label": "Notes", "emoji": "📝"},
            {"id": 2, "type": "system", "action": "palette", "label": "Palette", "emoji": "🎨"}]))

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        resources = os.path.join(os.path.dirname(cls.app.binary), "resources", "companion")
        cls.character = os.path.join(cls.app.home, "Hopper.webm")
        shutil.copy(os.path.join(resources, "action_hop.webm"), cls.character)
        cls.observer = ObserverInFront(os.path.join(cls.app.home, "observer.txt"))

    @classmethod
    def tearDownClass(cls):
        cls.observer.stop()
        super().tearDownClass()

    def close_configurator(self):
        self.app.invoke("main", "plugin:window|close", {"label": "configurator"})
        poll(lambda: "configurator" not in self.app.labels(), what="the settings window closed")

    def test_a_the_box_after_an_import_and_after_an_export_takes_the_return(self):
        app = self.app
        path = os.path.join(app.home, "exported.mirvane")
        for tab, button, chooser, where in (("companero", ".character-import-btn", "^Open File$", self.character),
                                            ("extras", ".migration-btn.export", "^Save File$", path)):
            with self.subTest(chooser=chooser):
                wid = open_configurator(app, tab)
                js_click(app, "configurator", button)
                answer_file_dialog(app, chooser, where, replace_name=chooser == "^Save File$")
                box = window_id(dialog_of(wid, app.timeout))  # not activated by the test
                poll(lambda: active_window() == box, what="the box with the keyboard focus")
                xdotool("key", "--clearmodifiers", "Return")
                poll(lambda: not shown(box), what="the box answered by the Return")
                self.close_configurator()
        self.assertTrue(os.path.exists(path))
        self.assertEqual([l for l in self.observer.lines() if l.startswith("key press")], [],
                         "a key meant for a box reached the application in front")

    def test_b_windows_opened_from_the_dock_while_the_export_chooser_is_up_come_up_above_it(self):
        app = self.app
        open_configurator(app, "extras")
        js_click(app, "configurator", ".migration-btn.export")
        chooser = window_id(wait_dialog(app, "^Save File$"))
        dock = app.x_window("main")
        self.assertFalse(overlap(window_rect(chooser), window_rect(dock)), "the chooser over the dock")
        for emoji, label in (("📝", "notepad"), ("🎨", "palette")):
            real_click(app, "main", ".dock-btn", emoji)
            window = app.x_window(label)
            order = poll(lambda: (lambda s: s if window in s and chooser in s else None)(stacking()),
                         what=f"{label} and the chooser stacked")
            self.assertGreater(order.index(window), order.index(chooser), f"{label} under the chooser")
        xdotool("windowactivate", "--sync", chooser)
        xdotool("key", "--clearmodifiers", "Escape")
        poll(lambda: not shown(chooser), what="the chooser cancelled")
        self.close_configurator()


@unittest.skipUnless(UPDATE_URL.startswith("http://") and SUPPORT_URL.startswith("http://"),
                     "the build's remote addresses are not plain http (configure it with cmake -C cmake/TestBuild.cmake)")
class RemoteViews(ProgramTestCase):
    """The Update, Support and Feedback views against the loopback stand-in."""

    @classmethod
    def setUpClass(cls):
        cls.remote = RemoteStandIn({
            host_path(UPDATE_URL): {"version": "1.4.0", "downloadUrl": "http://downloads.mirvane.invalid/1.4.0",
                                    "releaseNotes": "<b>Faster</b> start"},
            host_path(SUPPORT_URL): {"raised": 7.5, "goal": 0, "donors": ["<i>Ana</i>", "Bo"],
                                     "updatedAt": "2025-02-03", "note": "",
                                     "texts": {"en": {"title": "Road to 1.4", "note": "Thank you all"}}},
        })
        cls.env = cls.remote.env
        super().setUpClass()
        open_configurator(cls.app)

    @classmethod
    def prepare(cls, app):
        write_settings(app, settings(checkUpdates=True))

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.remote.close()

    def tab(self, name):
        self.app.run("configurator", """for (const b of document.querySelectorAll('.sidebar button'))
            if (b.textContent.includes(arguments[0])) { b.click(); return; }""", name)

    def test_update_panel_shows_the_newer_version_and_its_notes_as_text(self):
        self.tab("Extras")
        self.assertEqual(wait_text(self.app, "configurator", ".update-available-label"), "New version available: v1.4.0")
        notes = self.app.run("configurator", "return document.querySelector('.update-notes').innerHTML")
        self.assertEqual(notes, "&lt;b&gt;Faster&lt;/b&gt; start")
        self.assertEqual(wait_text(self.app, "configurator", ".sidebar .update-badge"), "🔴")

    def test_support_tab_shows_the_goal_and_the_donors_as_text(self):
        self.tab("Support")
        self.assertEqual(wait_text(self.app, "configurator", ".goal-card .goal-nums"), "7.50 / 20 USD · 38%")
        got = self.app.run("configurator", """return {
            title: document.querySelector('.goal-head span').textContent,
            note: document.querySelector('.goal-note').textContent,
            chips: [...document.querySelectorAll('.donor-chip')].map((c) => c.innerHTML),
            width: document.querySelector('.goal-fill').style.width }""")
        self.assertEqual(got, {"title": "Road to 1.4", "note": "Thank you all",
                               "chips": ["&lt;i&gt;Ana&lt;/i&gt;", "Bo"], "width": "38%"})

    def test_feedback_answers_are_shown(self):
        app = self.app
        remote = self.remote
        remote.feedback[:] = [200, 400, 429, 500]
        self.tab("Feedback")
        wait_text(app, "configurator", ".fb-title")
        fill = """const set = (sel, v) => { const el = document.querySelector(sel); el.value = v;
                    el.dispatchEvent(new Event('input', {bubbles: true})); };
                  set('#fb-name', ' Ana '); set('#fb-email', 'Ana@Example.org'); set('#fb-message', 'Hello');"""
        send = "document.querySelector('.fb-send').click()"
        app.run("configurator", fill)
        poll(lambda: app.run("configurator", "return !document.querySelector('.fb-send').disabled"), what="send enabled")
        app.run("configurator", send)
        self.assertEqual(wait_text(app, "configurator", ".fb-success h3"), "Thank you!")
        self.assertEqual(remote.received[0], {"name": "Ana", "lastname": "", "email": "ana@example.org",
                                                "message": "Hello", "appVersion": "1.3.0", "language": "en"})
        js_click(app, "configurator", ".fb-again")
        for expected in ("Please enter your name and a valid email.",
                         "Too many submissions today. Please try again tomorrow.",
                         "Something went wrong. Please try again later."):
            app.run("configurator", fill)
            poll(lambda: app.run("configurator", "return !document.querySelector('.fb-send').disabled"),
                 what="send enabled")
            before = len(remote.received)
            app.run("configurator", send)
            poll(lambda: len(remote.received) > before, what="feedback posted")
            self.assertEqual(poll(lambda: (lambda t: t if t == expected else None)(
                wait_text(app, "configurator", ".fb-error")), what=expected), expected)


class Companion(ProgramTestCase):
    """The built-in character, a drag, an imported character, and hiding from the tab."""

    @classmethod
    def prepare(cls, app):
        write_settings(app, settings(companionVisible=True, companionPosition={"x": 200, "y": 150}))

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.app.wait_for_window("companion")
        resources = os.path.join(os.path.dirname(cls.app.binary), "resources", "companion")
        cls.character = os.path.join(cls.app.home, "Hopper!!.webm")
        shutil.copy(os.path.join(resources, "action_hop.webm"), cls.character)

    def video(self):
        return self.app.run("companion", """const v = document.querySelector('video.companion-media');
            return v && {src: v.src, t: v.currentTime, error: v.error && v.error.code,
                         w: v.videoWidth}""")

    def playing(self):
        first = poll(lambda: (lambda v: v if v and v["t"] > 0 else None)(self.video()), what="video playing")
        poll(lambda: (lambda v: v and v["src"] == first["src"] and v["t"] != first["t"])(self.video()),
             what="video advancing")
        return first

    def plays_again(self):
        """That a clip starts again from its start, the same source on: the base animation loops by
        its own call at its end, not by the element's `loop` (an animation played once in between
        has a source of its own, and the base its next one after it)."""
        furthest = {}

        def again():
            v = self.video()
            if not v:
                return False
            seen = furthest.get(v["src"], 0.0)
            furthest[v["src"]] = max(seen, v["t"])
            return seen > 0.3 and v["t"] < seen / 2
        poll(again, 90, what="the base animation playing again from its start")

    def test_a_the_built_in_character_plays_with_transparency(self):
        v = self.playing()
        self.assertTrue(v["src"].startswith("blob:app://localhost/"), v)
        self.assertIsNone(v["error"])
        self.plays_again()
        alpha = self.app.run_async("companion", """const done = arguments[0];
            const v = document.querySelector('video.companion-media');
            const c = document.createElement('canvas'); c.width = v.videoWidth; c.height = v.videoHeight;
            const g = c.getContext('2d'); g.drawImage(v, 0, 0);
            const a = (x, y) => g.getImageData(x, y, 1, 1).data[3];
            done([a(2, 2), a(c.width >> 1, Math.round(c.height * 0.62))]);""")
        self.assertEqual(alpha, [0, 255])

    def test_b_a_drag_saves_the_new_position(self):
        wid = self.app.x_window("companion")
        geometry = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", wid).splitlines())
        # On the character: the window takes the pointer only where it is drawn.
        x, y = int(geometry["X"]) + 150, int(geometry["Y"]) + 186
        before = window_rect(wid)[:2]
        press_at(x, y)
        # The character hands the drag to the window manager (the page asks for a move), which
        # takes the pointer a moment later: the first step is sent again until the window follows.
        moved = [0]

        def follows():
            moved[0] ^= 1
            move_pointer(x + 20 + moved[0], y + 10)
            return window_rect(wid)[:2] != before
        poll(follows, what="the companion following the pointer")
        for step in range(2, 11):
            move_pointer(x + 20 * step, y + 10 * step)
        release_button()
        saved = poll(lambda: (lambda d: d["companionPosition"] if d and d["companionPosition"]["x"] > 300 else None)(
            read_settings(self.app)), what="companion position saved")
        got = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", wid).splitlines())
        self.assertLessEqual(abs(saved["x"] - int(got["X"])), 2)
        self.assertLessEqual(abs(saved["y"] - int(got["Y"])), 2)
        self.assertTrue(read_settings(self.app)["companionVisible"])

    def test_c_an_imported_character_is_listed_and_plays(self):
        app = self.app
        wid = open_configurator(app, "companero")
        js_click(app, "configurator", ".character-import-btn")
        answer_file_dialog(app, "^Open File$", self.character)
        close_message(app, wid)
        poll(lambda: app.run("configurator", """return [...document.querySelectorAll('.character-row .character-name')]
            .some((n) => n.textContent === 'Hopper.webm')"""), what="imported character listed")
        first_src = self.video()["src"]
        # The built-in character off, the imported one on.
        js_click(app, "configurator", ".character-list .character-row:first-child input")
        poll(lambda: read_settings(app)["companionCharacters"] == [], what="built-in character off")
        js_click(app, "configurator", '.character-row[title="Hopper.webm"] input')
        poll(lambda: read_settings(app)["companionCharacters"] == ["Hopper.webm"], what="imported character on")
        assets = app.invoke("companion", "get_companion_assets")["ok"]
        self.assertEqual([os.path.basename(a) for a in assets], ["Hopper.webm"])
        poll(lambda: (lambda v: v and v["src"] != first_src)(self.video()), what="new character shown")
        self.playing()
        self.plays_again()

    def test_c_files_that_are_not_of_their_kind_are_turned_away_and_nothing_is_copied(self):
        app = self.app
        wid = open_configurator(app, "companero") if "configurator" not in app.labels() else app.x_window("configurator")
        custom = os.path.join(data_folder(app), "companion", "custom")
        stored = sorted(os.listdir(custom)) if os.path.isdir(custom) else []
        with open(self.character, "rb") as f:
            video = f.read()
        for name, content in (("empty.webm", b""), ("fake.png", b"hello"), ("misnamed.gif", video)):
            path = os.path.join(app.home, name)
            with open(path, "wb") as f:
                f.write(content)
            # The command's own answer, through the real dialog.
            app.run("configurator", """window.__imported = null;
                window.__MIRVANE__.invoke('import_companion_character', {}).then(
                  (v) => { window.__imported = v; }, (e) => { window.__imported = {error: String(e)}; });""")
            answer_file_dialog(app, "^Open File$", path)
            self.assertEqual(poll(lambda: app.run("configurator", "return window.__imported"),
                                  what=f"the import of {name} answered"), {"names": [], "skipped": 1}, name)
        # And as the user meets it: the tab's button, the dialog, then the message box (the
        # error's: an accepted file would be listed before the box shows).
        js_click(app, "configurator", ".character-import-btn")
        answer_file_dialog(app, "^Open File$", os.path.join(app.home, "fake.png"))
        close_message(app, wid)
        listed = app.run("configurator", """return [...document.querySelectorAll('.character-row .character-name')]
            .map((n) => n.textContent)""")
        self.assertFalse({"empty.webm", "fake.png", "misnamed.gif"} & set(listed), listed)
        self.assertEqual(sorted(os.listdir(custom)) if os.path.isdir(custom) else [], stored, "nothing copied")

    def test_d_hidden_from_the_companion_tab(self):
        app = self.app
        if "configurator" not in app.labels():
            open_configurator(app, "companero")
        js_click(app, "configurator", ".companion-toggle label:first-child input")
        # Watched from the X side and the file only: right after a window closes, WebKitWebDriver
        # has been seen to leave the next request unanswered for over 25 s (a few runs in thirty).
        poll(lambda: not visible_windows(app, "^Pebbo$"), what="companion closed")
        poll(lambda: read_settings(app)["companionVisible"] is False, what="companion stored hidden")

    def test_e_shown_and_closed_again_and_again_it_holds_no_other_window(self):
        # A companion closed while its video starts has stalled its web process for good (the
        # engine's media player); when that process was every window's, the dock and the settings
        # window stopped answering and no companion came again. Each delay closes it at another
        # point of its start.
        app = self.app
        if "configurator" not in app.labels():
            open_configurator(app, "companero")
        rec = record("companion")
        for n in range(36):
            got = app.invoke("main", "plugin:webview|create_webview_window", {"options": rec})
            self.assertIn("ok", got, got)
            if not rec.get("visible"):
                app.invoke("main", "plugin:window|show", {"label": "companion"})
            poll(lambda: window_with_role("companion"), interval=0.01, what=f"companion {n} mapped")
            time.sleep((n % 6) * 0.12)
            got = app.invoke("main", "plugin:window|close", {"label": "companion"})
            self.assertTrue("ok" in got or "window not found" in got.get("error", ""), got)
            poll(lambda: "companion" not in app.labels(), what=f"companion {n} gone")
        self.assertEqual(app.run("configurator", "return document.querySelectorAll('.companion-toggle').length"), 1)
        js_click(app, "configurator", ".companion-toggle label:first-child input")
        poll(lambda: read_settings(app)["companionVisible"] is True, what="companion stored shown")
        app.wait_for_window("companion")
        self.playing()


if __name__ == "__main__":
    unittest.main()
