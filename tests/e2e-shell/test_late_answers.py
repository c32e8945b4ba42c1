"""Calls answered late, in the real program: boxes left up past the web engine's idle time for the
shared script context its script messages are read in, while the dock goes on calling, then
answered. Each answer settles its call as the page expects, and the program lives through every
round. The engine drops that context some ten seconds after its last use and makes a new one for
the next message; a reply made in the context of a call taken before then has taken the program
down within a few rounds (in the round after such an answer, often the second).

MIRVANE_LATE_ROUNDS sets the number of rounds (default 6; bench/bridge runs 40)."""

import os
import time
import unittest

from mirvane_e2e import ProgramTestCase, close_message_box, poll, process_running, stacking, xprop

ROUNDS = int(os.environ.get("MIRVANE_LATE_ROUNDS", "6"))
CALLS = 80
# Past the engine's idle time for its shared script context (sharedJSContextMaxIdleTime, 10 s in
# WebKitGTK 2.50) with no script message at all: what a user reading a box does to the engine.
IDLE_S = 11.5

# `n` calls at once from the page, each settled as the page sees it.
_BURST = """
const [n, done] = arguments;
const b = window.__MIRVANE__;
Promise.all(Array.from({length: n}, () => b.invoke("plugin:app|version")))
  .then((all) => done(all.every((v) => v === "1.3.0") ? "answered" : JSON.stringify(all)),
        (e) => done("refused: " + String(e && e.message || e)));
"""

# A box of each kind, left open: how its call settles lands in window.__late[kind].
_BOXES = """
const [round] = arguments;
window.__late = {};
for (const buttons of ["ok", "okCancel"]) {
  window.__late[buttons] = "open";
  window.__MIRVANE__.invoke("plugin:dialog|message", {message: "Round " + round, buttons}).then(
    (v) => { window.__late[buttons] = {ok: v}; },
    (e) => { window.__late[buttons] = {error: typeof e === "string" ? e : "not a text: " + String(e)}; });
}
return true;
"""


class LateAnswers(ProgramTestCase):
    def boxes(self, owner_pid):
        """The program's message boxes on screen."""
        return [w for w in stacking() if xprop(w, "_NET_WM_PID") == owner_pid
                and "_NET_WM_WINDOW_TYPE_DIALOG" in xprop(w, "_NET_WM_WINDOW_TYPE")]

    def test_boxes_answered_after_the_engines_idle_time_settle_their_calls(self):
        app = self.app
        program = app.program_pids()[0]
        owner = xprop(app.x_window("main"), "_NET_WM_PID")

        def living(when):
            self.assertTrue(process_running(program), f"the program ended {when}")

        for round_ in range(ROUNDS):
            self.assertEqual(app.run_async("main", _BURST, CALLS), "answered", f"round {round_}")
            app.run("main", _BOXES, round_)
            boxes = poll(lambda: (lambda b: b if len(b) == 2 else None)(self.boxes(owner)),
                         what=f"both boxes of round {round_} on screen")
            time.sleep(IDLE_S)
            living(f"while the boxes of round {round_} were up")
            self.assertEqual(app.run_async("main", _BURST, CALLS), "answered", f"round {round_}")
            for box in boxes:
                close_message_box(box)  # Return: OK, and Cancel in the question
            living(f"at the answers of round {round_}")
            settled = poll(lambda: (lambda s: s if "open" not in s.values() else None)(
                app.run("main", "return window.__late")), what=f"both calls of round {round_} settled")
            self.assertEqual(settled, {"ok": {"ok": None}, "okCancel": {"ok": False}}, f"round {round_}")
        # The engine drops its context of the last answers on its own, with no call on the way.
        time.sleep(IDLE_S)
        living("once the engine had dropped the context of the last answers")
        self.assertEqual(app.run_async("main", _BURST, CALLS), "answered")

if __name__ == "__main__":
    unittest.main()
