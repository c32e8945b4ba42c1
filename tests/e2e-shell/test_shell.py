"""The webview shell on the real program, driven through WebKitWebDriver."""

import os
import re
import subprocess
import unittest
import urllib.parse

from mirvane_e2e import Mirvane, ProgramTestCase, poll, xprop, xwininfo

# An iframe of another origin tries every way in: the bridge object, the top frame's bridge and
# a direct post without the key. It reports back to the top frame with postMessage.
_FOREIGN_FRAME = """
const done = arguments[arguments.length - 1];
const page = `<script>
  const report = (r) => parent.postMessage(JSON.stringify(r), "*");
  const r = { own: typeof window.__MIRVANE__ };
  try { r.parent = String(parent.__MIRVANE__.label); } catch (e) { r.parent = "blocked"; }
  const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.mirvane;
  if (!h) { r.post = "no handler"; report(r); }
  else h.postMessage({ cmd: "plugin:window|scale_factor", args: {} })
    .then((v) => { r.post = "answered " + v; report(r); },
          (e) => { r.post = "refused"; report(r); });
<\\/script>`;
window.addEventListener("message", (e) => done(JSON.parse(e.data)), { once: true });
const f = document.createElement("iframe");
f.src = "data:text/html," + encodeURIComponent(page);
document.body.appendChild(f);
"""

_FETCH = """
const [url, range, done] = arguments;
fetch(url, range ? { headers: { Range: range } } : {}).then(
  async (r) => done({ status: r.status, body: await r.text(), range: r.headers.get("content-range") }),
  (e) => done({ failed: String(e) }));
"""

_FETCH_TEXT = """
const [path, done] = arguments;
fetch(path).then(
  async (r) => done({status: r.status, type: r.headers.get("content-type"), body: await r.text()}),
  (e) => done({failed: String(e)}));
"""

_FORGED = """
const [key, done] = arguments;
window.webkit.messageHandlers.mirvane.postMessage({ key, cmd: "plugin:window|scale_factor", args: {} })
  .then((v) => done("answered " + v), (e) => done("refused: " + (e && e.message || e)));
"""


