"""The volume slider in the real program follows the output the user hears: a new default
output, a sound server that restarts on its socket or starts after the program, and a server that
hangs, which holds no window. Each class runs the program once over a PulseAudio daemon of its
own (SoundServer), so the session's daemon stays as the other suites expect it; the tests of a
class run in name order and each leaves the slider as the next expects it.
"""

import unittest

from mirvane_e2e import (
    OwnSoundServerTestCase, drag_range, poll, read_settings, window_rect, write_settings, xdotool,
)

SETTINGS = {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False,
            "configured": True, "opacity": 0.85, "size": 1, "showNames": True,
            "textSize": "medium", "orderMode": "ctrlDrag", "checkUpdates": False,
            "position": {"x": 300, "y": 200}, "sliderCalibrated": True, "lastVolume": 30,
            "buttons": [{"id": 1, "type": "media", "action": "volume", "label": "Volume",
                         "emoji": "🔊", "isSlider": True}]}

SLIDER = ".volume-slider-input"

# A bridge call of each kind sent together from the dock: the order their answers come back in.
_RACE = """
const [done] = arguments, b = window.__MIRVANE__, order = [];
Promise.all([
  b.invoke("get_volume", {}).then(() => order.push("get_volume")),
  b.invoke("path_is_dir", {path: "/"}).then(() => order.push("path_is_dir")),
]).then(() => done(order), (e) => done(String(e)));
"""


class SliderOverOwnServer(OwnSoundServerTestCase):
    @classmethod
    def prepare(cls, app):
        write_settings(app, SETTINGS)

    def shown(self):
        return int(self.app.run("main", f"return document.querySelector('{SLIDER}').value"))

    def drag_sets(self, to, sink=None):
        """Drags the slider to the fraction `to`; answers the level it was let go at once the
        sink holds it and it is saved as the last volume."""
        before = self.shown()
        drag_range(self.app, "main", SLIDER, to)
        try:
            poll(lambda: abs(self.shown() - before) > 10, what="the thumb moved")
        except TimeoutError as e:
            # What the drag met, for a failure that has been seen only in whole runs of the suite.
            seen = self.app.run("main", """const el = document.querySelector(arguments[0]);
                const r = el.getBoundingClientRect();
                return {rect: [r.x, r.y, r.width, r.height], value: el.value, focused: document.activeElement.className,
                        atMiddle: (document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2) || {}).className}""",
                                SLIDER)
            raise AssertionError(f"{e}: from {before}; the dock at {window_rect(self.app.x_window('main'))}, "
                                 f"the pointer at {xdotool('getmouselocation')}, the range {seen}") from e
        released = self.shown()
        poll(lambda: self.server.level(sink) == released,
             what=f"{sink or self.server.sink} at {released}, where the thumb was let go")
        poll(lambda: read_settings(self.app).get("lastVolume") == released,
             what=f"{released} saved as the last volume")
        return released

    def shows(self, level, what):
        poll(lambda: self.shown() == level, what=f"the slider at {level}: {what}")


class ADefaultOutputPluggedIn(SliderOverOwnServer):
    def test_a_the_slider_follows_the_new_default_and_leaves_the_old_one(self):
        self.server.pactl("set-sink-volume", self.server.sink, "40%")
        self.shows(40, "the only sink")
        self.server.pactl("load-module", "module-null-sink", "sink_name=headset")
        self.server.pactl("set-sink-volume", "headset", "100%")
        self.server.pactl("set-default-sink", "headset")
        self.shows(100, "the headset, the new default")
        self.drag_sets(0.25, "headset")
        self.assertEqual(self.server.level(), 40, "the old sink, which nobody hears, untouched")

    def test_b_when_the_default_goes_the_next_one_is_driven(self):
        modules = self.server.pactl("list", "short", "modules").splitlines()
        headset = next(m.split()[0] for m in modules if "sink_name=headset" in m)
        self.server.pactl("unload-module", headset)
        self.shows(40, "the sink the server falls back on")
        self.drag_sets(0.7)


class ASoundServerRestart(SliderOverOwnServer):
    def test_a_a_drag_sets_the_level(self):
        self.shows(self.server.level(), "the server's level")
        self.drag_sets(0.5)

    def test_b_a_hung_server_holds_no_window(self):
        self.server.pause()
        try:
            order = self.app.run_async("main", _RACE)
        finally:
            self.server.resume()
        self.assertEqual(order, ["path_is_dir", "get_volume"],
                         "a command sent after a volume read is answered while the read waits")

    def test_c_after_a_restart_on_the_same_socket_the_slider_drives_the_new_server(self):
        self.server.stop()
        self.server.start()
        self.server.pactl("set-sink-volume", self.server.sink, "30%")
        self.shows(30, "the restarted server's level")
        self.drag_sets(0.1)


class ASoundServerThatStartsLate(SliderOverOwnServer):
    START_SERVER_FIRST = False

    def test_a_the_slider_comes_alive_once_the_server_is_up(self):
        self.shows(30, "the last volume, with no server to ask")
        self.server.start()
        self.server.pactl("set-sink-volume", self.server.sink, "70%")
        self.shows(70, "the server that started after the program")
        self.drag_sets(0.2)


if __name__ == "__main__":
    unittest.main()
