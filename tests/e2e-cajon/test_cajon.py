"""The drawer window in the real program: its host with a probe page standing in for the drawer
and teaser pages, then the real pages with the clipboard, drag and drop and the file dialog."""

import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

from mirvane_e2e import (
    ProgramTestCase, active_window, click_to_focus, client_list, clipboard, clipboard_offer, end_process, move_pointer,
    open_dock_menu, pick_menu_item, poll, press_at, probe_install, read_settings, real_click, release_button,
    screen_point, stacking, transient_for, window_rect, write_settings, xdotool, xprop,
)

HERE = os.path.dirname(os.path.abspath(__file__))
PROBE = os.path.join(HERE, "probe.html")

# The teaser's Support button opens the settings window through the store's `openConfigurator`,
# which the side-window actions bring; a tree without them checks the rest of the teaser.
with open(os.path.join(HERE, "..", "..", "ui", "src", "shared", "actions", "sideWindows.ts")) as _f:
    STORE_OPENS_CONFIGURATOR = "openConfigurator" in _f.read()

def settings(**changes):
    doc = {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False, "configured": True,
           "opacity": 0.85, "size": 1, "showNames": True, "checkUpdates": False, "buttons": [],
           "shortcutFolders": [{"id": "f1", "name": "Refs", "color": "#a855f7"},
                               {"id": "f2", "name": "WIP", "color": ""}],
           "shortcuts": [], "cajonView": "rows", "cajonFabCorner": "br", "cajonLastFolder": "f1"}
    doc.update(changes)
    return doc


# The dock is centred at (760, 440), 400 x 200; the drawer opens left of it, so the screen's
# bottom limits its height.
def drawer_record(mode="accesos", x=100, y=300):
    teaser = mode == "apagado"
    return {"label": "cajon", "url": "index.html?window=cajon" + ("&cajonmode=apagado" if teaser else ""),
            "title": "🗂️ Cajón de Accesos", "width": 300 if teaser else 500, "height": 197 if teaser else 228,
            "x": x, "y": y, "decorations": False, "transparent": True, "alwaysOnTop": True,
            "skipTaskbar": True, "focusable": True, "resizable": False, "shadow": not teaser,
            "dragDropEnabled": True, "visible": False}


def open_drawer(app, mode="accesos"):
    if "cajon" in app.labels():
        close_drawer(app)
    app.create_window("main", drawer_record(mode))


def close_drawer(app):
    app.invoke("main", "plugin:window|close", {"label": "cajon"})
    poll(lambda: "cajon" not in app.labels(), what="drawer closed")
    app._handles.pop("cajon", None)


class _Program(ProgramTestCase):
    @classmethod
    def prepare(cls, app):
        write_settings(app, cls.initial_settings())

    @classmethod
    def initial_settings(cls):
        return settings()


