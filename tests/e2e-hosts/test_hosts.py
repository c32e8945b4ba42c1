"""The notes, pinned-note, palette, collector and pinned-palette hosts in the real program: first
with a probe page in place of the installed pages (handshake, save round trips, which messages
count, pinned notes, revisions, the magnifier), then with the real pages (editing and pinning a
note, a colour picked from a painted window landing in the palette and the collector, the PNG
export through the real save dialog)."""

import os
import shutil
import tempfile
import unittest

from mirvane_e2e import (
    Mirvane, ProgramTestCase, active_window, click_at, client_list, menu_shown, move_pointer, pick_menu_item,
    poll, probe_install, read_json, real_click, screen_point, settled_point, stacking, transient_for,
    wait_caret, wait_mapped, window_rect, write_json, xdotool, xwininfo,
)
from window_records import record
from hostpages import (
    PROBE_PAGES, Painter, click, dialog_of, find_x_window, got, got_types, keys, send, type_text, wait_got,
    wait_probe,
)


def settings(**changes):
    doc = {"version": 1, "theme": "light", "language": "ja", "isFirstRun": False,
           "configured": False, "opacity": 0.85, "size": 1, "showNames": True, "checkUpdates": False}
    doc.update(changes)
    return doc


def geometry(app, label):
    return window_rect(app.x_window(label))


def open_host(app, kind, x, y):
    rec = record(kind, "ja")
    rec.pop("center", None)
    rec.update(x=x, y=y)
    got_ = app.create_window("main", rec)
    assert "ok" in got_, got_
    return rec["label"]


class _ProbeRun(ProgramTestCase):
    """One run of the program whose pages are all the probe."""

    @classmethod
    def setUpClass(cls):
        cls.folder, cls.binary = probe_install(PROBE_PAGES)
        super().setUpClass()

    @classmethod
    def prepare(cls, app):
        write_json(app, "config.json", settings())

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.folder, ignore_errors=True)


