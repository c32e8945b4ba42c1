"""The real dispatcher and table, end to end through the command runner."""
import unittest

from invoke_client import Sandbox

CONFIG = {
    "version": 2, "theme": "dark", "language": "es", "isFirstRun": False, "configured": True,
    "buttons": [{"id": 1, "type": "system", "action": "timer:300", "label": "Timer 5:00"}],
    "opacity": 0.85, "size": 1.0,
}


class Dispatcher(unittest.TestCase):
    def setUp(self):
        self.box = Sandbox()

    def tearDown(self):
        self.box.close()

    def test_names_match_exactly(self):
        for name in ["Load_config", "load_config ", "load_confi", "get_cajon_assets", "plugin:foo"]:
            self.assertEqual(self.box.call(name), {"err": f"Command {name} not found"})

    def test_rejections_name_the_key_and_the_command(self):
        cases = [
            ("open_url", {}, "invalid args `url` for command `open_url`: command open_url missing required key url"),
            ("save_palettes", {}, "invalid args `data` for command `save_palettes`: command save_palettes missing required key data"),
            ("save_config", {"config": None}, "invalid args `config` for command `save_config`: invalid type: null, expected struct AppConfig"),
            ("save_config", {}, "invalid args `config` for command `save_config`: command save_config missing required key config"),
            ("save_config", {"config": {}}, "invalid args `config` for command `save_config`: missing field `version`"),
            ("save_config", {"config": CONFIG, "base": {"theme": "dark"}}, "invalid args `base` for command `save_config`: missing field `version`"),
            ("export_config", {"config": CONFIG, "filePath": 7}, "invalid args `filePath` for command `export_config`: invalid type: integer `7`, expected a string"),
            ("stik_tween_step", {"x": 1, "y": "2", "w": True, "h": 4}, "invalid args `y` for command `stik_tween_step`: invalid type: string \"2\", expected f64"),
            ("open_shortcut", {"target": None}, "invalid args `target` for command `open_shortcut`: invalid type: null, expected a string"),
        ]
        for cmd, args, text in cases:
            with self.subTest(cmd=cmd, args=args):
                self.assertEqual(self.box.call(cmd, args), {"err": text})

    def test_task_commands_read_their_arguments_in_the_task(self):
        # The runner waits for the task's answer; the rejection is the dispatcher's own text.
        self.assertEqual(self.box.call("get_preview", {"path": "/", "px": -1}),
                         {"err": "invalid args `px` for command `get_preview`: invalid value: integer `-1`, expected u32"})
        self.assertEqual(self.box.call("lupa_start", {"x": 3.5, "y": 0, "w": 1, "h": 1, "once": True}),
                         {"err": "invalid args `x` for command `lupa_start`: invalid type: floating point `3.5`, expected i32"})

    def test_a_bytes_payload_is_rejected_for_the_first_json_argument(self):
        lines, rc, _ = self.box.run([{"cmd": "save_notes", "bytes": True}, {"cmd": "load_notes", "bytes": True}])
        self.assertEqual(lines, [
            {"err": "invalid args `data` for command `save_notes`: command save_notes expected a value for key data but the IPC call used a bytes payload"},
            {"ok": None},
        ])

    def test_bad_input_changes_nothing_on_disk(self):
        # Seed every document, then send each storage command an argument it must refuse.
        self.box.call("save_config", {"config": CONFIG})
        self.box.call("save_palettes", {"data": {"p": 1}})
        self.box.call("save_notes", {"data": {"n": 1}})
        export = self.box.path("out.mirvane")
        before = self.box.snapshot()
        bad = [
            ("save_config", {"config": {"version": -1, "theme": "x", "language": "es"}}),
            ("save_config", {"config": [1]}),
            ("save_config", {"config": CONFIG, "base": 5}),
            ("export_config", {"config": CONFIG}),
            ("export_config", {"config": "x", "filePath": export}),
            ("save_palettes", {"dato": {}}),
            ("save_notes", []),
        ]
        for cmd, args in bad:
            with self.subTest(cmd=cmd):
                self.assertIn("err", self.box.call(cmd, args))
        self.assertEqual(self.box.snapshot(), before)

    def test_replies_come_in_request_order_with_events_just_before_their_reply(self):
        lines, rc, _ = self.box.run([
            {"cmd": "load_palettes"},
            {"cmd": "save_palettes", "args": {"data": [1, {"b": 2, "a": 1}]}},
            {"cmd": "close_configurator"},
        ], ["--window", "palette"])
        self.assertEqual(rc, 0)
        self.assertEqual(lines, [
            {"ok": None},
            {"event": "palettes-updated", "to": None, "payload": [1, {"a": 1, "b": 2}]},
            {"ok": None},
            {"ok": None},
        ])

    def test_exit_app_ends_with_code_zero_without_answering(self):
        lines, rc, _ = self.box.run([
            {"cmd": "load_palettes"},
            {"cmd": "exit_app", "args": {"ignored": True}},
            {"cmd": "load_notes"},
        ])
        self.assertEqual(rc, 0)
        self.assertEqual(lines, [{"ok": None}], "earlier replies are flushed; exit_app prints nothing")

    def test_the_calling_window_must_be_a_webview_window(self):
        geometry = {"x": 10.5, "y": -10.5, "w": 199.4, "h": 1e12}
        self.assertEqual(self.box.call("stik_tween_step", geometry, label="stikka-7"),
                         {"err": "current webview is not a WebviewWindow"})
        self.assertEqual(self.box.call("stik_tween_step", geometry, label="stikka-7",
                                       options=["--window", "stikka-7"]), {"ok": None})
        self.assertEqual(self.box.call("stik_tween_step", geometry, label="stikka-7",
                                       options=["--window", "stikka-7", "--moves-fail"]),
                         {"err": "stik_tween_step: SetWindowPos falló"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