class Shell(ProgramTestCase):
    def test_main_is_a_centred_frameless_always_on_top_window_without_taskbar_entry(self):
        wid = self.app.x_window("main")
        state = poll(lambda: (lambda s: s if "_NET_WM_STATE_ABOVE" in s else None)(
            xprop(wid, "_NET_WM_STATE")), what="ABOVE on main")
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
        # Motif hints: the decorations flag (bit 1) set and no decorations asked for.
        hints = xprop(wid, "_MOTIF_WM_HINTS").split("=", 1)[1].split(",")
        self.assertTrue(int(hints[0], 16) & 2)
        self.assertEqual(int(hints[2], 16), 0)
        info = xwininfo(wid)
        self.assertEqual((info["Width"], info["Height"]), ("400", "200"))
        self.assertEqual(info["Depth"], "32")  # an RGBA visual: the page can be see-through
        root = xwininfo("-root")
        x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
        self.assertLessEqual(abs(x - (int(root["Width"]) - 400) // 2), 1)
        self.assertLessEqual(abs(y - (int(root["Height"]) - 200) // 2), 1)
        self.assertEqual(xprop(wid, "WM_NAME").split("=", 1)[1].strip(), '"Mirvane"')

    def test_the_app_origin_serves_the_embedded_front_end(self):
        page = self.app.run_async("main", _FETCH_TEXT, "/index.html")
        self.assertEqual((page["status"], page["type"]), (200, "text/html; charset=utf-8"))
        self.assertIn('<html lang="en">', page["body"])
        self.assertIn('<div id="root"></div>', page["body"])
        # Unknown paths and the root fall back to the page; the query plays no part.
        for path in ("/", "/nope.js", "/assets/missing.css", "/index.html?window=configurator",
                     "/?window=palette&cat=extras"):
            with self.subTest(path=path):
                self.assertEqual(self.app.run_async("main", _FETCH_TEXT, path), page)
        # Every file the page names was embedded, and answers with the type of its extension.
        named = re.findall(r'(?:src|href)="(/assets/[^"]+)"', page["body"])
        self.assertTrue(any(n.endswith(".js") for n in named), named)
        self.assertTrue(any(n.endswith(".css") for n in named), named)
        types = {".js": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8"}
        for path in named:
            with self.subTest(path=path):
                got = self.app.run_async("main", _FETCH_TEXT, path)
                self.assertEqual((got["status"], got["type"]),
                                 (200, types[os.path.splitext(path)[1]]))
                self.assertTrue(got["body"])

    def test_windows_carry_the_32_pixel_icon_made_from_the_icon_set(self):
        values = subprocess.run(
            ["xprop", "-id", self.app.x_window("main"), "-notype", "32c", "_NET_WM_ICON"],
            capture_output=True, text=True, timeout=10).stdout
        pixels = [int(v) for v in values.split("=", 1)[1].split(",")]
        self.assertEqual(pixels[:2], [32, 32])
        argb = pixels[2:2 + 32 * 32]
        self.assertEqual(len(argb), 32 * 32)
        # The logo has transparent corners and an opaque middle.
        self.assertEqual(argb[0] >> 24, 0)
        self.assertEqual(argb[16 * 32 + 16] >> 24, 255)

    def test_invoke_round_trip_and_rejections(self):
        self.assertEqual(self.app.invoke("main", "plugin:window|scale_factor"), {"ok": 1})
        self.assertEqual(self.app.invoke("main", "plugin:window|inner_size"),
                         {"ok": {"width": 400, "height": 200}})
        self.assertEqual(self.app.invoke("main", "no_such_command", {"a": 1}),
                         {"error": "Command no_such_command not found"})
        # Outside the permission set even for `main`, and `main` does not move.
        before = self.app.invoke("main", "plugin:window|outer_position")
        self.assertEqual(self.app.invoke("main", "plugin:window|center"),
                         {"error": "Command plugin:window|center not allowed by ACL"})
        self.assertEqual(self.app.invoke("main", "plugin:window|outer_position"), before)
        self.assertEqual(
            self.app.invoke("main", "plugin:shell|execute", {"program": "sh"}),
            {"error": "program not allowed on the configured shell scope: sh"})

    def test_calls_without_the_key_are_refused(self):
        for key in ("0" * 32, "", None):
            with self.subTest(key=key):
                got = self.app.run_async("main", _FORGED, key)
                self.assertTrue(got.startswith("refused"), got)

    def test_a_frame_of_another_origin_cannot_invoke(self):
        got = self.app.run_async("main", _FOREIGN_FRAME)
        self.assertEqual(got, {"own": "undefined", "parent": "blocked", "post": "refused"})

    def test_local_files_are_served_only_inside_their_folders_with_ranges(self):
        data = os.path.join(self.app.home, "data", "com.mirvane.app")
        companion = os.path.join(data, "companion")
        os.makedirs(companion, exist_ok=True)
        inside = os.path.join(companion, "clip é 1.bin")
        with open(inside, "wb") as f:
            f.write(b"0123456789")
        secret = os.path.join(data, "config.json")  # beside the folder, not in it
        with open(secret, "w") as f:
            f.write("{}")
        os.symlink(secret, os.path.join(companion, "link-out.json"))

        def url(path):
            return "asset://localhost" + urllib.parse.quote(path)

        self.assertEqual(self.app.run_async("main", _FETCH, url(inside), None),
                         {"status": 200, "body": "0123456789", "range": None})
        self.assertEqual(self.app.run_async("main", _FETCH, url(inside), "bytes=2-5"),
                         {"status": 206, "body": "2345", "range": "bytes 2-5/10"})
        for path in (secret, os.path.join(companion, "link-out.json"),
                     companion + "/../config.json", "/etc/passwd"):
            with self.subTest(path=path):
                got = self.app.run_async("main", _FETCH, url(path), None)
                self.assertEqual(got["status"], 403, got)

    def test_windows_by_label_events_and_the_permission_set(self):
        app = self.app
        for label in ("notepad", "palette"):
            self.assertEqual(app.create_window("main", {
                "label": label, "url": f"index.html?window={label}&first=1",
                "width": 320, "height": 240, "decorations": False}), {"ok": None})
            app.listen(label, "e2e-ping")
            app.listen(label, "e2e-marker")

        # A second window with a label in use is refused; the first keeps its page.
        again = app.invoke("main", "plugin:webview|create_webview_window", {"options": {
            "label": "notepad", "url": "index.html?window=notepad&second=1"}})
        self.assertEqual(again, {"error": 'a window with the label "notepad" already exists'})
        self.assertEqual(app.run("notepad", "return location.search"), "?window=notepad&first=1")
        self.assertEqual(sorted(app.invoke("main", "plugin:window|get_all_windows")["ok"]),
                         ["main", "notepad", "palette"])

        # An addressed event reaches only its window; the later broadcast shows delivery is done.
        self.assertEqual(app.invoke("main", "plugin:event|emit_to",
                                    {"target": "notepad", "event": "e2e-ping", "payload": {"n": 1}}),
                         {"ok": None})
        app.invoke("main", "plugin:event|emit", {"event": "e2e-marker", "payload": "m"})
        self.assertEqual(app.wait_events("notepad", "e2e-ping"), [{"n": 1}])
        self.assertEqual(app.wait_events("palette", "e2e-marker"), ["m"])
        self.assertEqual(app.events("palette", "e2e-ping"), [])

        # Focus changes reach the window as notices.
        app.listen("notepad", "window-focus")
        app.invoke("main", "plugin:window|set_focus", {"label": "notepad"})
        self.assertIn({"focused": True}, app.wait_events("notepad", "window-focus"))

        # A label outside the permission set may call no facility command at all.
        self.assertEqual(app.create_window("main", {"label": "lupa", "width": 200, "height": 100}),
                         {"ok": None})
        self.assertEqual(app.invoke("lupa", "plugin:window|scale_factor"),
                         {"error": "Command plugin:window|scale_factor not allowed by ACL"})
        self.assertEqual(app.invoke("lupa", "no_such_command"),
                         {"error": "Command no_such_command not found"})
        self.assertEqual(app.invoke("palette", "plugin:window|scale_factor"), {"ok": 1})

        # Closing one window leaves the others running.
        self.assertEqual(app.invoke("main", "plugin:window|close", {"label": "lupa"}), {"ok": None})
        poll(lambda: "lupa" not in app.invoke("main", "plugin:window|get_all_windows")["ok"],
             what="lupa closed")


if __name__ == "__main__":
    unittest.main()