class ProbeNotes(_ProbeRun):
    def test_a_handshake_and_save_round_trip(self):
        app = self.app
        open_host(app, "notepad", 60, 40)
        wait_probe(app, "notepad")
        wait_got(app, "notepad", "mirvane-activate")
        self.assertEqual(app.run_in_page("notepad", "return new URLSearchParams(location.search).get('lang')"), "ja")
        # Activation goes on, once a second, until the page says it is ready.
        wait_got(app, "notepad", "mirvane-activate", 2)
        send(app, "notepad", {"type": "mirvane-ready"})
        wait_got(app, "notepad", "mirvane-lang")
        answer = [m for m in got(app, "notepad") if m["type"] != "mirvane-activate"]
        self.assertEqual(answer, [{"type": "mirvane-load", "data": None},
                                  {"type": "mirvane-theme", "theme": "light"},
                                  {"type": "mirvane-lang", "lang": "ja"}])
        # Every message came with the program's own origin as the sender.
        self.assertEqual({g for g in app.run_in_page("notepad", "return window.__got.map((g) => g.origin)")},
                         {"app://localhost"})

        doc = {"version": 1, "notes": [{"id": "n1", "title": "Hola 🎨 " + "x" * 70, "body": "b"}]}
        send(app, "notepad", {"type": "mirvane-save", "data": doc})
        poll(lambda: read_json(app, "notes.json") == doc, what="notes.json written after the delay")
        # Written, and read back by a second ready.
        send(app, "notepad", {"type": "mirvane-ready"})
        self.assertEqual(wait_got(app, "notepad", "mirvane-load", 2)[-1]["data"], doc)
        poll(lambda: app.invoke("main", "plugin:window|is_visible", {"label": "notepad"}).get("ok"),
             what="the notes window shown by its host")

    def test_b_messages_from_a_nested_frame_or_another_origin_are_ignored(self):
        app = self.app
        before = read_json(app, "notes.json")
        app.run_in_page("notepad", "window.__nested(arguments[0])",
                        {"type": "mirvane-save", "data": {"notes": [], "who": "nested"}, "immediate": True})
        poll(lambda: app.run_in_page("notepad", "return window.__nestedPosted === true"), what="the nested frame posted")
        app.run_in_page("notepad", "window.__away(arguments[0])",
                        {"type": "mirvane-save", "data": {"notes": [], "who": "away"}, "immediate": True})
        poll(lambda: app.run_in_page("notepad", "return window.__back === true"), what="the frame back from the data: page")
        # The same frame's next message is handled: the two before it were not.
        doc = {"version": 1, "notes": before["notes"], "who": "page"}
        send(app, "notepad", {"type": "mirvane-save", "data": doc, "immediate": True})
        poll(lambda: read_json(app, "notes.json") == doc, what="the page's own save")

    def test_c_a_pinned_note_opens_as_its_own_window_and_moves_through_tween_steps(self):
        app = self.app
        before = set(app.labels())
        send(app, "notepad", {"type": "mirvane-stikka", "noteId": "n1"})
        label = poll(lambda: next((l for l in app.labels() if l.startswith("stikka-") and l not in before), None),
                     what="a pinned-note window")
        app.wait_for_window(label)
        self.assertEqual(app.invoke(label, "plugin:window|title")["ok"], "📌 Hola 🎨 " + "x" * 52)
        x, y, w, h = geometry(app, label)
        nx, ny, _, _ = geometry(app, "notepad")
        self.assertEqual((x - nx, y - ny, w, h), (40, 30, 300, 400))

        wait_probe(app, label)
        self.assertIn("stik=n1", app.run_in_page(label, "return location.search"))
        send(app, label, {"type": "mirvane-ready"})
        self.assertEqual(wait_got(app, label, "mirvane-load")[0]["data"]["notes"][0]["id"], "n1")
        send(app, label, {"type": "stik-size", "w": 300, "h": 400})
        send(app, label, {"type": "stik-size", "w": 560, "h": 720, "max": True, "hAnim": True})
        self.assertEqual(wait_got(app, label, "mirvane-stikanchor")[0], {"type": "mirvane-stikanchor", "ax": "l", "ay": "t"})
        poll(lambda: geometry(app, label)[2:] == (560, 720), what="the pinned note enlarged")
        send(app, label, {"type": "stik-size", "w": 300, "h": 400, "max": False, "hAnim": True})
        poll(lambda: geometry(app, label) == (x, y, 300, 400), what="the pinned note back at its place")

        # Its own save comes back to it; the notes window hears of it too.
        doc = {"version": 1, "notes": [{"id": "n1", "title": "Hola", "body": "pinned"}]}
        send(app, label, {"type": "mirvane-save", "data": doc})
        self.assertEqual(wait_got(app, label, "mirvane-notes")[0]["notes"], doc["notes"])
        self.assertEqual(wait_got(app, "notepad", "mirvane-notes")[-1]["notes"], doc["notes"])
        send(app, label, {"type": "stik-closed"})
        poll(lambda: label not in app.labels(), what="the pinned note closed")
        # What waited to be written was written before the window closed.
        self.assertEqual(read_json(app, "notes.json"), doc)


