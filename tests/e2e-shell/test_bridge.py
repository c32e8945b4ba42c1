"""The invoke bridge on the real program, tried as a hostile or careless page script would:
every call settles within a second, with the result or a rejection that names the command, and
the program answers the next call."""

import json
import unittest

from mirvane_e2e import ProgramTestCase, poll

# Runs `build` (a function body that answers the arguments) in the page, invokes `cmd` with what
# it answers, and reports how the call settled, or that it had not settled after a second.
_SETTLE = """
const [cmd, build, done] = arguments;
const args = (new Function(build))();
const late = new Promise((r) => setTimeout(() => r({unsettled: true}), 1000));
const call = window.__MIRVANE__.invoke(cmd, args).then(
  (v) => ({ok: v === undefined ? null : v}),
  (e) => ({error: typeof e === "string" ? e : "not a text: " + String(e)}));
Promise.race([call, late]).then(done);
"""

# A 16 MiB text saved and read back, compared inside the page (WebDriver need not carry it).
_BIG = """
const done = arguments[0];
const big = "x".repeat(16 << 20) + "é";
const b = window.__MIRVANE__;
b.invoke("save_notes", {data: {big}})
  .then(() => b.invoke("load_notes"))
  .then((notes) => done({same: notes.big === big, length: notes.big.length}),
        (e) => done({error: String(e)}));
"""

_DEEP_ARRAY = "let a = []; for (let i = 1; i < %d; i++) a = [a]; return {data: a};"
_DEEP_OBJECT = "let o = {}; for (let i = 1; i < %d; i++) o = {o}; return {data: o};"


class Bridge(ProgramTestCase):
    def settle(self, build, cmd="save_notes", label="main"):
        return self.app.run_async(label, _SETTLE, cmd, build)

    def assert_answers_next_call(self):
        self.assertEqual(self.app.invoke("main", "plugin:app|version"), {"ok": "1.3.0"})

    def notes(self):
        return self.app.invoke("main", "load_notes")

    def test_every_call_settles_with_what_json_makes_of_its_arguments(self):
        refused = "invalid args for command `save_notes`: "
        rows = [
            # (what the page passes, how the call settles, what load_notes then answers)
            ("return {data: {f: () => 1, n: 1}};", {"ok": None}, {"n": 1}),
            ("return {data: {a: NaN, b: Infinity, c: undefined, d: [undefined], n: 2}};",
             {"ok": None}, {"a": None, "b": None, "d": [None], "n": 2}),
            ("const c = {a: 1}; c.self = c; return {data: c};",
             {"error": refused + "JSON.stringify cannot serialize cyclic structures."},
             {"a": None, "b": None, "d": [None], "n": 2}),
            ("return {data: {n: 10n}};",
             {"error": refused + "JSON.stringify cannot serialize BigInt."},
             {"a": None, "b": None, "d": [None], "n": 2}),
        ]
        for build, settled, stored in rows:
            with self.subTest(build=build):
                self.assertEqual(self.settle(build), settled)
                self.assertEqual(self.notes(), {"ok": stored})
                self.assert_answers_next_call()

    def test_arguments_nested_too_deep_are_refused_at_once(self):
        # Deeper than our JSON reader's limit: its own text, from the command.
        got = self.settle(_DEEP_ARRAY % 10000)
        self.assertTrue(got.get("error", "").startswith(
            "invalid args `data` for command `save_notes`: recursion limit exceeded at line 1 "
            "column "), got)
        self.assert_answers_next_call()
        # Deep enough to make the engine's JSON writer crawl: refused in the page, at once.
        for build in (_DEEP_ARRAY % 50000, _DEEP_OBJECT % 50000, _DEEP_ARRAY % 200000):
            with self.subTest(build=build):
                self.assertEqual(self.settle(build), {
                    "error": "invalid args for command `save_notes`: nested deeper than 20000 "
                             "levels"})
                self.assert_answers_next_call()

    def test_a_16_mib_argument_goes_through(self):
        got = self.app.run_async("main", _BIG)
        self.assertEqual(got, {"same": True, "length": (16 << 20) + 1})
        self.assert_answers_next_call()

    def test_facility_calls_read_json_and_pass_payloads_on_as_written(self):
        app = self.app
        app.listen("main", "e2e-order")
        # Members keep the order the page wrote them in; NaN arrives as null.
        self.assertEqual(self.settle(
            "return {event: 'e2e-order', payload: {z: 1, a: NaN, m: [2.5, 'é']}};",
            cmd="plugin:event|emit"), {"ok": None})
        poll(lambda: app.events("main", "e2e-order"), what="e2e-order delivered")
        self.assertEqual(app.run("main", "return JSON.stringify(window.__e2eEvents['e2e-order'])"),
                         json.dumps([{"z": 1, "a": None, "m": [2.5, "é"]}],
                                    separators=(",", ":"), ensure_ascii=False))
        # A facility's own argument texts are unchanged.
        self.assertEqual(self.settle("return {event: 7};", cmd="plugin:event|emit"),
                         {"error": "invalid argument `event`: expected an event name"})
        self.assertEqual(self.settle("const c = {}; c.c = c; return {event: 'x', payload: c};",
                                     cmd="plugin:event|emit"),
                         {"error": "invalid args for command `plugin:event|emit`: JSON.stringify "
                                   "cannot serialize cyclic structures."})
        self.assertEqual(self.settle("return {data: 'x'};", cmd="plugin:window|center"),
                         {"error": "Command plugin:window|center not allowed by ACL"})
        self.assert_answers_next_call()

    def test_a_reply_for_a_page_that_went_away_is_dropped(self):
        app = self.app
        self.assertEqual(app.create_window("main", {
            "label": "notepad", "url": "index.html?window=notepad", "width": 300,
            "height": 200}), {"ok": None})
        # The message box keeps its call open until it closes, which it does with its window.
        app.run("notepad", "window.__MIRVANE__.invoke('plugin:dialog|message', "
                           "{message: 'bridge test'}); return true")
        app.close("notepad")
        poll(lambda: "notepad" not in app.invoke("main", "plugin:window|get_all_windows")["ok"],
             what="notepad closed")
        self.assert_answers_next_call()


if __name__ == "__main__":
    unittest.main()
