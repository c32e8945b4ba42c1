"""The dock in the real program, driven with real X input (xdotool), beside a real stand-in for
the drawing application: the observer, an X client of another process that records the keys it
receives. One run of the program for the whole class; the tests run in name order and each
leaves the dock as the next expects it.
"""

import json
import os
import struct
import subprocess
import time
import unittest

from mirvane_e2e import Mirvane, poll, xwininfo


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
            "checkUpdates": False, "position": {"x": 300, "y": 200}}


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, timeout=10)


class Dock(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.app = app = Mirvane()
        folder = os.path.join(app.home, "data", "com.mirvane.app")
        os.makedirs(folder)
        cls.config_path = os.path.join(folder, "config.json")
        with open(cls.config_path, "w") as f:
            json.dump(SETTINGS, f)
        app.start()
        app.wait_for_window("main")
        cls.dock_id = app.x_window("main")
        poll(lambda: app.run("main", "return document.querySelectorAll('.dock-btn').length") == 8,
             what="the dock's buttons")
        # The application in front, started after the dock: the last foreign window in front.
        cls.keys_path = os.path.join(app.home, "observer.txt")
        cls.observer = subprocess.Popen([os.environ["MIRVANE_OBSERVER"], "--focus", "--out",
                                         cls.keys_path], stdin=subprocess.PIPE)
        cls.observer_id = poll(lambda: next((l.split()[1] for l in cls.keys()
                                             if l.startswith("ready")), None), what="observer")

    @classmethod
    def tearDownClass(cls):
        cls.observer.stdin.close()
        cls.observer.wait(10)
        cls.app.stop()

    # ---- helpers -------------------------------------------------------------------------------
    @classmethod
    def keys(cls):
        with open(cls.keys_path) as f:
            return f.read().splitlines()

    def config(self):
        with open(self.config_path) as f:
            return json.load(f)

    def rect(self, label):
        info = xwininfo(self.app.x_window(label))
        return tuple(int(info[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                            "Width", "Height"))

    @staticmethod
    def rect_of_id(wid):
        info = xwininfo(wid)
        return tuple(int(info[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                            "Width", "Height"))

    def point(self, selector, label="main", index=0):
        """The screen point at the centre of the element in the window's page."""
        x, y, _, _ = self.rect(label)
        r = self.app.run(label, """
            const r = document.querySelectorAll(arguments[0])[arguments[1]].getBoundingClientRect();
            return [r.x + r.width / 2, r.y + r.height / 2]""", selector, index)
        return x + round(r[0]), y + round(r[1])

    def click(self, selector, label="main", index=0, button=1):
        x, y = self.point(selector, label, index)
        xdo("mousemove", x, y)
        xdo("click", button)

    def active_window(self):
        out = subprocess.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], capture_output=True,
                             text=True, timeout=10).stdout
        return int(out.split("#")[-1].strip().split(",")[0], 16)

    def visible(self, label):
        return self.app.invoke("main", "plugin:window|is_visible", {"label": label}).get("ok")

    def labels(self):
        return self.app.invoke("main", "plugin:window|get_all_windows")["ok"]

    def open_menu_on(self, selector):
        self.click(selector, button=3)
        poll(lambda: self.visible("contextmenu"), what="the context menu shown")
        # Shown and fitted: the panel drawn, the window at the panel's size.
        poll(lambda: self.app.run("contextmenu", "return !!document.querySelector('.ctx-menu-window')"),
             what="the menu drawn")

    def menu_item(self, icon):
        index = self.app.run("contextmenu", """
            return [...document.querySelectorAll('.menu-item')].findIndex(
              (e) => e.textContent.startsWith(arguments[0]))""", icon)
        self.click(".menu-item", "contextmenu", index)

    # ---- the tests -----------------------------------------------------------------------------
    def test_a_key_and_chord_buttons_type_into_the_application_in_front(self):
        observer = int(self.observer_id, 16)
        self.assertEqual(self.active_window(), observer)
        self.click(".dock-btn.keyboard")
        poll(lambda: "key release b state=0x0 keycode=56" in "\n".join(self.keys()), what="b typed")
        poll(lambda: self.active_window() == observer, what="the focus back on the observer")
        self.click(".dock-btn.mix-btn")
        poll(lambda: any(l.startswith("key release Z") for l in self.keys()), what="the chord typed")
        presses = [l.split()[2] for l in self.keys() if l.startswith("key press")]
        self.assertEqual(presses, ["b", "Control_L", "Shift_L", "Z"])
        # Ctrl and Shift are held while Z goes down: the application sees Ctrl+Shift+Z.
        z = next(l for l in self.keys() if l.startswith("key press Z"))
        self.assertEqual(int(z.split("state=")[1].split()[0], 16) & 0x5, 0x5)
        poll(lambda: self.active_window() == observer, what="the focus back on the observer")

    def test_b_the_menu_stays_8_px_inside_the_monitor_and_off_the_dock(self):
        app = self.app
        _, _, w, h = self.rect("main")
        root = xwininfo("-root")
        sw, sh = int(root["Width"]), int(root["Height"])
        # The dock in the bottom-right corner; the click on its right-most button.
        app.invoke("main", "plugin:window|set_position", {"x": sw - w, "y": sh - h - 2})
        poll(lambda: self.rect("main")[:2] == (sw - w, sh - h - 2), what="the dock moved")
        self.open_menu_on(".tools-row > div:last-child .dock-btn")
        dock_top = sh - h - 2
        mx, my, mw, mh = poll(
            lambda: (lambda r: r if r[0] + r[2] == sw - 8 and r[1] + r[3] == dock_top - 4 else None)(
                self.rect("contextmenu")),
            what="the menu 8 px inside the right edge and 4 px above the dock")
        self.assertEqual(mw, 250)
        xdo("key", "Escape")
        poll(lambda: not self.visible("contextmenu"), what="the menu hidden on Escape")
        app.invoke("main", "plugin:window|set_position", {"x": 300, "y": 200})
        poll(lambda: self.rect("main")[:2] == (300, 200), what="the dock back")
        # A click elsewhere takes the focus away: the menu hides itself.
        self.open_menu_on(".clock-btn")
        ox, oy, ow, oh = self.rect_of_id(self.observer_id)
        xdo("mousemove", ox + 20, oy + oh - 20)
        xdo("click", 1)
        poll(lambda: not self.visible("contextmenu"), what="the menu hidden when it lost the focus")

    def test_c_a_rename_through_the_menu_reaches_the_settings_file(self):
        self.open_menu_on(".dock-btn.keyboard")
        self.menu_item("✏️")
        poll(lambda: self.app.run("contextmenu", "return document.activeElement.className") == "rename-input",
             what="the rename field focused")
        xdo("key", "ctrl+a")
        xdo("type", "Brush")
        xdo("key", "Return")
        poll(lambda: self.config()["buttons"][0]["label"] == "Brush", what="the new name saved")
        self.assertEqual(self.config()["buttons"][0]["innerText"], "Brush")
        poll(lambda: not self.visible("contextmenu"), what="the menu closed")

    def test_d_ctrl_drag_moves_a_button(self):
        start = self.point(".button-wrapper", index=2)  # the clock
        end = self.point(".button-wrapper", index=3)  # the date clock (the separator is between)
        xdo("mousemove", *start)
        xdo("keydown", "ctrl")
        xdo("mousedown", 1)
        for i in range(1, 6):
            xdo("mousemove", start[0] + (end[0] - start[0]) * i // 5, start[1])
            time.sleep(0.02)
        xdo("mouseup", 1)
        xdo("keyup", "ctrl")
        poll(lambda: [b["id"] for b in self.config()["buttons"]][:6] == [1, 2, 4, 5, 3, 6],
             what="the clock moved after the date clock")

    def test_e_positioning_mode_saves_the_new_place(self):
        self.open_menu_on(".clock-btn")
        self.menu_item("📍")
        poll(lambda: self.app.run("main", "return !!document.querySelector('.positioning-fix-btn')"),
             what="positioning mode")
        x0, y0, _, _ = self.rect("main")
        start = self.point(".positioning-overlay")
        xdo("mousemove", *start)
        xdo("mousedown", 1)
        for i in range(1, 11):
            xdo("mousemove", start[0] + 12 * i, start[1] + 6 * i)
            time.sleep(0.02)
        xdo("mouseup", 1)
        poll(lambda: self.rect("main")[:2] == (x0 + 120, y0 + 60), what="the dock moved")
        poll(lambda: self.config()["position"] == {"x": x0 + 120, "y": y0 + 60, "scaleFactor": 1},
             what="the new place saved")
        self.click(".positioning-fix-btn")
        poll(lambda: not self.app.run("main", "return !!document.querySelector('.positioning-fix-btn')"),
             what="positioning mode over")

    def test_f_notes_palette_and_drawer_buttons_open_and_close_their_windows(self):
        for action, label in (("notepad", "notepad"), ("palette", "palette"), ("cajon", "cajon")):
            with self.subTest(label=label):
                index = [b["action"] for b in self.config()["buttons"]].index(action)
                selector = f".tools-row > div:nth-child({index + 1}) .dock-btn"
                self.click(selector)
                poll(lambda: label in self.labels(), what=f"{label} opened")
                self.click(selector)
                poll(lambda: label not in self.labels(), what=f"{label} closed")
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


if __name__ == "__main__":
    unittest.main()