class ProbePage(_Program):
    """A copy of the program (and its module) whose resource folder holds the probe as both pages."""

    @classmethod
    def setUpClass(cls):
        cls.prog, cls.binary = probe_install({"cajon": PROBE, "apagado": PROBE})
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.prog, ignore_errors=True)

    def log(self):
        return self.app.run_in_page("cajon", "return window.__log")

    def types(self):
        return self.app.run_in_page("cajon", "return window.__types()")

    def send(self, message):
        self.app.run_in_page("cajon", "window.__send(arguments[0])", message)

    def wait_types(self, *wanted, after=0):
        return poll(lambda: (lambda t: t if all(w in t[after:] for w in wanted) else None)(self.types()),
                    what=f"{wanted} in the probe's log")

    def test_a_handshake_and_save_round_trip(self):
        app = self.app
        open_drawer(app)
        types = self.wait_types("mirvane-lang")
        self.assertEqual(types[:4], ["mirvane-activate", "mirvane-load", "mirvane-theme", "mirvane-lang"])
        log = self.log()
        self.assertTrue(all(x["origin"] == "app://localhost" and x["fromParent"] for x in log))
        load = log[1]["data"]["data"]
        self.assertEqual(load, {"folders": settings()["shortcutFolders"], "shortcuts": [], "view": "rows",
                                "fabCorner": "br", "lastFolder": "f1"})
        self.assertEqual(log[2]["data"], {"type": "mirvane-theme", "light": False})
        self.assertEqual(log[3]["data"], {"type": "mirvane-lang", "lang": "en"})
        # The window shows itself at the first fit the page allows.
        self.send({"type": "mirvane-size", "h": 300, "loaded": True})
        poll(lambda: app.invoke("cajon", "plugin:window|inner_size")["ok"]["height"] == 301, what="fitted")
        app.x_window("cajon")

        shortcut = {"id": "s1", "folderId": "f2", "targetPath": "/tmp/pose.png", "name": "pose.png",
                    "kind": "image", "subLabel": "tmp", "promoted": False}
        before = len(self.types())
        self.send({"type": "mirvane-save", "immediate": True,
                   "data": dict(load, shortcuts=[shortcut], view="icons", lastFolder="f2")})
        poll(lambda: read_settings(app)["shortcuts"], what="the shortcut in config.json")
        disk = read_settings(app)
        self.assertEqual(disk["shortcuts"], [shortcut])
        self.assertEqual((disk["cajonView"], disk["cajonLastFolder"], disk["theme"]), ("icons", "f2", "dark"))
        # The write's "config-updated" brings the theme and language again, but not the page's
        # own document back.
        types = self.wait_types("mirvane-theme", "mirvane-lang", after=before)
        self.assertNotIn("mirvane-load", types[before:])

    def test_b_promote_and_return(self):
        app = self.app
        open_drawer(app)
        self.wait_types("mirvane-lang")
        write = read_settings(app)
        write["shortcuts"] = [{"id": "s9", "folderId": "f1", "targetPath": "/tmp/refs", "name": "refs",
                               "kind": "folder", "subLabel": "tmp", "promoted": False}]
        write_settings(app, write)
        self.send({"type": "mirvane-promote", "id": "s9", "kind": "folder", "name": "refs"})
        self.send({"type": "mirvane-promote", "id": "s9", "kind": "folder", "name": "refs"})
        poll(lambda: read_settings(app)["buttons"], what="the dock button")
        disk = read_settings(app)
        self.assertEqual([(b["action"], b["emoji"], b["label"]) for b in disk["buttons"]], [("shortcut:s9", "📂", "refs")])
        self.assertTrue(disk["shortcuts"][0]["promoted"])
        poll(lambda: any(x["data"].get("type") == "mirvane-load" and
                         [s["promoted"] for s in x["data"]["data"]["shortcuts"]] == [True]
                         for x in self.log()), what="the promoted shortcut back in the page")
        self.send({"type": "mirvane-return", "id": "s9"})
        poll(lambda: not read_settings(app)["buttons"], what="the button gone")
        self.assertFalse(read_settings(app)["shortcuts"][0]["promoted"])

    def test_c_messages_from_a_nested_frame_or_another_origin_are_ignored(self):
        app = self.app
        open_drawer(app)
        self.wait_types("mirvane-lang")
        app.run_in_page("cajon", "window.__nested({type: 'mirvane-close'})")
        app.run_in_page("cajon", "window.__nested({type: 'mirvane-promote', id: 'x', name: 'x'})")
        app.run_in_page("cajon", "window.__leave({type: 'mirvane-close'})")
        poll(lambda: app.run_in_page("cajon", "return location.protocol") == "data:", what="the frame left the page")
        # The host still stands: ask it something that answers, from the host window itself.
        self.assertIn("cajon", app.labels())
        self.assertEqual(read_settings(app)["buttons"], [])
        self.assertEqual(app.run("cajon", "return document.querySelectorAll('iframe.cajon-frame').length"), 1)
        close_drawer(app)

    def test_d_the_teaser_ignores_what_only_the_drawer_may_ask(self):
        app = self.app
        before = read_settings(app)
        open_drawer(app, "apagado")
        src = poll(lambda: app.run("cajon", "const f = document.querySelector('iframe'); return f && f.src"), what="frame")
        self.assertIn("/resources/apagado/index.html?mirvane=1&_t=", src)
        self.wait_types("mirvane-lang")
        self.send({"type": "mirvane-save", "immediate": True, "data": {"folders": [], "shortcuts": []}})
        self.send({"type": "mirvane-promote", "id": "s1", "kind": "image", "name": "x"})
        self.send({"type": "mirvane-pick", "mode": "new"})
        self.send({"type": "mirvane-size", "h": 180, "loaded": True})
        poll(lambda: app.invoke("cajon", "plugin:window|inner_size")["ok"]["height"] == 181, what="teaser fitted")
        self.assertEqual(read_settings(app), before)
        self.assertEqual(app.run("cajon", "return document.querySelectorAll('.cajon-pick').length"), 0)
        self.send({"type": "mirvane-close"})
        poll(lambda: "cajon" not in app.labels(), what="teaser closed")
        app._handles.pop("cajon", None)

    def test_e_the_shutdown_button_switches_an_open_drawer_to_the_teaser(self):
        app = self.app
        open_drawer(app)
        self.wait_types("mirvane-lang")
        self.assertEqual(app.emit("main", "cajon-mode", {"mode": "apagado"}), "ok")
        poll(lambda: "/apagado/" in app.run("cajon", "const f = document.querySelector('iframe'); return f ? f.src : ''"),
             what="teaser page loaded")
        types = self.wait_types("mirvane-lang")
        self.assertEqual(types[:2], ["mirvane-activate", "mirvane-load"])
        app.emit("main", "configurator-closed", None)
        poll(lambda: "cajon" not in app.labels(), what="teaser closed with the settings window")
        app._handles.pop("cajon", None)


