"""The pages after their web process ends unasked, in the real program with real input: no window
is left on screen without a page that draws it and answers it, a crash soon after another is
mended too, and a web process that cannot be kept alive stops the program with a failure.

The WebDriver session ends with the web process, so what follows a crash is seen through X and
the program's standard error (the driver's log)."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from mirvane_e2e import (
    ProgramTestCase, click_at, client_list, default_binary, end_process, open_dock_menu, pick_menu_item, poll,
    popup_windows, process_tree, real_click, screen_point, stacking, web_processes, web_processes_up, window_rect,
    window_with_role, write_settings, xdotool, xprop, xwininfo,
)
from window_records import record

BUTTONS = [{"id": 1, "type": "keyboard", "action": "key:b", "label": "B", "emoji": "⌨️", "innerText": "b"},
           {"id": 2, "type": "system", "action": "clock", "label": "Clock", "emoji": "🕐"}]
SETTINGS = {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False, "configured": True,
            "opacity": 0.85, "size": 1, "showNames": True, "textSize": "medium", "orderMode": "ctrlDrag",
            "checkUpdates": False, "position": {"x": 300, "y": 200}, "buttons": BUTTONS}


def kill_web_process(pid, not_before=()):
    """Kills the program's web process (one that is not in `not_before`, once it has come up);
    answers its pid. One killed while it is being started takes the program down with it: the
    engine ends its own process when a new web process dies before it has said who it is."""
    seen = {}
    web = poll(lambda: [p for p in web_processes_up(pid, seen) if p not in not_before],
               what="a web process")
    os.kill(web[0], signal.SIGKILL)
    return web[0]


class CrashCase(ProgramTestCase):
    @classmethod
    def prepare(cls, app):
        write_settings(app, SETTINGS)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        app = cls.app
        cls.dock = app.x_window("main")
        poll(lambda: app.run("main", "return document.querySelectorAll('.dock-btn').length") == len(BUTTONS),
             what="the dock's buttons")
        picture = os.path.join(app.home, "cache", "com.mirvane.app", "startup", "main.png")
        poll(lambda: os.path.exists(picture), what="the dock settled")
        cls.bar = window_rect(cls.dock)

    def program(self):
        return self.app.program_pids()[0]

    def log(self):
        with open(os.path.join(self.app.home, "webdriver.log"), errors="replace") as f:
            return f.read()

    def right_click_shows_the_menu(self, at):
        """A real right click at `at` (a dock button) maps the menu: the dock's page answers."""
        def attempt():
            click_at(*at, button=3)
            try:
                # Long enough for a loaded machine to show it, so that the next right click does
                # not meet a menu on its way.
                return poll(lambda: window_with_role("contextmenu"), timeout=3, what="the menu")
            except TimeoutError:
                return None
        return poll(attempt, interval=0.2, what="a right click on the dock answered with its menu")