class ProbePalettes(_ProbeRun):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        app = cls.app
        for kind, x, y in (("palette", 1200, 60), ("recolector", 1200, 620), ("orlet", 1500, 620)):
            open_host(app, kind, x, y)
        for label in ("palette", "recolector", "orlet"):
            wait_probe(app, label)
        cls.painter = Painter("1e90c8")

    @classmethod
    def tearDownClass(cls):
        cls.painter.close()
        super().tearDownClass()

    def test_b_each_mode_handshakes_and_each_save_reaches_the_other_windows(self):
        app = self.app
        for label, mode in (("palette", "main"), ("recolector", "pod"), ("orlet", "pin")):
            self.assertEqual(wait_got(app, label, "mirvane-activate")[0], {"type": "mirvane-activate", "mode": mode})
            send(app, label, {"type": "mirvane-ready", "mode": mode})
            wait_got(app, label, "mirvane-lang")
        send(app, "palette", {"type": "mirvane-save", "data": {"rev": 5, "colors": ["#112233"]}, "immediate": True})
        for label in ("recolector", "orlet"):
            self.assertEqual(wait_got(app, label, "mirvane-sync")[0]["data"], {"colors": ["#112233"], "rev": 5})
        self.assertEqual(read_json(app, "palettes.json"), {"colors": ["#112233"], "rev": 5})
        # A save with a revision below the file's is made on the file as read and written above
        # its revision, so that it reaches every other window; a window never gets its own save
        # back.
        send(app, "recolector", {"type": "mirvane-save", "data": {"rev": 4}, "immediate": True})
        poll(lambda: read_json(app, "palettes.json") == {"rev": 6}, what="the save written as rev 6")
        self.assertEqual(wait_got(app, "palette", "mirvane-sync")[0]["data"], {"rev": 6})
        self.assertEqual(wait_got(app, "orlet", "mirvane-sync", 2)[-1]["data"], {"rev": 6})
        self.assertEqual([got_types(app, l).count("mirvane-sync") for l in ("palette", "recolector", "orlet")], [1, 1, 2])

    def test_a_a_page_of_the_wrong_mode_is_reloaded_once(self):
        app = self.app
        first = app.run_in_page("recolector", "return location.href")
        send(app, "recolector", {"type": "mirvane-ready", "mode": "main"})
        reloaded = poll(lambda: (lambda h: h if h != first else None)(app.run_in_page("recolector", "return location.href")),
                        what="the collector's page reloaded")
        self.assertTrue(reloaded.startswith(first + "&_r="), reloaded)
        wait_probe(app, "recolector")
        send(app, "recolector", {"type": "mirvane-ready", "mode": "main"})
        wait_got(app, "recolector", "mirvane-activate")
        self.assertNotIn("mirvane-load", got_types(app, "recolector"))
        self.assertEqual(app.run_in_page("recolector", "return location.href"), reloaded)

    def test_c_a_colour_picked_with_the_magnifier_reaches_the_page(self):
        app = self.app
        send(app, "palette", {"type": "mirvane-lupa", "on": True, "once": True})
        self.assertEqual(wait_got(app, "palette", "lupa-state")[0], {"type": "lupa-state", "on": True})
        click(*self.painter.centre())
        self.assertEqual(wait_got(app, "palette", "lupa-capture")[0], {"type": "lupa-capture", "hex": "#1E90C8"})
        # A one-shot session ends by itself and says so.
        self.assertEqual(wait_got(app, "palette", "lupa-state", 2)[-1], {"type": "lupa-state", "on": False})
        # The pinned palette runs no magnifier and hears nothing of it.
        self.assertNotIn("lupa-capture", got_types(app, "orlet"))


    def test_d_a_page_that_asks_to_close_has_its_waiting_document_written_first(self):
        app = self.app
        doc = {"rev": 99, "who": "orlet, just before it closed"}
        send(app, "orlet", {"type": "mirvane-save", "data": doc})
        send(app, "orlet", {"type": "mirvane-close-me"})
        poll(lambda: "orlet" not in app.labels(), what="the pinned palette closed")
        self.assertEqual(read_json(app, "palettes.json"), doc)
        self.assertFalse(read_json(app, "config.json")["orletVisible"])


