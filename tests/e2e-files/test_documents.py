"""The palettes and the notes, written by several windows, by hand and while the data folder
refuses writes, in the real program with real clicks and keys: two colours removed 5 ms apart in
the palette and in the collector are both gone from palettes.json and from every window, and so
after a spell of refused writes (read-only, then full) once the folder takes writes again; a
palette's name typed is in palettes.json after one click into the collector, after Alt+F4 on the
palette, and after the dock is closed from outside; a note typed in its pinned note, then deleted
in the notes window, is gone from notes.json and stays gone after a start again; a hand edit of
palettes.json or notes.json (a note's text changed, its time left; a note without an id) is shown
and kept by the next edit in a window; a folder in place of a document is told with a box and
nothing is shown as saved that is not; an export onto an earlier one on a full disk leaves it
whole.
"""

import json
import os
import time
import unittest

from mirvane_e2e import (
    Mirvane, RefusingFolder, active_window, click_at, click_to_focus, client_list, close_message_box, data_folder,
    message_box, open_dock_menu, pick_menu_item, poll, process_running, read_json, read_settings, real_click,
    real_double_click, settled_point, wait_caret, write_json, write_settings, xdotool,
)

PALETTE_BUTTON = 0  # the dock's button that opens the palette

# The dock low on the right, clear of the side windows however wide it starts (a palette that
# overlaps the dock at the start is moved beside it).
SETTINGS = {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False, "configured": True,
            "opacity": 0.85, "size": 1, "showNames": True, "checkUpdates": False, "position": {"x": 1400, "y": 950},
            "buttons": [{"id": 1, "type": "system", "action": "palette", "label": "Palette", "emoji": "🎨"},
                        {"id": 2, "type": "system", "action": "notepad", "label": "Notes", "emoji": "📝"}]}
THREE_PALETTE_WINDOWS = {"paletteVisible": True, "palettePosition": {"x": 40, "y": 200},
                         "recolectorVisible": True, "recolectorPosition": {"x": 700, "y": 200},
                         "orletVisible": True, "orletPosition": {"x": 1100, "y": 200}}

COLOURS = [f"#{(i * 6) % 256:02X}{(255 - i * 5) % 256:02X}{(i * 37 + 11) % 256:02X}" for i in range(40)]
PALETTES = {"rev": 1765000000000, "active": "p1", "palettes": [
    {"id": "p1", "name": "Mixed", "colors": COLOURS},
    {"id": "p2", "name": "Sky", "colors": ["#87CEEB", "#1E90FF"]}]}
NOTES = {"version": 1, "notes": [{"id": "n1", "title": "Shopping", "body": "milk", "color": "#fde68a",
                                  "created": 1765000000000, "updated": 1765000000000},
                                 {"id": "n2", "title": "Todo", "body": "call", "color": "#bfdbfe",
                                  "created": 1765000000000, "updated": 1765000000000}]}
NOTES_WINDOW = {"notepadVisible": True, "notepadPosition": {"x": 800, "y": 200}}
SHOWN = {"palette": None, "recolector": -18, "orlet": None}  # what each shows of the active palette
PALETTES_NOT_SAVED = "palettes.json: cannot be saved at "


def program_log(app):
    """What the program has written to standard error so far (the driver keeps it)."""
    with open(os.path.join(app.home, "webdriver.log"), errors="replace") as f:
        return f.read()


def page_loaded(app, label):
    poll(lambda: app.run_in_page(label, "return document.documentElement.dataset.loaded === '1'"),
         what=f"the page of {label!r} loaded")


def colours_shown(app, label):
    return app.run_in_page(label, "return [...document.querySelectorAll('.sw')].map((s) => s.getAttribute('aria-label'))")


def first_palette(app):
    doc = read_json(app, "palettes.json")
    return next((p for p in (doc or {}).get("palettes", []) if p.get("id") == "p1"), None)


def notes_in_file(app):
    """notes.json's notes: id -> (title, body)."""
    return {n.get("id"): (n.get("title"), n.get("body")) for n in (read_json(app, "notes.json") or {}).get("notes", [])}


def notes_listed(app):
    """The notes window's list: the notes' ids, newest first."""
    return app.run_in_page("notepad", "return [...document.querySelectorAll('.note')].map((n) => n.dataset.id)")


def type_into(app, label, selector, text):
    """A real click into the field, then `text` typed at its end with real keys."""
    click_at(*settled_point(app, label, selector, in_page=True), env=app._env)
    wait_caret(app, label, selector, in_page=True)
    xdotool("key", "ctrl+End")
    xdotool("type", "--delay", 20, text, timeout=30)