class MenuAtACrash(CrashCase):
    with_list = False  # a drop-down list of the menu open too, holding the pointer

    def test_a_click_where_the_menu_was_reaches_what_lies_below(self):
        app = self.app
        # Where the menu opens for the button, learnt first: the application window put under it
        # takes the focus as it maps, and the menu closes when it loses the focus.
        open_dock_menu(app, ".dock-btn.keyboard")
        menu = app.x_window("contextmenu")
        mx, my, mw, mh = window_rect(menu)
        xdotool("key", "Escape")
        poll(lambda: not window_with_role("contextmenu"), what="the menu hidden on Escape")
        # An application window under the menu, which reports every click it gets.
        clicks = os.path.join(app.home, "below.txt")
        below = subprocess.Popen([os.environ["MIRVANE_OBSERVER"], "--title", "Below", "--out", clicks],
                                 stdin=subprocess.PIPE)
        self.addCleanup(lambda: (below.stdin.close(), below.wait(10)))

        def read():
            try:
                with open(clicks) as f:
                    return f.read().splitlines()
            except OSError:
                return []
        wid = poll(lambda: next((l.split()[1] for l in read() if l.startswith("ready")), None), what="observer")
        xdotool("windowmove", wid, mx - 50, my - 50)
        xdotool("windowsize", wid, mw + 100, mh + 100)
        poll(lambda: (lambda r: r[0] <= mx and r[1] <= my and r[0] + r[2] >= mx + mw and r[1] + r[3] >= my + mh)(
            window_rect(wid)), what="the observer under the menu")
        open_dock_menu(app, ".dock-btn.keyboard")
        self.assertEqual(window_rect(menu), (mx, my, mw, mh))
        if self.with_list:
            index = app.run("contextmenu", """
                return [...document.querySelectorAll('.menu-item')].filter((e) => e.querySelector('select'))
                  .findIndex((e) => e.textContent.startsWith('↔'))""")
            real_click(app, "contextmenu", ".menu-item select", index=index)
            poll(popup_windows, what="the list's popup")

        kill_web_process(self.program())

        def click_reaches_below():
            click_at(mx + mw // 2, my + mh // 2)
            return any(l.startswith("button press 1") for l in read())
        poll(click_reaches_below, interval=0.5, what="a click where the menu was reaching the window below")
        self.assertFalse(window_with_role("contextmenu"))
        self.assertFalse(popup_windows())


class MenuListAtACrash(MenuAtACrash):
    with_list = True


class PositioningAtACrash(CrashCase):
    def test_the_dock_is_back_to_its_bar(self):
        app = self.app
        open_dock_menu(app, ".dock-btn.keyboard")
        pick_menu_item(app, "📍")
        poll(lambda: window_rect(self.dock)[2:] != self.bar[2:], what="the dock in positioning mode")
        kill_web_process(self.program())
        poll(lambda: "reloading the page" in self.log(), what="the pages reloading")
        poll(lambda: window_rect(self.dock)[2:] == self.bar[2:],
             what=f"the dock back at its bar's size {self.bar[2:]} (now {window_rect(self.dock)[2:]})")


class CrashesInARow(CrashCase):
    def test_the_dock_works_again_after_two_crashes_within_ten_seconds(self):
        at = screen_point(self.app, "main", ".dock-btn.keyboard")
        started = time.monotonic()
        first = kill_web_process(self.program())
        self.right_click_shows_the_menu(at)
        xdotool("key", "Escape")
        poll(lambda: not window_with_role("contextmenu"), what="the menu hidden on Escape")
        kill_web_process(self.program(), not_before=(first,))
        # Well within the 30 s after which an ending starts a run of its own.
        self.assertLess(time.monotonic() - started, 25, "the second crash came late")
        self.right_click_shows_the_menu(at)
        self.assertIn("ended 2 times in a row", self.log())
        self.assertEqual(len(web_processes(self.program())), 1, "one web process for every page")


class ChoosersAtACrash(CrashCase):
    """A chooser whose page went with its web process goes with it, answered as cancelled: the
    page that comes back did not ask for it, and a Save there would write nothing and say
    nothing. The settings window's Export chooser (its page's own) and the palette's PNG dialog
    (the back end's, for a command, with the palette's always-on-top off meanwhile) both go,
    and the palette is kept on top again."""

    def own_dialogs(self):
        return [w for w in stacking() if xprop(w, "_NET_WM_PID") == self.pid
                and "_NET_WM_WINDOW_TYPE_DIALOG" in xprop(w, "_NET_WM_WINDOW_TYPE")]

    def test_each_chooser_goes_with_its_page_and_the_palette_is_on_top_again(self):
        app = self.app
        self.pid = xprop(self.dock, "_NET_WM_PID")
        # Apart, so that neither window's dialog lies over the other's button.
        settings = dict(record("configurator", "en"), x=1100, y=40)
        settings.pop("center")
        settings["url"] += "&cat=extras"
        palette = dict(record("palette", "en"), x=40, y=420)
        for rec in (settings, palette):
            self.assertEqual(app.create_window("main", rec), {"ok": None})
        poll(lambda: app.run("configurator", "return performance.getEntriesByName('mv-rendered').length > 0"),
             what="the settings window drawn")
        poll(lambda: app.run_in_page("palette", "return document.documentElement.dataset.loaded === '1'"),
             what="the palette's page loaded")
        above = lambda: "_NET_WM_STATE_ABOVE" in xprop(app.x_window("palette"), "_NET_WM_STATE")  # noqa: E731
        self.assertTrue(above())

        real_click(app, "configurator", ".migration-btn.export")
        poll(lambda: len(self.own_dialogs()) == 1, what="the Export chooser")
        real_click(app, "palette", '.head button[aria-label="Save as PNG"]', in_page=True)
        poll(lambda: len(self.own_dialogs()) == 2, what="the PNG dialog")
        poll(lambda: not above(), what="the palette's always-on-top off for its dialog")

        kill_web_process(self.program())
        poll(lambda: "window palette: its web process crashed; reloading the page" in self.log(),
             what="the palette's page reloading")
        poll(lambda: not self.own_dialogs(), what="no chooser left of the pages that went")
        poll(above, what="the palette on top again")


class AWebProcessThatKeepsEnding(unittest.TestCase):
    """Killed each time it comes back: the program says so and ends with a failure, leaving no
    window of its own but the box that says why."""

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="mirvane-e2e-lost-")
        self.addCleanup(shutil.rmtree, self.home, True)
        env = dict(os.environ, **{var: os.path.join(self.home, sub) for var, sub in (
            ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"), ("XDG_CONFIG_HOME", "config"))})
        os.makedirs(os.path.join(self.home, "data", "com.mirvane.app"))
        with open(os.path.join(self.home, "data", "com.mirvane.app", "config.json"), "w") as f:
            f.write('{"version": 1, "theme": "dark", "language": "es"}')
        self.log = os.path.join(self.home, "program.log")
        with open(self.log, "w") as err:
            self.proc = subprocess.Popen([default_binary()], env=env, stdout=subprocess.DEVNULL, stderr=err)
        self.addCleanup(lambda: self.proc.poll() is None and end_process(self.proc))

    def own_windows(self):
        return [w for w in client_list() if xprop(w, "_NET_WM_PID").strip().endswith(f"= {self.proc.pid}")]

    def test_the_program_stops_with_a_failure_and_says_why(self):
        killed, seen = set(), {}

        def kill_each_one():
            for p in web_processes_up(self.proc.pid, seen):
                if p not in killed:
                    killed.add(p)
                    os.kill(p, signal.SIGKILL)
            return "cannot be kept running" in self.output()
        poll(kill_each_one, timeout=60, interval=0.02, what="the program giving up")
        # Its one window left is the box (the windows it hides may still be listed a moment after
        # the box is asked for); answered, the program ends.
        box = poll(lambda: (lambda w: w[0] if len(w) == 1 and "Mirvane" in xprop(w[0], "WM_NAME")
                            and "_NET_WM_WINDOW_TYPE_DIALOG" in xprop(w[0], "_NET_WM_WINDOW_TYPE") else None)(
            self.own_windows()), what="the box alone on screen")
        xdotool("windowactivate", "--sync", box)
        xdotool("key", "Return")
        self.assertEqual(self.proc.wait(20), 1)
        self.assertIn("Mirvane stops", self.output())

    def output(self):
        with open(self.log, errors="replace") as f:
            return f.read()


if __name__ == "__main__":
    unittest.main()