class RealPages(ProgramTestCase):
    """The installed pages themselves."""

    @classmethod
    def prepare(cls, app):
        write_json(app, "config.json", settings(language="en", theme="dark"))
        write_json(app, "palettes.json", {"rev": 1, "active": "p1", "palettes": [{"id": "p1", "name": "E2E", "colors": ["#000000"]}]})

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.painter = Painter("c83c1e")
        cls.out = tempfile.mkdtemp(prefix="mirvane-png-")

    @classmethod
    def tearDownClass(cls):
        cls.painter.close()
        super().tearDownClass()
        shutil.rmtree(cls.out, ignore_errors=True)

    def loaded(self, label):
        poll(lambda: self.app.run_in_page(label, "return document.documentElement.dataset.loaded === '1'"),
             what=f"the page in {label!r} loaded")

    def test_notes_page_edits_pins_and_keeps_the_caret_through_its_own_echo(self):
        app = self.app
        open_host(app, "notepad", 700, 20)  # clear of the painted window
        self.loaded("notepad")
        app.run_in_page("notepad", "document.querySelector('.add').click()")
        app.run_in_page("notepad", """
            const t = document.querySelector('.title-field');
            t.value = 'Cielo'; t.dispatchEvent(new Event('input'));
            const b = document.querySelector('.body-field');
            b.value = 'azul'; b.dispatchEvent(new Event('input'));""")
        note = poll(lambda: (lambda d: d and d["notes"] and d["notes"][0]["body"] == "azul" and d["notes"][0])(read_json(app, "notes.json")),
                    what="the new note written")
        self.assertEqual(note["title"], "Cielo")

        before = set(app.labels())
        # A real click, as the user's: the new window then comes up in front, with the focus.
        click(*screen_point(app, "notepad", '.head button[aria-label="Pin to the screen"]', in_page=True))
        label = poll(lambda: next((l for l in app.labels() if l.startswith("stikka-") and l not in before), None),
                     what="the note pinned")
        app.wait_for_window(label)
        self.assertEqual(app.invoke(label, "plugin:window|title")["ok"], "📌 Cielo")
        self.loaded(label)
        # Typing in the pinned note, as a user does: each key is saved and comes back to the
        # note as its own echo, which leaves the caret where the user put it; the notes window
        # follows.
        pinned = app.x_window(label)
        poll(lambda: stacking()[-1] == pinned, what="the pinned note in front of the notes window")
        x, y, w, h = geometry(app, label)
        click(x + w // 2, y + h // 2)
        poll(lambda: active_window() == pinned, what="the pinned note with the keyboard focus")
        wait_caret(app, label, ".stik-text", in_page=True)
        keys("ctrl+End")
        type_text(" claro")
        keys("Left", "Left", "Left")
        poll(lambda: app.run_in_page("notepad", "return document.querySelector('.body-field').value") == "azul claro",
             what="the notes window shows the pinned note's text")
        poll(lambda: (read_json(app, "notes.json") or {}).get("notes", [{}])[0].get("body") == "azul claro",
             what="the pinned note's text written")
        self.assertEqual(app.run_in_page(label, """
            const a = document.querySelector('.stik-text');
            return [document.activeElement === a, a.selectionStart, a.selectionEnd, a.value]"""),
            [True, 7, 7, "azul claro"])
        app.run_in_page(label, "document.querySelector('.stik-strip button[aria-label=\"Close\"]').click()")
        poll(lambda: label not in app.labels(), what="the pinned note closed")

        # Deleting asks first, in the shell's box, which stays above the always-on-top windows.
        notes = app.x_window("notepad")
        click(*screen_point(app, "notepad", '.head button[aria-label="Delete"]', in_page=True))
        box = dialog_of(notes)
        order = stacking()
        self.assertEqual(order[-1], box)
        xdotool("windowactivate", "--sync", box)
        keys("Escape")
        poll(lambda: box not in stacking(), what="the box closed")
        self.assertEqual(len(read_json(app, "notes.json")["notes"]), 1)

    def test_pinned_note_header_reads_on_every_colour_in_both_themes(self):
        app = self.app
        colors = ["#f59e0b", "#ef4444", "#ec4899", "#a855f7", "#3b82f6", "#14b8a6", "#22c55e", "#64748b",
                  "#777777", "#FFFFFF", "#1E90C8"]  # the page's eight, and colours picked from the screen
        note = {"id": "hdr", "title": "Header", "body": "", "created": 1, "updated": 1, "color": colors[0]}
        write_json(app, "notes.json", {"version": 1, "notes": [note]})
        rec = record("stikka", "en")
        rec.update(label="stikka-header", url="index.html?window=stikka&note=hdr", x=40, y=600)
        app.create_window("main", rec)
        self.loaded("stikka-header")

        def luminance(css):
            r, g, b = (int(v) / 255 for v in css[css.index("(") + 1:css.index(")")].split(",")[:3])
            lin = lambda c: c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4  # noqa: E731
            return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)

        for theme in ("dark", "light"):
            write_json(app, "config.json", settings(language="en", theme=theme))
            self.assertEqual(app.emit("main", "config-updated", None), "ok")
            poll(lambda: app.run_in_page("stikka-header", "return document.documentElement.classList.contains('light')") == (theme == "light"),
                 what=f"the {theme} theme")
            for i, color in enumerate(colors):
                with self.subTest(theme=theme, color=color):
                    changed = dict(note, color=color, updated=100 + i + (50 if theme == "light" else 0))
                    app.emit("main", "stikka-notes-changed", {"notes": [changed], "origin": "e2e"})
                    poll(lambda: app.run_in_page("stikka-header", "return getComputedStyle(document.querySelector('.stik-strip')).backgroundColor")
                         == app.run_in_page("stikka-header", "const d = document.createElement('i'); d.style.color = arguments[0]; document.body.append(d); "
                                                           "const c = getComputedStyle(d).color; d.remove(); return c", color),
                         what=f"the strip in {color}")
                    text, strip, boxes = app.run_in_page("stikka-header", """
                        const strip = document.querySelector('.stik-strip');
                        return [getComputedStyle(document.querySelector('.stik-title')).color, getComputedStyle(strip).backgroundColor,
                                [...strip.querySelectorAll('button')].map((b) => { const r = b.getBoundingClientRect(); return [r.width, r.height]; })]""")
                    a, b = sorted((luminance(text), luminance(strip)))
                    self.assertGreaterEqual((b + 0.05) / (a + 0.05), 4.5)
                    self.assertEqual(len(boxes), 3)
                    self.assertTrue(all(w >= 24 and h >= 24 for w, h in boxes), boxes)
        app.run_in_page("stikka-header", "document.querySelector('.stik-strip button[aria-label=\"Close\"]').click()")
        poll(lambda: "stikka-header" not in app.labels(), what="the pinned note closed")

    def test_palette_pick_lands_in_the_palette_and_the_collector_then_exports_a_png(self):
        app = self.app
        open_host(app, "palette", 1200, 60)
        open_host(app, "recolector", 1200, 620)
        self.loaded("palette")
        self.loaded("recolector")
        start = "[...document.querySelectorAll('.tool')].find((b) => b.textContent.includes('🎯')).click()"
        app.run_in_page("palette", start)
        poll(lambda: app.run_in_page("palette", "return document.documentElement.dataset.lupa === 'on'"), what="the magnifier on")
        click(*self.painter.centre())
        swatch = "return [...document.querySelectorAll('.sw')].map((s) => s.title)"
        poll(lambda: app.run_in_page("palette", swatch) == ["#000000", "#C83C1E"], what="the picked colour in the palette")
        poll(lambda: app.run_in_page("recolector", swatch) == ["#000000", "#C83C1E"], what="the picked colour in the collector")
        app.run_in_page("palette", start)  # stops the magnifier
        poll(lambda: not app.run_in_page("palette", "return !!document.querySelector('.tool.on')"), what="the magnifier off")
        # (A session closed on request sends no end notice; the page keeps its own record.)
        doc = poll(lambda: (lambda d: d if d and d["palettes"][0]["colors"] == ["#000000", "#C83C1E"] else None)(read_json(app, "palettes.json")),
                   what="the palette written")
        self.assertGreater(doc["rev"], 1)

        # The PNG goes through the real save dialog, which stays above the palette windows.
        app.run_in_page("palette", "document.querySelector('.head button[aria-label=\"Save as PNG\"]').click()")
        dialog = find_x_window("Save File")
        order = stacking()
        own = [app.x_window(l) for l in ("main", "palette", "recolector")]
        top = max(i for i, w in enumerate(order) if w in own)
        self.assertGreater(order.index(dialog), top)
        self.assertEqual(dialog, dialog_of(app.x_window("palette")))
        path = os.path.join(self.out, "e2e-palette.png")
        xdotool("windowactivate", "--sync", dialog)
        xdotool("key", "--clearmodifiers", "ctrl+a")
        xdotool("type", "--delay", 5, path, timeout=30)
        xdotool("key", "Return")
        poll(lambda: os.path.exists(path) and os.path.getsize(path) > 100, what="the PNG written")
        with open(path, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


class ABoxHoldsItsOwnWindowAlone(ProgramTestCase):
    """Deleting a note or a palette asks first, in the shell's box over that window alone: while a
    box is up, real clicks on the dock open and close the other windows, and the box's answer
    reaches its page, which deletes or keeps as answered."""

    DOCK = [{"id": 1, "type": "system", "action": "notepad", "label": "Notes", "emoji": "📝"},
            {"id": 2, "type": "system", "action": "palette", "label": "Palette", "emoji": "🎨"}]
    NOTES = [{"id": f"n{i}", "title": f"Note {i}", "body": "b", "color": "#3b82f6", "created": i, "updated": i}
             for i in (1, 2)]
    PALETTES = {"rev": 1, "active": "p1", "palettes": [{"id": "p1", "name": "Skin", "colors": ["#000000"]},
                                                      {"id": "p2", "name": "Sky", "colors": ["#3B82F6"]}]}

    @classmethod
    def prepare(cls, app):
        write_json(app, "config.json", settings(language="en", theme="dark", configured=True, position={"x": 300, "y": 100},
                                                buttons=cls.DOCK))
        write_json(app, "notes.json", {"version": 1, "notes": cls.NOTES})
        write_json(app, "palettes.json", cls.PALETTES)

    def loaded(self, label):
        poll(lambda: self.app.run_in_page(label, "return document.documentElement.dataset.loaded === '1'"),
             what=f"the page in {label!r} loaded")

    def dock(self, emoji, opens):
        """A real click on the dock's button; answers once its window is on screen with its page
        loaded (`opens`), or gone."""
        label = {"📝": "notepad", "🎨": "palette"}[emoji]
        real_click(self.app, "main", ".dock-btn", emoji)
        if opens:
            self.app.x_window(label)
            self.app.wait_for_window(label)  # a window of that label opened again is a new page
            self.loaded(label)
        else:
            poll(lambda: label not in self.app.labels(), what=f"{label} closed from the dock")

    def ask(self, label, selector):
        """A real click on the page's delete button; answers the box that asks, once it is up."""
        real_click(self.app, label, selector, in_page=True)
        return dialog_of(self.app.x_window(label))

    def answer(self, box, key):
        """The box answered from the keyboard: Escape cancels, Alt+O is its OK."""
        self.assertIn(box, client_list(), "the box went before it was answered")
        xdotool("windowactivate", "--sync", box)
        keys(key)
        poll(lambda: box not in client_list(), what="the box answered")

    def stored(self, name, key):
        return [x["id"] for x in (read_json(self.app, name) or {}).get(key, [])]

    def test_while_a_box_is_up_the_dock_works_and_the_answer_reaches_the_page(self):
        app = self.app
        poll(lambda: app.run("main", "return document.querySelectorAll('.dock-btn').length") == 2, what="the dock's buttons")
        self.dock("🎨", opens=True)

        # The palette's box: the dock's Notes opens the notes window under it; OK deletes.
        box = self.ask("palette", 'button[aria-label="Delete this palette"]')
        self.dock("📝", opens=True)
        self.answer(box, "alt+o")
        poll(lambda: self.stored("palettes.json", "palettes") == ["p2"], what="the palette deleted")

        # The note's box: the dock's Palette closes the palette under it; Cancel keeps the note.
        box = self.ask("notepad", '.note[data-id="n1"] button[aria-label="Delete"]')
        self.dock("🎨", opens=False)
        self.answer(box, "Escape")
        self.assertEqual(app.run_in_page("notepad", "return [...document.querySelectorAll('.note')].map((n) => n.dataset.id)"),
                         ["n2", "n1"])

        # In the editor, as a user deletes the note being written: the dock's Palette opens the
        # palette under the box, and OK deletes the note.
        real_click(app, "notepad", '.note[data-id="n1"] .note-title', in_page=True)
        poll(lambda: active_window() == app.x_window("notepad"), what="the notes window with the keyboard focus")
        wait_caret(app, "notepad", ".body-field", in_page=True)
        type_text(" typed")
        poll(lambda: app.run_in_page("notepad", "return document.querySelector('.body-field').value") == "b typed",
             what="the note typed")
        box = self.ask("notepad", '.head button[aria-label="Delete"]')
        self.dock("🎨", opens=True)
        self.answer(box, "alt+o")
        poll(lambda: self.stored("notes.json", "notes") == ["n2"], what="the note deleted")
        poll(lambda: app.run_in_page("notepad", "return [...document.querySelectorAll('.note')].map((n) => n.dataset.id)") == ["n2"],
             what="the notes window back at its list")


class DockEditWhileThePaletteIsOpen(ProgramTestCase):
    """A button deleted on the dock while the palette is open stays deleted through the palette's
    Collector and "Pin to the screen", in config.json and on the dock: those windows write what
    they change, not the copy of the settings the palette took when it opened."""

    BUTTONS = [{"id": 1, "type": "media", "action": "play", "label": "Play", "emoji": "▶️"},
               {"id": 2, "type": "media", "action": "next", "label": "Next", "emoji": "⏭️"},
               {"id": 3, "type": "media", "action": "mute", "label": "Mute", "emoji": "🔇"},
               {"id": 4, "type": "system", "action": "palette", "label": "Palette", "emoji": "🎨"}]

    @classmethod
    def prepare(cls, app):
        write_json(app, "config.json", settings(language="en", theme="dark", configured=True, position={"x": 300, "y": 100},
                                                buttons=cls.BUTTONS))
        write_json(app, "palettes.json", {"rev": 1, "active": "p1", "palettes": [{"id": "p1", "name": "Skin", "colors": ["#000000"]}]})

    def stored_actions(self):
        return [b["action"] for b in (read_json(self.app, "config.json") or {}).get("buttons", [])]

    def dock_labels(self):
        return self.app.run("main", "return [...document.querySelectorAll('.dock-btn')].map((b) => b.title || b.textContent)")

    def test_collector_and_pin_keep_a_button_deleted_on_the_dock(self):
        app = self.app
        poll(lambda: len(self.dock_labels()) == 4, what="the dock's four buttons")
        real_click(app, "main", ".dock-btn", "🎨")
        app.wait_for_window("palette")
        poll(lambda: app.run_in_page("palette", "return document.documentElement.dataset.loaded === '1'"), what="the palette's page")

        real_click(app, "main", ".dock-btn", "🔇", button=3)
        poll(lambda: menu_shown(app), what="the dock's context menu shown")
        pick_menu_item(app, "🗑️")
        kept = ["play", "next", "palette"]
        poll(lambda: self.stored_actions() == kept, what="Mute deleted in config.json")

        for name, label, flag in (("Collector", "recolector", "recolectorVisible"), ("Pin to the screen", "orlet", "orletVisible")):
            real_click(app, "palette", f'button[aria-label="{name}"]', in_page=True)
            app.wait_for_window(label)
            poll(lambda: (read_json(app, "config.json") or {}).get(flag) is True, what=f"{label} stored open")
            self.assertEqual(self.stored_actions(), kept, name)
            poll(lambda: len(self.dock_labels()) == 3, what=f"the dock without Mute after {name}")
        self.assertEqual(self.stored_actions(), kept)
        self.assertEqual(len(self.dock_labels()), 3)


# A window shown by its page's first fit is on screen long before this; the host's fallback shows
# it at 2.5 s whatever its page does. (The half-second target from click to screen is measured by
# bench/hosts, not here.)
SHOWN_BEFORE_FALLBACK = 2.0


class FromTheDock(unittest.TestCase):
    """The notes window and the palette opened by a real click on the dock's buttons: on screen
    at once at the size that fits their content, then following it. One program run
    per test, each opening its window from a dock that has not opened one yet."""

    NOTES = [{"id": f"n{i}", "title": f"Note {i}", "body": "line one\nline two", "color": "#3b82f6",
              "created": i, "updated": i} for i in range(6)]
    COLORS = [f"#{i * 6:02X}{255 - i * 6:02X}80" for i in range(41)]

    def setUp(self):
        self.app = Mirvane()
        write_json(self.app, "config.json", settings(language="en", theme="dark", configured=True, position={"x": 300, "y": 100},
                                                     buttons=[{"id": 1, "type": "system", "action": "notepad", "label": "Notes", "emoji": "📝"},
                                                              {"id": 2, "type": "system", "action": "palette", "label": "Palette", "emoji": "🎨"}]))
        write_json(self.app, "notes.json", {"version": 1, "notes": self.NOTES})
        write_json(self.app, "palettes.json", {"rev": 1, "active": "p1", "palettes": [{"id": "p1", "name": "Skin", "colors": self.COLORS}]})
        self.app.start()
        self.app.wait_for_window("main")
        poll(lambda: self.app.run("main", "return document.querySelectorAll('.dock-btn').length") == 2, what="the dock's buttons")

    def tearDown(self):
        self.app.stop()

    def click_dock(self, label, index):
        """A real click on the dock's button; answers the seconds until `label` was on screen and
        the window's X id."""
        # The dock settled: the button under its own middle, the window where it was.
        at = settled_point(self.app, "main", ".dock-btn", index=index)
        move_pointer(*at)
        known = client_list()
        return wait_mapped(label, click_at(*at), known)

    def content(self, label, added=0, least=0):
        """The height the page's content asks of its window."""
        h = self.app.run_in_page(label, "return Math.ceil(document.getElementById('content').getBoundingClientRect().height)")
        return max(h + added, least)

    def height(self, label):
        return self.app.invoke(label, "plugin:window|inner_size")["ok"]["height"]

    def test_notes_on_screen_at_their_height_then_a_long_note_grows_the_window(self):
        app = self.app
        took, wid = self.click_dock("notepad", 0)
        at_map = int(xwininfo(wid)["Height"])
        self.assertLess(took, SHOWN_BEFORE_FALLBACK)
        # The list of six notes is taller than the window's least height (576).
        self.assertEqual(at_map, self.content("notepad", 2))
        self.assertGreater(at_map, 576)

        # One note in the editor: the window shrinks to its least height, then grows with a long
        # text until the screen's bottom, and the page hears that it can grow no further.
        app.run_in_page("notepad", "document.querySelector('.note').click()")
        poll(lambda: self.height("notepad") == 576, what="the window at the editor's height")
        app.run_in_page("notepad", """const b = document.querySelector('.body-field');
            b.value = 'a long note\\n'.repeat(30); b.dispatchEvent(new Event('input'));""")
        poll(lambda: (lambda h: h > 576 and h == self.content("notepad", 2))(self.height("notepad")),
             what="the window grown with the note")
        self.assertFalse(app.run_in_page("notepad", "return document.documentElement.classList.contains('atmax')"))
        app.run_in_page("notepad", """const b = document.querySelector('.body-field');
            b.value = 'a long note\\n'.repeat(80); b.dispatchEvent(new Event('input'));""")
        poll(lambda: app.run_in_page("notepad", "return document.documentElement.classList.contains('atmax')"),
             what="the page told it is at its tallest")
        _, top, _, tallest = geometry(app, "notepad")
        self.assertLess(tallest, self.content("notepad", 2))
        self.assertLessEqual(top + tallest, 1080 - 10)
        poll(lambda: any(n["body"].count("\n") == 80 for n in (read_json(app, "notes.json") or {}).get("notes", [])),
             what="the long note written")

    def test_palette_on_screen_at_its_height_then_it_and_the_pinned_palette_follow_their_colours(self):
        app = self.app
        took, wid = self.click_dock("palette", 1)
        at_map = int(xwininfo(wid)["Height"])
        self.assertLess(took, SHOWN_BEFORE_FALLBACK)
        # 41 colours: six rows of eight, taller than the window opens (504).
        self.assertEqual(at_map, self.content("palette", least=240))
        self.assertGreater(at_map, 504)

        def remove(hex_):
            app.run_in_page("palette", """const sw = [...document.querySelectorAll('.sw')].find((s) => s.title === arguments[0]);
                sw.click(); document.querySelector('.sw.sel .x').click();""", hex_)

        remove(self.COLORS[-1])
        shrunk = poll(lambda: (lambda h: h if h < at_map and h == self.content("palette", least=240) else None)(self.height("palette")),
                      what="the palette a row shorter")
        self.assertEqual(app.run_in_page("palette", "return document.querySelectorAll('.sw').length"), 40)

        app.run_in_page("palette", "document.querySelector('.head button[aria-label=\"Pin to the screen\"]').click()")
        app.wait_for_window("orlet")
        poll(lambda: app.invoke("main", "plugin:window|is_visible", {"label": "orlet"}).get("ok"), what="the pinned palette shown")
        pinned = poll(lambda: (lambda h: h if h == self.content("orlet", 10) else None)(self.height("orlet")),
                      what="the pinned palette at its height")
        for hex_ in self.COLORS[32:40]:  # a row of either
            remove(hex_)
        poll(lambda: app.run_in_page("orlet", "return document.querySelectorAll('.sw').length") == 32, what="the pinned palette synced")
        poll(lambda: (lambda h: h < pinned and h == self.content("orlet", 10))(self.height("orlet")), what="the pinned palette a row shorter")
        poll(lambda: (lambda h: h < shrunk and h == self.content("palette", least=240))(self.height("palette")), what="the palette shorter again")


if __name__ == "__main__":
    unittest.main()
