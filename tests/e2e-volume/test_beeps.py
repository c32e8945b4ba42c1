"""The dock's beeps in the real program reach the sound server at their time after a start that
nobody touched: the alarm set the day before rings aloud, with no click since the start. The
program runs over a PulseAudio daemon of the test's own (SoundServer); a sound the program plays
is a sink input there.
"""

import time
import unittest

from mirvane_e2e import OwnSoundServerTestCase, poll, write_settings

# The least time from writing the settings to the alarm's minute: the program is up and the dock
# drawn well before it, on a loaded machine too.
LEAD_S = 25


def next_minute(lead_s):
    """The first whole local minute at least `lead_s` seconds from now: (its epoch seconds, "HH:MM")."""
    at = (int(time.time() + lead_s) // 60 + 1) * 60
    return at, time.strftime("%H:%M", time.localtime(at))


class AnAlarmAfterAStartNobodyTouched(OwnSoundServerTestCase):
    @classmethod
    def prepare(cls, app):
        cls.rings_at, hhmm = next_minute(LEAD_S)
        write_settings(app, {
            "version": 1, "theme": "dark", "language": "en", "isFirstRun": False, "configured": True,
            "opacity": 0.85, "size": 1, "showNames": True, "textSize": "medium", "checkUpdates": False,
            "position": {"x": 300, "y": 200},
            "buttons": [{"id": 1, "type": "system", "action": f"alarm:{hhmm}", "label": "Alarm", "emoji": "⏰"}]})

    def streams(self):
        return [line for line in self.server.pactl("list", "short", "sink-inputs").splitlines() if line.strip()]

    def ringing(self):
        return self.app.run("main", "const b = document.querySelector('.alarm-btn');"
                                    "return !!b && b.classList.contains('ringing')")

    def test_the_alarm_sounds_at_its_time(self):
        poll(lambda: self.app.run("main", "return !!document.querySelector('.alarm-btn')"), what="the alarm button")
        # Quiet until its minute: nothing of the program plays before.
        while time.time() < self.rings_at - 1:
            self.assertEqual(self.streams(), [], "a sound before the alarm's time")
            self.assertFalse(self.ringing(), "ringing before its time")
            time.sleep(0.5)
        poll(self.ringing, timeout=10, what="the alarm ringing")
        poll(self.streams, timeout=10, what="the alarm's beep reaching the sound server")
        self.assertLess(time.time() - self.rings_at, 15, "the beep came at the alarm's time")


if __name__ == "__main__":
    unittest.main()