def png_bytes(w=48, h=32):
    """A small real PNG (an orange gradient), so the back end makes a real thumbnail of it."""
    raw = b"".join(b"\x00" + b"".join(bytes((250, (x * 5) % 256, 40)) for x in range(w)) for _ in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class _DrawerPage:
    """What the tests of the real drawer page do with it."""

    def page(self, script, *args):
        return self.app.run_in_page("cajon", script, *args)

    def names(self):
        return self.page("return [...document.querySelectorAll('.entry .name')].map((e) => e.textContent)")

    def screen_point(self, selector, text=""):
        """The screen point at the middle of a page element."""
        return screen_point(self.app, "cajon", selector, text, in_page=True)


class RealPages(_DrawerPage, _Program):
    """The installed drawer and teaser pages, with files of every kind."""

    @classmethod
    def setUpClass(cls):
        cls.files = tempfile.mkdtemp(prefix="mirvane-cajon-files-")
        f = lambda *p: os.path.join(cls.files, *p)
        os.makedirs(f("refs"))
        os.makedirs(f("incoming", "sketches"))
        with open(f("pose.png"), "wb") as out:
            out.write(png_bytes())
        for name, text in (("brief.md", "# brief\n"), ("palette.zip", "PK"), ("incoming", None),
                           (os.path.join("incoming", "nul-second.md"), "# second\n")):
            if text is not None:
                with open(f(name), "w") as out:
                    out.write(text)
        for name in ("hand.png", "dropped.kra", "nul-first.png"):
            with open(f("incoming", name), "wb") as out:
                out.write(png_bytes())
        # What a file manager copies: two files and a folder, names with blanks in them.
        os.makedirs(f("managed", "refs b"))
        with open(f("managed", "study.png"), "wb") as out:
            out.write(png_bytes())
        with open(f("managed", "plan notes.md"), "w") as out:
            out.write("# plan\n")
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.files, ignore_errors=True)

    @classmethod
    def initial_settings(cls):
        f = lambda *p: os.path.join(cls.files, *p)
        entry = lambda i, path, name, kind, sub: {"id": f"s{i}", "folderId": "f1", "targetPath": path, "name": name,
                                                 "kind": kind, "subLabel": sub, "promoted": False}
        base = os.path.basename(cls.files)
        return settings(shortcuts=[
            entry(1, f("refs"), "refs", "folder", base),
            entry(2, f("pose.png"), "pose.png", "image", base),
            entry(3, f("brief.md"), "brief.md", "doc", base),
            entry(4, "https://example.com/board", "example.com", "link", "Link web"),
            entry(5, f("palette.zip"), "palette.zip", "other", base),
        ])

    def focus_page(self):
        """The window and the page's frame take the focus: a real click on the bare end of the
        folder tabs' strip, which means nothing to the page (a double click on a tab opens its
        rename field)."""
        click_to_focus(self.app, "cajon", ".tabs", in_page=True)

    def ensure_open(self, mode="accesos"):
        if "cajon" not in self.app.labels():
            open_drawer(self.app, mode)
        poll(lambda: len(self.names()) >= 5, what="the entries")
        self.app.x_window("cajon")

    def thumb(self, name):
        """The entry's loaded thumbnail's address, its icon's text, or None while it loads."""
        return self.page("""
            const e = [...document.querySelectorAll('.entry')].find((x) => x.textContent.includes(arguments[0]));
            const img = e.querySelector('.thumb img');
            return img ? (img.complete && img.naturalWidth > 0 ? img.src : null) : e.querySelector('.thumb').textContent;""", name)

    def wait_thumbnail(self, name):
        return poll(lambda: (lambda v: v if v and v.startswith("asset://") else None)(self.thumb(name)),
                    what=f"the thumbnail of {name}")

    def test_a_entries_of_every_kind_with_their_emoji_or_thumbnail(self):
        self.ensure_open()
        self.assertEqual(self.names(), ["refs", "pose.png", "brief.md", "example.com", "palette.zip"])
        src = self.wait_thumbnail("pose.png")
        self.assertRegex(src, r"^asset://localhost/.*/cajon/thumbs/[0-9a-f]{16}\.png$")
        self.assertEqual((self.thumb("refs"), self.thumb("example.com")), ("📂", "🔗"))
        # The window fits its content: the page asks for its height and the host adds one pixel.
        asked = self.page("""
            const list = document.querySelector('.list'), cs = getComputedStyle(list);
            return Math.ceil(document.querySelector('.bar').offsetHeight + list.firstElementChild.offsetHeight +
                             parseFloat(cs.paddingTop) + parseFloat(cs.paddingBottom) + 2)""")
        poll(lambda: self.app.invoke("cajon", "plugin:window|inner_size")["ok"]["height"] == max(asked, 150) + 1,
             what="the fitted height")

    def test_b_a_file_copied_in_the_drawer_pastes_elsewhere_as_a_file_list(self):
        self.ensure_open()
        self.focus_page()
        move_pointer(*self.screen_point(".entry", "pose.png"))
        poll(lambda: self.page("return document.querySelector('.entry.current .name')?.textContent") == "pose.png",
             what="the entry under the pointer")
        xdotool("key", "ctrl+c")
        uri = "file://" + os.path.join(self.files, "pose.png")
        poll(lambda: (clipboard("text/uri-list") or "").strip() == uri, what="the uri list on the clipboard")
        targets = clipboard("TARGETS")
        self.assertIn("x-special/gnome-copied-files", targets)
        self.assertEqual(clipboard("x-special/gnome-copied-files"), "copy\n" + uri)
        poll(lambda: self.page("return document.querySelector('.toast')?.textContent || ''").startswith("Copied"),
             what="the page's notice")

    def test_c_a_file_list_copied_elsewhere_pastes_into_the_drawer(self):
        self.ensure_open()
        paths = [os.path.join(self.files, "incoming", "hand.png"), os.path.join(self.files, "incoming", "sketches")]
        data = "".join("file://" + p + "\r\n" for p in paths)
        with clipboard_offer("text/uri-list", data):
            self.focus_page()
            xdotool("key", "ctrl+v")
            poll(lambda: self.names()[-2:] == ["hand.png", "sketches"], what="the pasted entries")
        saved = poll(lambda: [s for s in read_settings(self.app)["shortcuts"] if s["targetPath"] in paths],
                     what="the pasted entries in config.json")
        self.assertEqual([(s["name"], s["kind"], s["folderId"]) for s in saved],
                         [("hand.png", "image", "f1"), ("sketches", "folder", "f1")])

    def test_c_files_copied_in_a_file_manager_paste_as_named(self):
        """pcmanfm ends both of its lists with a NUL, which the last entry must not keep."""
        self.ensure_open()
        folder = os.path.join(self.files, "managed")
        files = [("plan notes.md", "doc"), ("refs b", "folder"), ("study.png", "image")]
        paths = {name: os.path.join(folder, name) for name, _ in files}
        own = tempfile.mkdtemp(prefix="mirvane-cajon-fm-")
        env = dict(os.environ, HOME=own, XDG_CONFIG_HOME=os.path.join(own, "config"),
                   XDG_CACHE_HOME=os.path.join(own, "cache"), XDG_DATA_HOME=os.path.join(own, "data"))
        manager = subprocess.Popen(["pcmanfm", folder], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = poll(lambda: next((w for w in client_list()
                                        if xprop(w, "_NET_WM_PID").strip().endswith(f"= {manager.pid}")), None),
                          what="the file manager's window")

            def copied():
                # Its view may still be reading the folder: select and copy until all are listed.
                xdotool("windowactivate", "--sync", window)
                xdotool("key", "ctrl+a", "ctrl+c")
                listed = clipboard("text/uri-list") or ""
                return all(os.path.basename(p).replace(" ", "%20") in listed for p in paths.values())
            poll(copied, interval=0.5, what="the file manager's copy on the clipboard")
            self.assertTrue(clipboard("text/uri-list").endswith("\0"), "pcmanfm's list without its NUL")
            self.focus_page()
            xdotool("key", "ctrl+v")
            poll(lambda: sorted(self.names()[-3:]) == [name for name, _ in files], what="the pasted entries")
        finally:
            end_process(manager)
            shutil.rmtree(own, ignore_errors=True)
        saved = poll(lambda: (lambda s: s if len(s) == 3 else None)(
            [s for s in read_settings(self.app)["shortcuts"] if s["targetPath"].startswith(folder)]),
            what="the pasted entries in config.json")
        self.assertEqual(sorted((s["name"], s["targetPath"], s["kind"]) for s in saved),
                         [(name, paths[name], kind) for name, kind in files])
        self.wait_thumbnail("study.png")

    def test_d_files_dropped_on_the_drawer_become_entries(self):
        self.ensure_open()
        incoming = lambda name: os.path.join(self.files, "incoming", name)
        drops = (
            ("as GTK lists them", [], [("dropped.kra", "image")]),
            # Each URI ended by a NUL: GTK's own reading of the list stops at the first one.
            ("ended by NULs", ["--nul"], [("nul-first.png", "image"), ("nul-second.md", "doc")]),
        )
        for what, flags, files in drops:
            with self.subTest(what):
                paths = [incoming(name) for name, _ in files]
                names = [name for name, _ in files]
                self.drop(flags, paths, until=lambda: self.names()[-len(names):] == names)
                self.assertFalse(self.app.run("cajon", "return !!document.querySelector('.cajon-drop-hint')"))
                saved = poll(lambda: [s for s in read_settings(self.app)["shortcuts"] if s["targetPath"] in paths],
                             what="the dropped entries in config.json")
                self.assertEqual([(s["name"], s["targetPath"], s["kind"]) for s in saved],
                                 [(name, path, kind) for (name, kind), path in zip(files, paths)])

    def drop(self, flags, paths, until):
        """A real drag of `paths` from a drag source of the test's own onto the drawer; the source
        stays until the drawer shows `until` true."""
        source = subprocess.Popen([os.environ["MIRVANE_DND_SOURCE"], "1500", "120", *flags, *paths],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            self.assertTrue(source.stdout.readline().startswith("ready"))
            x, y, _, _ = window_rect(self.app.x_window("cajon"))
            tx, ty = x + 250, y + 100
            press_at(1580, 180)
            for i in range(1, 21):  # a real drag: the pointer moves in steps to the drawer
                move_pointer(1580 + (tx - 1580) * i // 20, 180 + (ty - 180) * i // 20)
            poll(lambda: self.app.run("cajon", "return !!document.querySelector('.cajon-drop-hint')"),
                 what="the drop hint")
            move_pointer(tx + 4, ty + 4)
            release_button()
            poll(until, what="the dropped entries")
        finally:
            source.stdin.close()
            source.wait(10)
            source.stdout.close()

    def test_e_the_file_dialog_stays_above_the_drawer_and_cancelling_keeps_the_chooser(self):
        self.ensure_open()
        app = self.app
        drawer = app.x_window("cajon")
        self.page("document.querySelector('.fab').click()")
        poll(lambda: app.run("cajon", "return document.querySelectorAll('.cajon-pick-btn').length") == 3,
             what="the target chooser")
        self.assertTrue(self.page("return document.querySelector('.panel').classList.contains('waiting')"))
        app.run("cajon", "document.querySelectorAll('.cajon-pick-btn')[1].click()")

        # The program's dialog: kept above the drawer (a transient of it), modal to the drawer
        # alone.
        def dialog():
            return next((w for w in client_list()
                         if "_NET_WM_WINDOW_TYPE_DIALOG" in xprop(w, "_NET_WM_WINDOW_TYPE")
                         and xprop(w, "_NET_WM_PID") == xprop(drawer, "_NET_WM_PID")), None)
        dlg = poll(dialog, what="the file dialog")
        self.assertIn("_NET_WM_STATE_ABOVE", xprop(dlg, "_NET_WM_STATE"))
        order = stacking()
        self.assertGreater(order.index(dlg), order.index(drawer), "the dialog under the drawer")
        xdotool("windowactivate", "--sync", dlg)
        xdotool("key", "Escape")
        poll(lambda: dialog() is None, what="the dialog closed")
        self.assertEqual(app.run("cajon", "return document.querySelectorAll('.cajon-pick').length"), 1)
        app.run("cajon", "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}))")
        poll(lambda: app.run("cajon", "return document.querySelectorAll('.cajon-pick').length") == 0,
             what="the chooser closed")
        poll(lambda: not self.page("return document.querySelector('.panel').classList.contains('waiting')"),
             what="the page told of the cancel")

    def menu(self, entry, item):
        """The entry's menu (a right click on it), then the item that starts with `item`."""
        self.page("""
            const [name, item] = arguments;
            const e = [...document.querySelectorAll('.entry')].find((x) => x.textContent.includes(name));
            e.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, clientX: 100, clientY: 60}));
            [...document.querySelectorAll('.menu-item')].find((b) => b.textContent.startsWith(item)).click();""",
                  entry, item)

    def disk_entry(self, name):
        return next((s for s in read_settings(self.app)["shortcuts"] if s["name"] == name), None)

    def test_f_rename_move_delete_and_undo_reach_the_settings(self):
        self.ensure_open()
        app = self.app
        self.menu("brief.md", "✏️")
        self.page("""
            const input = document.querySelector('input.rename');
            input.value = 'Cover brief';
            input.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));""")
        poll(lambda: self.disk_entry("Cover brief"), what="the renamed entry in config.json")

        self.menu("Cover brief", "🗂️")
        poll(lambda: app.run("cajon", "return document.querySelectorAll('.cajon-group-btn').length") == 2,
             what="the folder chooser")
        app.run("cajon", "[...document.querySelectorAll('.cajon-group-btn')].find((b) => b.textContent === 'WIP').click()")
        poll(lambda: (self.disk_entry("Cover brief") or {}).get("folderId") == "f2", what="the entry moved to WIP")
        self.assertNotIn("Cover brief", self.names())

        self.menu("palette.zip", "🗑️")
        poll(lambda: self.disk_entry("palette.zip") is None, what="the entry deleted from config.json")
        self.page("document.querySelector('.toast button').click()")
        poll(lambda: self.disk_entry("palette.zip"), what="the entry back after undo")
        self.assertIn("palette.zip", self.names())

    def badge(self, name):
        return self.page("""return !![...document.querySelectorAll('.entry')].find((e) => e.textContent.includes(arguments[0]))
            ?.querySelector('.badge')""", name)

    def test_h_a_shortcut_whose_button_was_deleted_goes_on_the_dock_again(self):
        self.ensure_open()
        app = self.app
        # The dock in the clear: the settings window the teaser opened lies over it.
        if "configurator" in app.labels():
            app.invoke("main", "plugin:window|close", {"label": "configurator"})
            poll(lambda: "configurator" not in app.labels(), what="the settings window closed")
        dock_buttons = lambda: [b["action"] for b in read_settings(app)["buttons"]]
        name = "pose.png"
        self.menu(name, "📌")
        poll(lambda: dock_buttons() == ["shortcut:s2"] and self.badge(name), what="the shortcut on the dock")
        # The button deleted on the dock, through its menu: the drawer's entry keeps its flag.
        poll(lambda: app.run("main", "return document.querySelectorAll('.button-wrapper').length") == 1, what="the dock's button")
        open_dock_menu(app, ".dock-btn")
        pick_menu_item(app, "🗑️")
        poll(lambda: dock_buttons() == [], what="the button deleted")
        self.assertTrue(self.disk_entry_by_id("s2")["promoted"])
        self.assertTrue(self.badge(name))
        # Its only choice clears the flag; then it goes on the dock again.
        self.menu(name, "↩️")
        poll(lambda: not self.disk_entry_by_id("s2")["promoted"] and not self.badge(name), what="the flag cleared")
        self.menu(name, "📌")
        poll(lambda: dock_buttons() == ["shortcut:s2"] and self.disk_entry_by_id("s2")["promoted"], what="the shortcut on the dock again")
        poll(lambda: app.run("main", "return document.querySelectorAll('.button-wrapper').length") == 1, what="the button back on the dock")

    def disk_entry_by_id(self, sid):
        return next(s for s in read_settings(self.app)["shortcuts"] if s["id"] == sid)

    def test_i_a_hand_edit_of_the_drawer_is_kept_by_its_next_change(self):
        self.ensure_open()
        app = self.app
        # By hand in an editor while the drawer is open: an entry renamed, one added.
        config = read_settings(app)
        config["shortcuts"] = [dict(s, name="References") if s["id"] == "s1" else s for s in config["shortcuts"]]
        config["shortcuts"].append({"id": "s9", "folderId": "f1", "targetPath": "https://hand.test/board", "name": "by hand",
                                    "kind": "link", "subLabel": "Link web", "promoted": False})
        write_settings(app, config)
        # The link entry deleted with real clicks, from its menu.
        real_click(app, "cajon", ".entry", "example.com", button=3, in_page=True)
        poll(lambda: self.page("return !!document.querySelector('.menu')"), what="the entry's menu")
        real_click(app, "cajon", ".menu-item", "🗑️", in_page=True)
        poll(lambda: self.disk_entry("example.com") is None, what="the entry deleted from config.json")
        self.assertEqual(self.disk_entry_by_id("s1")["name"], "References")
        self.assertEqual(self.disk_entry_by_id("s9")["name"], "by hand")
        poll(lambda: {"References", "by hand"} <= set(self.names()) and "example.com" not in self.names(),
             what="the drawer showing the hand edit and the deletion")

    def test_g_the_teaser_shows_its_text_opens_support_and_closes(self):
        app = self.app
        open_drawer(app, "apagado")
        poll(lambda: self.page("return document.getElementById('title').textContent") == "Power button",
             what="the teaser's text")
        app.x_window("cajon")
        if STORE_OPENS_CONFIGURATOR:
            self.page("document.getElementById('support').click()")
            poll(lambda: "configurator" in app.labels(), what="the settings window")
            url = poll(lambda: app.run("configurator", "return location.search"), what="the settings page")
            self.assertIn("cat=apoyar", url)
        self.page("document.getElementById('close').click()")
        poll(lambda: "cajon" not in app.labels(), what="the teaser closed")
        app._handles.pop("cajon", None)


# Whether the element the script's `el` names lies whole inside its window.
_INSIDE = """const r = el.getBoundingClientRect();
    return r.height > 0 && r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;"""


class ShortList(_DrawerPage, _Program):
    """A drawer of two entries, a window far shorter than its menus and choosers."""

    @classmethod
    def setUpClass(cls):
        cls.files = tempfile.mkdtemp(prefix="mirvane-cajon-short-")
        for name in ("moodboard.png", "sketch.png"):
            with open(os.path.join(cls.files, name), "wb") as out:
                out.write(png_bytes())
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.files, ignore_errors=True)

    @classmethod
    def initial_settings(cls):
        return settings(shortcuts=[{"id": f"s{i}", "folderId": "f1", "targetPath": os.path.join(cls.files, name), "name": name,
                                    "kind": "image", "subLabel": "files", "promoted": False}
                                   for i, name in enumerate(("moodboard.png", "sketch.png"))])

    def setUp(self):
        if "cajon" not in self.app.labels():
            open_drawer(self.app)
        poll(lambda: self.names() == ["moodboard.png", "sketch.png"], what="the two entries")
        poll(lambda: self.app.invoke("cajon", "plugin:window|inner_size")["ok"]["height"] < 200, what="the short window")

    def inside(self, selector, in_page=True):
        script = f"const el = document.querySelector({selector!r}); if (!el) return false; " + _INSIDE
        return (self.page if in_page else lambda s: self.app.run("cajon", s))(script)

    def menu_of(self, name):
        """The entry's menu, opened with a real right click, once it is whole inside the window."""
        real_click(self.app, "cajon", ".entry", name, button=3, in_page=True)
        poll(lambda: self.inside(".menu"), what="the entry's menu whole inside the window")
        # The screen has room: the window grows for the menu, which then needs no scrolling.
        poll(lambda: self.page("const m = document.querySelector('.menu'); return m.scrollHeight <= m.clientHeight"),
             what="the window grown for the menu")

    def test_a_copy_file_is_reached_by_a_real_click(self):
        self.menu_of("sketch.png")
        item = "[...document.querySelectorAll('.menu-item')].find((b) => b.textContent.includes('Copy file'))"
        self.assertTrue(self.page(f"const el = {item}; " + _INSIDE))
        real_click(self.app, "cajon", ".menu-item", "Copy file", in_page=True)
        uri = "file://" + os.path.join(self.files, "sketch.png")
        poll(lambda: (clipboard("text/uri-list") or "").strip() == uri, what="the uri list on the clipboard")
        poll(lambda: not self.page("return !!document.querySelector('.menu')"), what="the menu closed")
        poll(lambda: self.app.invoke("cajon", "plugin:window|inner_size")["ok"]["height"] < 200, what="the window short again")

    def test_b_the_folder_and_target_choosers_fit_the_window(self):
        self.menu_of("moodboard.png")
        real_click(self.app, "cajon", ".menu-item", "Move to folder", in_page=True)
        poll(lambda: self.inside(".cajon-group", in_page=False), what="the folder chooser whole inside the window")
        xdotool("key", "Escape")
        poll(lambda: not self.app.run("cajon", "return !!document.querySelector('.cajon-group')"), what="the folder chooser closed")
        self.page("document.querySelector('.fab').click()")
        poll(lambda: self.inside(".cajon-pick", in_page=False), what="the target chooser whole inside the window")
        self.app.run("cajon", "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}))")
        poll(lambda: self.app.invoke("cajon", "plugin:window|inner_size")["ok"]["height"] < 200, what="the window short again")


class IconNames(_DrawerPage, _Program):
    """Names in the icon view: two lines at most, broken only where words meet, the extension
    whole at the end, cut in the middle when they do not fit."""

    NAMES = ["moodboard.jpg", "www.example.com", "reference sheet for the dragon character final version.png",
             "IMG20240101123456789.jpg", "concept-art_ref.v2.psd", "日本語のとても長いファイル名です.png", "a b.txt"]

    @classmethod
    def initial_settings(cls):
        return settings(cajonView="icons", shortcuts=[
            {"id": f"s{i}", "folderId": "f1", "targetPath": "https://" + n if n.startswith("www.") else "/tmp/" + n,
             "name": n, "kind": "link" if n.startswith("www.") else "doc", "subLabel": "", "promoted": False}
            for i, n in enumerate(cls.NAMES)])

    def test_names_break_at_word_boundaries_keep_their_extension_and_fit(self):
        open_drawer(self.app)
        poll(lambda: len(self.names()) == len(self.NAMES), what="the entries")
        self.app.x_window("cajon")
        # The lines as the engine lays them out (each character's line box), and whether every
        # character lies inside the name's box.
        shown = poll(lambda: (lambda got: got if all(text for text, _ in got) else None)(self.page("""
            return [...document.querySelectorAll('.icons .name')].map((el) => {
              const box = el.getBoundingClientRect(), node = el.firstChild, lines = [];
              let top = null, fits = true;
              for (let i = 0; i < node.length; i++) {
                const range = document.createRange();
                range.setStart(node, i); range.setEnd(node, i + 1);
                const r = [...range.getClientRects()].pop(), ch = node.data[i];
                if (ch === '\\n' || !r || r.width === 0) continue;
                if (top === null || r.top > top + 2) { lines.push(''); top = r.top; }
                lines[lines.length - 1] += ch;
                fits = fits && r.left >= box.left - 1 && r.right <= box.right + 1 && r.top < box.bottom;
              }
              return [lines.map((l) => l.trimEnd()).join('\\n'), fits];
            })""")), what="the names laid out")
        boundary = lambda a, b: a.endswith(("-", "_", ".")) or ord(a[-1]) >= 0x3000 or ord(b[0]) >= 0x3000  # noqa: E731
        for name, (text, fits) in zip(self.NAMES, shown):
            with self.subTest(name=name):
                self.assertTrue(fits, text)
                lines = text.split("\n")
                self.assertLessEqual(len(lines), 2)
                ext = os.path.splitext(name)[1]
                self.assertTrue(lines[-1].endswith(ext), lines)
                if "…" not in text:
                    # Whole: broken after a space (which goes) or where words meet.
                    self.assertIn(name, {" ".join(lines)} | ({"".join(lines)} if len(lines) == 1 or boundary(*lines) else set()))
                else:
                    self.assertEqual((text.count("…"), "…" in lines[-1]), (1, True))
                    head, tail = lines[-1].split("…")
                    before = "".join(lines[:-1])
                    self.assertTrue(name.startswith(before) and name.endswith(tail), lines)
                    if before:
                        self.assertTrue(name[len(before)] == " " or boundary(before, name[len(before)]), lines)
                        self.assertTrue(name[len(before):].lstrip().startswith(head), lines)
        self.assertEqual(dict(zip(self.NAMES, (t for t, _ in shown)))["a b.txt"], "a b.txt")


if __name__ == "__main__":
    unittest.main()