def answer_ok(box):
    """The shell's question answered with its OK (Alt+O), once it has the focus."""
    xdotool("windowactivate", "--sync", box)
    xdotool("key", "--clearmodifiers", "alt+o")
    poll(lambda: box not in client_list(), what="the box answered")


def exported(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def select(app, label, hex_):
    """A real click on a colour of the window, which selects it: answers where its ✕ is."""
    real_click(app, label, f'.sw[aria-label="{hex_}"]', in_page=True)
    return settled_point(app, label, f'.sw.sel[aria-label="{hex_}"] .x', in_page=True)


class PaletteWindows(unittest.TestCase):
    """One program run per test, on a data folder that can refuse writes, with the palette, the
    collector and the pinned palette open on a palette of 40 colours."""

    def setUp(self):
        self.app = Mirvane()
        self.addCleanup(self.app.stop)
        self.folder = RefusingFolder(data_folder(self.app))
        self.addCleanup(self.folder.close)
        write_settings(self.app, dict(SETTINGS, **THREE_PALETTE_WINDOWS))
        write_json(self.app, "palettes.json", PALETTES)
        self.app.start()
        self.app.wait_for_window("main")
        for label in SHOWN:
            self.app.wait_for_window(label)
            page_loaded(self.app, label)

    def everywhere(self, colours):
        """Whether palettes.json and every window hold `colours` as the active palette's."""
        return ((first_palette(self.app) or {}).get("colors") == colours and
                all(colours_shown(self.app, label) == colours[at or 0:] for label, at in SHOWN.items()))

    def remove_two(self, colours, a, b):
        """Colour `a` removed in the palette and `b` in the collector, ✕ clicked 5 ms apart:
        answers the colours left."""
        palette_x = select(self.app, "palette", a)
        collector_x = select(self.app, "recolector", b)
        click_at(*palette_x, env=self.app._env)
        time.sleep(0.005)
        click_at(*collector_x, env=self.app._env)
        return [c for c in colours if c not in (a, b)]

    def test_a_two_removals_a_moment_apart_are_both_in_the_file_and_every_window(self):
        colours = list(COLOURS)
        for r in range(6):
            with self.subTest(round=r):
                colours = self.remove_two(colours, colours[r], colours[-3])
                poll(lambda: self.everywhere(colours), what=f"round {r}: both removals everywhere")

    def test_b_two_removals_while_writes_are_refused_are_both_kept_once_writable(self):
        app = self.app
        colours = list(COLOURS)
        for r, refuse in enumerate((self.folder.refuse, self.folder.fill) * 2):
            with self.subTest(round=r, refusal=refuse.__name__):
                refuse()
                a, b = colours[r], colours[-2]
                colours = self.remove_two(colours, a, b)
                close_message_box(message_box(app, "main"))
                poll(lambda: a not in colours_shown(app, "palette") and b not in colours_shown(app, "recolector"),
                     what="each window showing its removal")
                self.assertEqual(program_log(app).count(PALETTES_NOT_SAVED), r + 1, "told once per spell")
                self.folder.allow()
                poll(lambda: self.everywhere(colours), what="both removals everywhere once writable")
                # Longer than the windows wait between tries: nothing of a window comes back.
                settled = time.monotonic() + 3.0
                poll(lambda: time.monotonic() > settled or not self.everywhere(colours), what="3 s on")
                self.assertTrue(self.everywhere(colours), "still both, 3 s on")

    def rename(self, name):
        """The active palette renamed with real keys: a double click on its tab, all selected,
        the name typed. Answers once the last key is sent."""
        app = self.app
        real_double_click(app, "palette", ".tab.active", in_page=True)
        window = app.x_window("palette")
        poll(lambda: active_window() == window, what="the palette focused")
        wait_caret(app, "palette", ".tab-input", in_page=True)
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", 20, name, timeout=30)

    def name_saved(self, name):
        poll(lambda: (first_palette(self.app) or {}).get("name") == name, what=f"{name!r} in palettes.json")

    def test_c_a_typed_name_is_kept_by_a_click_elsewhere_by_alt_f4_and_by_the_dock_closed(self):
        app = self.app
        # One click into the collector, on the ✕ of a colour selected there before; then a click
        # on a bare spot of the palette ends the field for the next round.
        for r, b in enumerate(COLOURS[-1:-6:-1]):
            with self.subTest(closed="a click into the collector", round=r):
                name = f"Warm tones {r}"
                collector_x = select(app, "recolector", b)
                self.rename(name)
                poll(lambda: app.run_in_page("palette", "return document.querySelector('.tab-input').value") == name,
                     what="the name typed")
                click_at(*collector_x, env=app._env)
                poll(lambda: (lambda p: p["name"] == name and b not in p["colors"])(first_palette(app)),
                     what="the name and the removal in palettes.json")
                poll(lambda: app.run_in_page("recolector", "return document.querySelector('h1').textContent").endswith(name),
                     what="the collector showing the name")
                click_to_focus(app, "palette", ".tools", in_page=True)

        # Alt+F4 on the palette right after the last key; the palette opened again from the dock.
        dock_button = settled_point(app, "main", ".dock-btn", index=PALETTE_BUTTON)
        for r in range(4):
            with self.subTest(closed="alt+F4", round=r):
                name = f"Cold tones {r}"
                self.rename(name)
                xdotool("key", "alt+F4")  # the palette is the active window
                poll(lambda: "palette" not in app.labels(), what="the palette closed")
                app.forget("palette")
                self.name_saved(name)
                click_at(*dock_button, env=app._env)
                app.wait_for_window("palette")
                page_loaded(app, "palette")
                poll(lambda: app.run_in_page("palette", "return document.querySelector('.tab.active').textContent") == name,
                     what="the palette opened again with the name")

        # The dock made active (the field loses the focus) and closed by the window manager.
        dock = int(app.x_window("main"), 16)
        program = app.program_pids()
        self.rename("Last tones")
        xdotool("windowactivate", "--sync", dock, "key", "alt+F4")
        poll(lambda: not any(process_running(p) for p in program), what="the program ended")
        self.assertEqual(first_palette(app)["name"], "Last tones")


class PinnedThenDeleted(unittest.TestCase):
    """The notes window open on a list of notes: each round a note pinned, typed in its pinned
    note (the typing reaches notes.json), then deleted in the notes window with the box's OK."""

    ROUNDS = 3

    def setUp(self):
        self.app = Mirvane()
        self.addCleanup(self.app.stop)
        write_settings(self.app, dict(SETTINGS, **NOTES_WINDOW))
        shopping = [{"id": f"s{r}", "title": f"Shopping {r}", "body": "milk", "color": "#fde68a",
                     "created": 1765000000000 + r, "updated": 1765000000000 + r} for r in range(self.ROUNDS)]
        write_json(self.app, "notes.json", {"version": 1, "notes": [NOTES["notes"][1], *shopping]})
        self.start()

    def start(self):
        self.app.start()
        self.app.wait_for_window("main")
        self.app.wait_for_window("notepad")
        page_loaded(self.app, "notepad")

    def test_the_note_is_gone_from_the_file_and_after_a_start_again(self):
        app = self.app
        for r in range(self.ROUNDS):
            with self.subTest(round=r):
                note = f"s{r}"
                known = set(app.labels())
                real_click(app, "notepad", f'.note[data-id="{note}"] .icon', "📌", in_page=True)
                pinned = poll(lambda: next((l for l in app.labels() if l.startswith("stikka") and l not in known), None),
                              what="the pinned note open")
                app.wait_for_window(pinned)
                page_loaded(app, pinned)
                type_into(app, pinned, ".stik-text", " eggs")
                poll(lambda: notes_in_file(app).get(note) == (f"Shopping {r}", "milk eggs"), what="the typing in notes.json")
                real_click(app, "notepad", f'.note[data-id="{note}"] .danger', in_page=True)
                answer_ok(message_box(app, "notepad"))
                poll(lambda: note not in notes_in_file(app), what="the note gone from notes.json")
                poll(lambda: pinned not in app.labels(), what="its pinned note closed")
                app.forget(pinned)
                self.assertNotIn(note, notes_listed(app))
        # Longer than a waiting change is held and tried again: nothing comes back.
        settled = time.monotonic() + 3.0
        poll(lambda: time.monotonic() > settled or len(notes_in_file(app)) != 1, what="3 s on")
        self.assertEqual(list(notes_in_file(app)), ["n2"])
        app.end()
        self.start()
        poll(lambda: notes_listed(app) == ["n2"], what="the notes window listing Todo alone after a start again")
        self.assertEqual(list(notes_in_file(app)), ["n2"])


class HandEdits(unittest.TestCase):
    """palettes.json and notes.json edited by hand while the palette and the notes are open."""

    def setUp(self):
        self.app = Mirvane()
        self.addCleanup(self.app.stop)
        write_settings(self.app, dict(SETTINGS, paletteVisible=True, palettePosition={"x": 40, "y": 200}, **NOTES_WINDOW))
        write_json(self.app, "palettes.json", PALETTES)
        write_json(self.app, "notes.json", NOTES)
        self.app.start()
        self.app.wait_for_window("main")
        for label in ("palette", "notepad"):
            self.app.wait_for_window(label)
            page_loaded(self.app, label)

    def test_a_hand_edit_of_the_palettes_is_kept_by_the_next_removal(self):
        app = self.app
        by_hand = read_json(app, "palettes.json")
        by_hand["palettes"][0]["colors"].append("#FFFFFF")
        by_hand["palettes"][1]["name"] = "Heaven"
        # A palette copied in the editor, its id with it.
        by_hand["palettes"].append(dict(by_hand["palettes"][1], name="Sky copy"))
        write_json(app, "palettes.json", by_hand)
        click_at(*select(app, "palette", COLOURS[0]), env=app._env)
        want = COLOURS[1:] + ["#FFFFFF"]
        poll(lambda: (first_palette(app) or {}).get("colors") == want, what="the removal and the hand edit in the file")
        saved = read_json(app, "palettes.json")["palettes"]
        self.assertEqual([p["name"] for p in saved], ["Mixed", "Heaven", "Sky copy"])
        self.assertEqual(len({p["id"] for p in saved}), 3, "the copy under an id of its own")
        poll(lambda: colours_shown(app, "palette") == want and app.run_in_page(
            "palette", "return [...document.querySelectorAll('.tab')].map((t) => t.textContent)")[:3] == ["Mixed", "Heaven", "Sky copy"],
            what="the palette showing them")

    def test_b_hand_edits_of_the_notes_are_shown_and_kept_by_the_next_typing(self):
        app = self.app
        # As an editor leaves the file: Shopping's text changed and its time left as it was, a
        # note added with an id and one without.
        by_hand = read_json(app, "notes.json")
        by_hand["notes"][0]["body"] = "milk bread"
        by_hand["notes"].append({"id": "hand", "title": "Garden", "body": "water the roses", "color": "#bfdbfe",
                                 "created": 1765000000001, "updated": 1765000000001})
        by_hand["notes"].append({"title": "Roses", "body": "prune them", "color": "#bfdbfe"})
        write_json(app, "notes.json", by_hand)
        listed = "return [...document.querySelectorAll('.note')].map((n) => [n.querySelector('.note-title').textContent, " \
                 "(n.querySelector('.note-text') || {}).textContent]).sort()"
        shown = lambda todo: app.run_in_page("notepad", listed) == [  # noqa: E731
            ["Garden", "water the roses"], ["Roses", "prune them"], ["Shopping", "milk bread"], ["Todo", todo]]
        click_to_focus(app, "palette", ".tools", in_page=True)
        click_to_focus(app, "notepad", "#content", in_page=True)
        poll(lambda: shown("call"), what="the notes window listing the hand edits as it comes to the front")
        real_click(app, "notepad", ".note", "Todo", in_page=True)
        type_into(app, "notepad", ".body-field", " mom")
        kept = lambda: sorted(notes_in_file(app).values())  # noqa: E731
        poll(lambda: kept() == [("Garden", "water the roses"), ("Roses", "prune them"), ("Shopping", "milk bread"),
                                ("Todo", "call mom")], what="the typing and the hand edits in the file")
        self.assertTrue(all(notes_in_file(app)), "every note with an id")
        real_click(app, "notepad", ".icon", "‹", in_page=True)
        poll(lambda: shown("call mom"), what="the notes window listing the typing and the hand edits")
        real_click(app, "notepad", ".note", "Shopping", in_page=True)
        poll(lambda: app.run_in_page("notepad", "return document.querySelector('.body-field').value") == "milk bread",
             what="the hand edit in the editor")
        type_into(app, "notepad", ".body-field", " eggs")
        poll(lambda: kept() == [("Garden", "water the roses"), ("Roses", "prune them"), ("Shopping", "milk bread eggs"),
                                ("Todo", "call mom")], what="the typing on the hand edit in the file")


class UnreadableDocuments(unittest.TestCase):
    """A folder in place of one document at the start: the user is told once, with a box; a change
    is shown only while it waits to be written, and is written once the file can be read."""

    def start(self, name, settings=None):
        """The program started with a folder named `name` in the data folder and `settings` in
        config.json (none: no file); answers the line it tells of the folder."""
        self.app = Mirvane()
        self.addCleanup(self.app.stop)
        if settings is not None:
            write_settings(self.app, settings)
        self.blocker = os.path.join(data_folder(self.app), name)
        os.makedirs(self.blocker)
        self.app.start()
        self.app.wait_for_window("main")
        close_message_box(message_box(self.app, "main"))
        told = f"{name}: cannot be read at {self.blocker}: "
        self.assertEqual(program_log(self.app).count(told), 1, program_log(self.app)[-2000:])
        return told

    def test_a_the_settings_take_each_change_back(self):
        told = self.start("config.json")
        app = self.app
        poll(lambda: app.run("main", "return !!document.querySelector('.ghost-btn')"), what="the dock of a first run")
        app.run("main", """window.__separatorShown = false;
            new MutationObserver(() => { window.__separatorShown ||= !!document.querySelector('.separator'); })
              .observe(document.body, {subtree: true, childList: true});""")
        open_dock_menu(app, ".ghost-btn")
        pick_menu_item(app, "➖")
        # Taken back: the dock shows what no file holds for no longer than the refusal takes.
        poll(lambda: app.run("main", "return window.__separatorShown && !document.querySelector('.separator')"),
             what="the separator shown, then taken back")
        self.assertTrue(os.path.isdir(self.blocker))
        self.assertEqual(program_log(app).count(told), 1)
        self.assertNotIn("config.json: cannot be saved at", program_log(app), "one word for the spell")

    def test_b_the_palettes_keep_a_change_until_the_file_reads(self):
        told = self.start("palettes.json", dict(SETTINGS, paletteVisible=True, palettePosition={"x": 40, "y": 200}))
        app = self.app
        page_loaded(app, "palette")
        real_click(app, "palette", "button.tab", "＋", in_page=True)
        tabs = "return document.querySelectorAll('.tabs .tab').length - 1"
        poll(lambda: app.run_in_page("palette", tabs) == 2, what="the new palette shown, waiting")
        self.assertTrue(os.path.isdir(self.blocker))
        os.rmdir(self.blocker)
        doc = poll(lambda: read_json(app, "palettes.json"), what="the palettes written once readable")
        self.assertEqual(len(doc["palettes"]), 2)
        self.assertEqual(app.run_in_page("palette", tabs), 2)
        self.assertEqual(program_log(app).count(told), 1)

    def test_c_the_notes_keep_a_change_until_the_file_reads(self):
        told = self.start("notes.json", dict(SETTINGS, **NOTES_WINDOW))
        app = self.app
        page_loaded(app, "notepad")
        real_click(app, "notepad", ".add", in_page=True)
        click_at(*settled_point(app, "notepad", ".title-field", in_page=True), env=app._env)
        wait_caret(app, "notepad", ".title-field", in_page=True)
        xdotool("type", "--delay", 20, "Waiting", timeout=30)
        poll(lambda: app.run_in_page("notepad", "return document.querySelector('.title-field').value") == "Waiting",
             what="the title typed")
        self.assertTrue(os.path.isdir(self.blocker))
        os.rmdir(self.blocker)
        poll(lambda: [n["title"] for n in (read_json(app, "notes.json") or {}).get("notes", [])] == ["Waiting"],
             what="the note written once readable")
        self.assertEqual(program_log(app).count(told), 1)


class ExportOnAFullDisk(unittest.TestCase):
    """An export onto an earlier export, in a folder on a disk that is full."""

    def test_the_earlier_export_is_left_byte_for_byte(self):
        app = Mirvane()
        self.addCleanup(app.stop)
        # More than the earlier export's one page of the disk: written over it in place, it
        # would run out of room part way.
        buttons = [{"id": i, "type": "keyboard", "action": f"key:f{i}", "label": f"Key {i}", "emoji": "⌨️"}
                   for i in range(1, 61)]
        write_settings(app, dict(SETTINGS, buttons=buttons))
        exports = RefusingFolder(os.path.join(app.home, "exports"))
        self.addCleanup(exports.close)
        earlier = os.path.join(exports.folder, "mine.mirvane")
        with open(earlier, "wb") as f:
            f.write(b'{"version": 1, "buttons": []}\n')
        app.start()
        app.wait_for_window("main")
        config = read_settings(app)
        exports.fill()
        self.assertIn("error", app.invoke("main", "export_config", {"config": config, "filePath": earlier}))
        with open(earlier, "rb") as f:
            self.assertEqual(f.read(), b'{"version": 1, "buttons": []}\n')
        self.assertEqual(sorted(os.listdir(exports.folder)), sorted([RefusingFolder.FILLER, "mine.mirvane"]),
                         "nothing left beside it")
        exports.allow()
        self.assertEqual(app.invoke("main", "export_config", {"config": config, "filePath": earlier}), {"ok": None})
        self.assertEqual([b["label"] for b in exported(earlier)["buttons"]], [b["label"] for b in buttons])


if __name__ == "__main__":
    unittest.main(verbosity=2)
