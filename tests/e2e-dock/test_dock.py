"""The dock in the real program, driven with real X input (xdotool), beside a real stand-in for
the drawing application: the observer, an X client of another process that records the keys it
receives. One run of the program per class; the tests of a class run in name order and each
leaves the dock as the next expects it.
"""

import json
import os
import signal
import struct
import subprocess
import time
import unittest

from mirvane_e2e import (
    ObserverInFront, ProgramTestCase, active_window, click_at, clipboard_offer, data_folder, drag_range, move_pointer,
    open_dock_menu, overlap, pick_menu_item, poll, popup_windows, press_at, process_tree, real_click, release_button,
    screen_point, window_id, window_rect, xdotool, xwininfo,
)


def button(i, type_, action, label, **extra):
    return dict({"id": i, "type": type_, "action": action, "label": label, "emoji": "⭐"}, **extra)


BUTTONS = [
    button(1, "keyboard", "key:b", "B", innerText="b"),
    button(2, "keyboard", "mix:ctrl + shift + z", "Mix 1", color="#3b82f6"),
    button(3, "system", "clock", "Clock"),
    button(4, "extras", "separator", "|"),
    button(5, "system", "clockdate", "Date"),
    button(6, "system", "timer:2", "Timer"),
    button(7, "system", "notepad", "Notes"),
    button(8, "system", "palette", "Palette"),
    button(9, "system", "cajon", "Drawer"),
]

SETTINGS = {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False,
            "configured": True, "buttons": BUTTONS, "opacity": 0.85, "size": 1,
            "showNames": True, "textSize": "medium", "orderMode": "ctrlDrag",
            "checkUpdates": False, "position": {"x": 300, "y": 200},
            "shortcutFolders": [{"id": "f1", "name": "Refs", "color": ""}], "cajonLastFolder": "f1"}


class DockSession(ProgramTestCase):
    """One run of the program with `SETTINGS` as its settings file, and what the tests share."""
    SETTINGS = SETTINGS

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        app = cls.app
        cls.config_path = os.path.join(data_folder(app), "config.json")
        cls.dock_id = app.x_window("main")
        count = len(cls.SETTINGS["buttons"])
        poll(lambda: app.run("main", "return document.querySelectorAll('.tools-row > div').length") == count,
             what="the dock's buttons")
        # Settled (fitted to its bar, at its saved place) before anything is clicked: points are
        # read from where the buttons are. The dock keeps its start-up picture once settled.
        picture = os.path.join(app.home, "cache", "com.mirvane.app", "startup", "main.png")
        poll(lambda: os.path.exists(picture), what="the dock settled")
        saved = cls.SETTINGS["position"]
        poll(lambda: window_rect(cls.dock_id)[:2] == (saved["x"], saved["y"]), what="the dock in place")

    # ---- helpers -------------------------------------------------------------------------------
    def config(self):
        with open(self.config_path) as f:
            return json.load(f)

    def rect(self, label):
        return window_rect(self.app.x_window(label))

    def point(self, selector, label="main", index=0):
        """The screen point at the centre of the element in the window's page."""
        return screen_point(self.app, label, selector, index=index)

    def click(self, selector, label="main", index=0, button=1):
        real_click(self.app, label, selector, index=index, button=button)

    def visible(self, label):
        return self.app.invoke("main", "plugin:window|is_visible", {"label": label}).get("ok")

    def program_log(self):
        """What the program has written to standard error so far (the driver keeps it)."""
        with open(os.path.join(self.app.home, "webdriver.log"), errors="replace") as f:
            return f.read()


class Dock(DockSession):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The application in front, started after the dock: the last foreign window in front.
        cls.observer = ObserverInFront(os.path.join(cls.app.home, "observer.txt"))
        cls.observer_id = cls.observer.window

    @classmethod
    def tearDownClass(cls):
        cls.observer.stop()
        super().tearDownClass()

    @classmethod
    def keys(cls):
        return cls.observer.lines()

    # ---- the tests -----------------------------------------------------------------------------
    def test_a_key_and_chord_buttons_type_into_the_application_in_front(self):
        observer = window_id(self.observer_id)
        self.assertEqual(active_window(), observer)
        self.click(".dock-btn.keyboard")
        poll(lambda: "key release b state=0x0 keycode=56" in "\n".join(self.keys()), what="b typed")
        poll(lambda: active_window() == observer, what="the focus back on the observer")
        self.click(".dock-btn.mix-btn")
        poll(lambda: any(l.startswith("key release Z") for l in self.keys()), what="the chord typed")
        presses = [l.split()[2] for l in self.keys() if l.startswith("key press")]
        self.assertEqual(presses, ["b", "Control_L", "Shift_L", "Z"])
        # Ctrl and Shift are held while Z goes down: the application sees Ctrl+Shift+Z.
        z = next(l for l in self.keys() if l.startswith("key press Z"))
        self.assertEqual(int(z.split("state=")[1].split()[0], 16) & 0x5, 0x5)
        poll(lambda: active_window() == observer, what="the focus back on the observer")

    def test_b_the_menu_stays_8_px_inside_the_monitor_and_off_the_dock(self):
        app = self.app
        _, _, w, h = self.rect("main")
        root = xwininfo("-root")
        sw, sh = int(root["Width"]), int(root["Height"])
        # The dock in the bottom-right corner; the click on its right-most button.
        app.invoke("main", "plugin:window|set_position", {"x": sw - w, "y": sh - h - 2})
        poll(lambda: self.rect("main")[:2] == (sw - w, sh - h - 2), what="the dock moved")
        open_dock_menu(self.app, ".tools-row > div:last-child .dock-btn")
        dock_top = sh - h - 2
        mx, my, mw, mh = poll(
            lambda: (lambda r: r if r[0] + r[2] == sw - 8 and r[1] + r[3] == dock_top - 4 else None)(
                self.rect("contextmenu")),
            what="the menu 8 px inside the right edge and 4 px above the dock")
        self.assertEqual(mw, 250)
        xdotool("key", "Escape")
        poll(lambda: not self.visible("contextmenu"), what="the menu hidden on Escape")
        app.invoke("main", "plugin:window|set_position", {"x": 300, "y": 200})
        poll(lambda: self.rect("main")[:2] == (300, 200), what="the dock back")
        # A click elsewhere takes the focus away: the menu hides itself.
        open_dock_menu(self.app, ".clock-btn")
        ox, oy, ow, oh = window_rect(self.observer_id)
        click_at(ox + 20, oy + oh - 20)
        poll(lambda: not self.visible("contextmenu"), what="the menu hidden when it lost the focus")

    def test_c_a_rename_through_the_menu_reaches_the_settings_file(self):
        open_dock_menu(self.app, ".dock-btn.keyboard")
        pick_menu_item(self.app, "✏️")
        poll(lambda: self.app.run("contextmenu", "return document.activeElement.className") == "rename-input",
             what="the rename field focused")
        xdotool("key", "ctrl+a")
        xdotool("type", "Brush")
        xdotool("key", "Return")
        poll(lambda: self.config()["buttons"][0]["label"] == "Brush", what="the new name saved")
        self.assertEqual(self.config()["buttons"][0]["innerText"], "Brush")
        poll(lambda: not self.visible("contextmenu"), what="the menu closed")

    def test_d_ctrl_drag_moves_a_button(self):
        start = self.point(".button-wrapper", index=2)  # the clock
        end = self.point(".button-wrapper", index=3)  # the date clock (the separator is between)
        move_pointer(*start)
        xdotool("keydown", "ctrl")
        press_at(*start)
        for i in range(1, 6):
            move_pointer(start[0] + (end[0] - start[0]) * i // 5, start[1])
            time.sleep(0.02)
        release_button()
        xdotool("keyup", "ctrl")
        poll(lambda: [b["id"] for b in self.config()["buttons"]][:6] == [1, 2, 4, 5, 3, 6],
             what="the clock moved after the date clock")

    def test_e_positioning_mode_saves_the_new_place(self):
        open_dock_menu(self.app, ".clock-btn")
        pick_menu_item(self.app, "📍")
        poll(lambda: self.app.run("main", "return !!document.querySelector('.positioning-fix-btn')"),
             what="positioning mode")
        x0, y0, _, _ = self.rect("main")
        start = self.point(".positioning-overlay")
        press_at(*start)
        for i in range(1, 11):
            move_pointer(start[0] + 12 * i, start[1] + 6 * i)
            time.sleep(0.02)
        release_button()
        poll(lambda: self.rect("main")[:2] == (x0 + 120, y0 + 60), what="the dock moved")
        poll(lambda: self.config()["position"] == {"x": x0 + 120, "y": y0 + 60, "scaleFactor": 1},
             what="the new place saved")
        self.click(".positioning-fix-btn")
        poll(lambda: not self.app.run("main", "return !!document.querySelector('.positioning-fix-btn')"),
             what="positioning mode over")

    def test_f_notes_palette_and_drawer_buttons_open_their_windows_with_the_keyboard_and_close_them(self):
        files = [os.path.join(self.app.home, name) for name in ("pose.png", "brief.md")]
        for path in files:
            with open(path, "w") as f:
                f.write("x")
        for action, label in (("notepad", "notepad"), ("palette", "palette"), ("cajon", "cajon")):
            with self.subTest(label=label):
                index = [b["action"] for b in self.config()["buttons"]].index(action)
                selector = f".tools-row > div:nth-child({index + 1}) .dock-btn"
                self.click(selector)
                window = self.app.x_window(label)
                poll(lambda: active_window() == window, what=f"{label} with the keyboard focus")
                if label == "cajon":
                    # What the user copied in a file manager, pasted at once: no click into the
                    # drawer first.
                    with clipboard_offer("text/uri-list", "".join(f"file://{p}\r\n" for p in files)):
                        xdotool("key", "ctrl+v")
                        poll(lambda: self.app.run_in_page("cajon", "return [...document.querySelectorAll('.entry .name')]"
                                                                   ".map((e) => e.textContent)") == ["pose.png", "brief.md"],
                             what="the pasted entries")
                self.click(selector)
                poll(lambda: label not in self.app.labels(), what=f"{label} closed")
        self.assertFalse(self.config()["notepadVisible"])
        self.assertFalse(self.config()["paletteVisible"])

    def test_g_a_short_timer_finishes_with_its_look_and_its_beep(self):
        recording = os.path.join(self.app.home, "monitor.raw")

        def loudest():
            with open(recording, "rb") as f:
                data = f.read()
            samples = struct.unpack(f"<{len(data) // 2}h", data[: len(data) // 2 * 2])
            return max(map(abs, samples), default=0)

        with open(recording, "wb") as out:
            # Small fragments, so what the sink played reaches the file at once.
            rec = subprocess.Popen(["parec", "-d", os.environ["MIRVANE_TEST_SINK"] + ".monitor",
                                    "--raw", "--format=s16le", "--channels=1", "--rate=8000",
                                    "--latency-msec=20"], stdout=out)
            try:
                self.click(".timer-btn")
                poll(lambda: self.app.run("main", "return !!document.querySelector('.timer-btn.running')"),
                     what="the timer running")
                poll(lambda: self.app.run("main", """
                    const t = document.querySelector('.timer-btn.finished');
                    return t && t.querySelector('.timer-time').textContent === '0:00'
                      && t.querySelector('.timer-fill').style.width === '0%'"""),
                     timeout=6, what="the finished look")
                poll(lambda: loudest() > 1000, timeout=5, what="the beep at the sound server")
            finally:
                rec.terminate()
                rec.wait(10)
        poll(lambda: self.app.run("main", """
            const t = document.querySelector('.timer-btn');
            return t.className === 'dock-btn system timer-btn'
              && t.querySelector('.timer-time').textContent === '0:02'"""),
             timeout=5, what="back to its full time")


# The menu's own windows and places: a timer, an alarm and a key on a dock in the middle of the
# screen, where the alarm's menu is taller than the room on either side.
MENU_SETTINGS = dict(SETTINGS, position={"x": 840, "y": 480}, buttons=[
    button(1, "keyboard", "key:b", "B", innerText="b"),
    button(2, "system", "alarm:07:30", "Alarm"),
    button(3, "system", "timer:300", "Timer"),
])


def process_name(pid):
    with open(f"/proc/{pid}/comm") as f:
        return f.read().strip()


class ContextMenu(DockSession):
    SETTINGS = MENU_SETTINGS

    def test_a_a_list_opened_in_the_menu_leaves_it_shown_and_its_pick_applies(self):
        open_dock_menu(self.app, ".dock-btn.keyboard")
        # [the row's icon, the setting, the key that picks the other choice, what it saves]
        for icon, key, press, saved in (("↔", "orderMode", "Up", "drag"),
                                        ("🔤", "textSize", "Down", "large")):
            with self.subTest(key=key):
                index = self.app.run("contextmenu", """
                    return [...document.querySelectorAll('.menu-item')].filter((e) => e.querySelector('select'))
                      .findIndex((e) => e.textContent.startsWith(arguments[0]))""", icon)
                self.click(".menu-item select", "contextmenu", index)
                poll(popup_windows, what="the list's popup")
                # The popup holds the keyboard: the pick goes through it.
                xdotool("key", press)
                xdotool("key", "Return")
                poll(lambda: self.config()[key] == saved, what=f"{key} saved as {saved}")
                poll(lambda: not popup_windows(), what="the popup gone")
                self.assertTrue(self.visible("contextmenu"), "the menu closed with its list")
                self.assertEqual(active_window(), self.app.x_window("contextmenu"))
        xdotool("key", "Escape")
        poll(lambda: not self.visible("contextmenu"), what="the menu hidden on Escape")

    def test_b_the_alarm_menu_over_a_mid_screen_dock_scrolls_beside_it(self):
        root = xwininfo("-root")
        sw, sh = int(root["Width"]), int(root["Height"])
        open_dock_menu(self.app, ".alarm-btn")
        scroll, client, height = self.app.run("contextmenu", """
            const p = document.querySelector('.ctx-menu-window');
            return [p.scrollHeight, p.clientHeight, p.offsetHeight]""")
        self.assertGreater(scroll, client, "the alarm's menu fits: the case is not shown")
        dock = self.rect("main")
        menu = poll(lambda: (lambda r: r if r[3] == height else None)(self.rect("contextmenu")),
                    what="the menu window at the panel's cut height")
        self.assertFalse(overlap(dock, menu), f"the menu {menu} covers the dock {dock}")
        self.assertTrue(8 <= menu[1] and menu[1] + menu[3] <= sh - 8 and menu[0] + menu[2] <= sw - 8, menu)
        # It scrolls: the last entry can be brought into view.
        self.app.run("contextmenu", "document.querySelector('.ctx-menu-window').scrollTop = 1e6")
        poll(lambda: self.app.run("contextmenu", """
            const p = document.querySelector('.ctx-menu-window');
            return p.scrollTop > 0 && p.scrollTop + p.clientHeight >= p.scrollHeight - 1"""),
             what="the menu scrolled to its end")
        xdotool("key", "Escape")
        poll(lambda: not self.visible("contextmenu"), what="the menu hidden on Escape")

    def test_c_the_menu_outlives_alt_f4_and_one_closed_from_outside_comes_back(self):
        open_dock_menu(self.app, ".dock-btn.keyboard")
        menu = self.app.x_window("contextmenu")
        poll(lambda: active_window() == menu, what="the menu focused")
        xdotool("key", "alt+F4")
        poll(lambda: "window contextmenu: the window manager's close refused" in self.program_log(),
             what="the window manager's close request handled")
        self.assertIn("contextmenu", self.app.labels())
        # The window manager's key grab takes the focus away meanwhile: the menu may have hidden.
        if self.visible("contextmenu"):
            xdotool("key", "Escape")
        poll(lambda: not self.visible("contextmenu"), what="the menu hidden")
        open_dock_menu(self.app, ".alarm-btn")
        self.assertEqual(self.app.x_window("contextmenu"), menu, "the same window shown again")
        xdotool("key", "Escape")
        poll(lambda: not self.visible("contextmenu"), what="the menu hidden on Escape")

        # Gone all the same (its page closed it): the next right click makes it again.
        self.app.close("contextmenu")
        poll(lambda: "contextmenu" not in self.app.labels(), what="the menu window gone")
        open_dock_menu(self.app, ".timer-btn")
        self.assertIn("⏱️", self.app.run("contextmenu", "return document.querySelector('.ctx-menu-window').textContent"))
        xdotool("key", "Escape")
        poll(lambda: not self.visible("contextmenu"), what="the menu hidden on Escape")


class ContextMenuAfterACrash(DockSession):
    """The web process of the pages ends: every page comes back, and the dock's menu with them.
    The WebDriver session ends with the process, so everything after it is seen through X."""
    SETTINGS = MENU_SETTINGS

    def test_a_right_click_shows_the_menu_again_once_the_pages_are_back(self):
        open_dock_menu(self.app, ".dock-btn.keyboard")
        menu_id = self.app.x_window("contextmenu")
        at = self.point(".dock-btn.keyboard")
        xdotool("key", "Escape")
        poll(lambda: not self.visible("contextmenu"), what="the menu hidden on Escape")
        web = [p for p in process_tree(self.app.program_pids()[0]) if process_name(p).startswith("WebKitWebProc")]
        self.assertEqual(len(web), 1, "one web process for every page")
        os.kill(web[0], signal.SIGKILL)
        poll(lambda: "window main: its web process crashed; reloading the page" in self.program_log(),
             what="the dock's page reloading")

        def right_click_shows_it():
            click_at(*at, button=3)
            # Long enough for a loaded machine to map it before the next right click.
            return poll(lambda: xwininfo(menu_id).get("Map State") == "IsViewable", timeout=3,
                        what="the menu mapped")
        poll(lambda: self._quietly(right_click_shows_it), what="the menu after a right click")
        self.assertEqual(window_rect(menu_id)[2], 250, "the menu fitted to its panel")
        self.assertNotIn("left as it is", self.program_log())

    @staticmethod
    def _quietly(check):
        try:
            return check()
        except TimeoutError:
            return False


class VolumeSlider(DockSession):
    """The slider in "Drag" order mode, where a press anywhere else on a button starts a reorder;
    the level is read back from the sound server."""
    SETTINGS = dict(SETTINGS, orderMode="drag", buttons=[
        button(1, "keyboard", "key:b", "B", innerText="b"),
        button(2, "media", "volume", "Volume", isSlider=True),
    ])

    def level(self):
        return self.app.invoke("main", "get_volume")["ok"]

    def shown_level(self):
        return int(self.app.run("main", "return document.querySelector('.volume-slider-input').value"))

    def drag_slider(self, to, step_s):
        drag_range(self.app, "main", ".volume-slider-input", to, step_s)

    def test_a_a_real_drag_in_drag_mode_moves_the_level(self):
        start = poll(lambda: self.level(), what="the sound server's level")
        poll(lambda: self.shown_level() == start, what="the slider at the server's level")
        self.drag_slider(0.2, 0.06)  # slow: every move is sent
        poll(lambda: self.shown_level() < start - 30, what="the thumb moved")
        poll(lambda: self.level() == self.shown_level(), what="the level set where the thumb is")
        self.assertEqual([b["id"] for b in self.config()["buttons"]], [1, 2], "a reorder started")
        self.assertIsNone(self.app.run("main", "return document.querySelector('.dragging')"))

    def test_b_a_fast_drag_ends_at_the_released_level(self):
        before = self.shown_level()
        self.drag_slider(0.75, 0.01)  # moves closer together than the 50 ms limit
        poll(lambda: self.shown_level() > before + 30, what="the thumb moved")
        released = self.shown_level()
        poll(lambda: self.level() == released, what=f"the level set to {released}, where it was let go")
        poll(lambda: self.config().get("lastVolume") == released, what="the released level saved")


if __name__ == "__main__":
    unittest.main()
