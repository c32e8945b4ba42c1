#!/usr/bin/env python3
"""Screenshots of every window kind, in both themes and the three languages.

Run by scripts/screenshots.sh inside the private X session (tests/harness/session.sh), which
gives it a display; this driver lays a picture on the root window, starts the compositor (so
transparent windows blend over the picture as on a desktop), then, for every scene and every
theme and language, starts the program on prepared settings, opens the scene's windows from
`main` with the records the front end itself uses, waits until each page has rendered, runs
the scene's steps and captures the screen. The windows are opened with the front end's own
creation records (tests/harness/window_records.py), placed side by side. It writes into OUT_DIR:

    <kind>-<theme>-<lang>.png          one window, cut out of the composited screen
    screen-<theme>-<lang>.png          the whole screen
    (scenes other than the first put their name in front: <scene>-<kind>-<theme>-<lang>.png)

The kinds are the window kinds of tests/harness/window_records.py, `main` for the dock, `box`
for the shell's message box a scene's steps bring up (cut out with the window manager's frame),
and `popup` for the pop-up menu a scene's right click brings up.

To show a new state, add a Scene to SCENES: the settings it starts on, the windows it opens,
the steps it runs in them (page scripts or Python callables), the windows it captures, and the
remote documents a loopback stand-in serves it (tests/harness/remote_standin.py; the test
build's remote addresses are plain http, see cmake/TestBuild.cmake).

    scripts/screenshots.py OUT_DIR [--scene NAME ...] [--theme dark|light] [--lang es|en|ja]
"""

import argparse
import dataclasses
import glob
import json
import os
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "harness"))

from mirvane_e2e import (  # noqa: E402
    Mirvane, RefusingFolder, click_at, client_list, end_process, move_pointer, open_dock_menu,
    pick_menu_item, poll, popup_windows, real_click, settled_point, web_processes, web_processes_up, xprop,
    xwininfo,
)
from remote_standin import RemoteStandIn, host_path  # noqa: E402
from window_records import RECORDS, label_of, record  # noqa: E402

THEMES = ("dark", "light")
LANGUAGES = ("es", "en", "ja")

# Where each window goes: the screenshots lay the windows out side by side on a 2560 x 1440
# screen, around the dock that the shell centres, so that each can be cut out of one picture
# of the screen. The windows' views may still move or resize them (the picture shows where
# they are when it is taken; overlaps are reported). The context menu is not among them: it shows
# only where the dock opens it, at a right click.
LAYOUT = {
    "configurator": (20, 20), "palette": (840, 20), "notepad": (1404, 20),
    "stikka": (1844, 20), "companion": (2164, 20),
    "cajon": (290, 560), "recolector": (290, 808), "orlet": (578, 808),
}


def placed_record(kind, lang):
    rec = record(kind, lang)
    rec.pop("center", None)
    rec["x"], rec["y"] = LAYOUT[kind]
    return rec


# Side windows whose visibility and place the settings keep: a scene that opens one says so in
# its settings too, so that `main` (which opens them at start-up and closes them when the
# settings say they are hidden) agrees with what the picture shows.
SETTINGS_OWNED = ("companion", "notepad", "palette", "recolector", "orlet")


def open_windows_settings(kinds):
    out = {}
    for kind in kinds:
        if kind in SETTINGS_OWNED:
            x, y = LAYOUT[kind]
            out[f"{kind}Visible"] = True
            out[f"{kind}Position"] = {"x": x, "y": y}
    return out


def open_window(app, kind, lang):
    """Creates the window from `main`; one that `main` has already opened itself is moved to
    its place instead."""
    rec = placed_record(kind, lang)
    got = app.create_window("main", rec)
    if "ok" in got:
        return
    if "already exists" not in got.get("error", ""):
        raise RuntimeError(f"creating {kind}: {got}")
    app.wait_for_window(rec["label"])
    app.invoke("main", "plugin:window|set_position", {"label": rec["label"], "x": rec["x"],
                                                       "y": rec["y"]})


def base_settings(theme, lang):
    """A settings document of a user who has used the program before (version 1)."""
    return {"version": 1, "theme": theme, "language": lang, "isFirstRun": False,
            "configured": False, "buttons": [], "opacity": 0.85, "size": 1, "showNames": True,
            "textSize": "medium", "orderMode": "ctrlDrag", "checkUpdates": False}


@dataclasses.dataclass
class Scene:
    """One state to photograph. `settings` is merged over base_settings; `open` lists the
    window kinds created from `main` after it has rendered; each step is (kind, page script)
    run in that window, or a callable given the running Mirvane; `capture` lists the kinds to
    cut out (default: main and every opened window; BOX for the shell's message box, POPUP for a
    pop-up menu); `prepare`
    is called before the program starts; `remote` gives the documents of the remote service by
    kind ("update", "support", "feedback": a list of statuses to answer). A step may append
    callables to `app.shot_cleanups`, run once the pictures are taken, before the program stops."""
    name: str
    settings: dict = dataclasses.field(default_factory=dict)
    open: tuple = ()
    steps: tuple = ()
    capture: tuple = ()
    # Run before the program starts (files the settings point at, for instance).
    prepare: object = None
    remote: dict = dataclasses.field(default_factory=dict)
    # Documents written beside the settings before the start: file name -> JSON value, or a
    # callable (theme, lang) -> that mapping.
    files: object = dataclasses.field(default_factory=dict)
    # The data folder refuses every write (as a disk turned read-only) once the scene's windows
    # have rendered, before its steps run.
    refuse_writes: bool = False

    def kinds(self):
        return self.capture or ("main",) + tuple(self.open)


def _button(i, type_, action, label, emoji="", **extra):
    return dict({"id": i, "type": type_, "action": action, "label": label, "emoji": emoji,
                 "color": "", "innerText": "", "isSlider": False, "isPlayer": False,
                 "offset": {"x": 55 * (i - 1), "y": 0}}, **extra)


EVERY_BUTTON_KIND = [
    _button(1, "media", "play", "Play", "▶️"),
    _button(2, "keyboard", "key:z", "Z", "⌨️", innerText="z"),
    _button(3, "keyboard", "mix:ctrl + shift + z", "Mix 1", "⌨️", color="#ff6b6b"),
    _button(4, "extras", "separator", "|", "|"),
    _button(5, "system", "clock", "Clock", "🕐"),
    _button(6, "system", "clockdate", "Date", "📅"),
    _button(7, "system", "timer:300", "Timer", "⏱️"),
    _button(8, "system", "alarm:07:30", "Alarm", "⏰"),
    _button(9, "system", "shutdown", "Shutdown", "⏻"),
    _button(10, "media", "volume", "Volume", "🔊", isSlider=True),
    _button(11, "media", "player", "Player", "🎵", isPlayer=True),
    _button(12, "system", "cajon", "Drawer with a long name", "🗂️"),
    _button(13, "mouse", "mouseBack", "Back", "🖱️"),
]

# ---- the drawer: entries of every kind over real files, so the thumbnails are real -------------

DRAWER_FILES = "/tmp/mirvane-shots-drawer"


def _drawer_file(*parts):
    return os.path.join(DRAWER_FILES, *parts)


def prepare_drawer_files():
    os.makedirs(_drawer_file("Referencias"), exist_ok=True)
    pictures = {
        "pose-study.png": ["-size", "256x256", "gradient:#f59e0b-#ef4444", "-fill", "#ffffff99",
                           "-draw", "circle 128,96 128,56", "-draw", "rectangle 92,140 164,240"],
        "moodboard.jpg": ["-size", "320x240", "plasma:#3b82f6-#a855f7"],
        "character-sheet.png": ["-size", "240x320", "gradient:#22c55e-#14b8a6", "-fill", "#00000055",
                                "-draw", "ellipse 120,120 60,80 0,360"],
    }
    for name, args in pictures.items():
        if not os.path.exists(_drawer_file(name)):
            subprocess.run(["convert", *args, _drawer_file(name)], check=True, timeout=60)
    for name, text in (("brief.md", "# Brief\nCover art, 3 variants.\n"), ("brushes.zip", "PK\x03\x04")):
        with open(_drawer_file(name), "w") as f:
            f.write(text)


def _shortcut(i, path, kind, name=None, folder="f-refs", promoted=False):
    parts = [p for p in path.replace("\\", "/").split("/") if p]
    web = path.startswith("https://")
    return {"id": f"s{i}", "folderId": folder, "targetPath": path,
            "name": name or (path.split("/")[2] if web else parts[-1]),
            "kind": kind, "subLabel": "Link web" if web else parts[-2], "promoted": promoted}


DRAWER_SETTINGS = {
    "shortcutFolders": [{"id": "f-refs", "name": "Referencias", "color": "#a855f7"},
                        {"id": "f-wip", "name": "En curso", "color": "#22c55e"},
                        {"id": "f-tools", "name": "Herramientas", "color": ""}],
    "shortcuts": [
        _shortcut(1, _drawer_file("Referencias"), "folder"),
        _shortcut(2, _drawer_file("pose-study.png"), "image", promoted=True),
        _shortcut(3, _drawer_file("moodboard.jpg"), "image"),
        _shortcut(4, _drawer_file("character-sheet.png"), "image", name="Character sheet — final lineart v3"),
        _shortcut(5, _drawer_file("brief.md"), "doc"),
        _shortcut(6, "https://www.example.com/boards/inspiration", "link"),
        _shortcut(7, _drawer_file("brushes.zip"), "other"),
        _shortcut(8, _drawer_file("pose-study.png"), "image", folder="f-wip"),
    ],
    "cajonLastFolder": "f-refs", "cajonFabCorner": "br",
}


def drawer_page_settled(app):
    """The drawer page shows its entries and every thumbnail it asked for has come."""
    poll(lambda: app.run_in_page("cajon", """
        const imgs = [...document.querySelectorAll('.thumb img')];
        return imgs.length >= 3 && imgs.every((i) => i.complete)"""), what="drawer thumbnails")
    time.sleep(0.6)  # thumbnails still on their way answer within 300 ms


def drawer_with_menu(app):
    drawer_page_settled(app)
    app.run_in_page("cajon", """
        const e = document.querySelectorAll('.entry')[1];
        const r = e.getBoundingClientRect();
        e.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, clientX: r.x + 160, clientY: r.y + 20}));""")
    # The window grows for the menu a moment later; until then the menu scrolls.
    poll(lambda: app.run_in_page("cajon", "const m = document.querySelector('.menu'); return !!m && m.scrollHeight <= m.clientHeight"),
         what="the menu shown whole")


def drawer_chooser(app):
    drawer_page_settled(app)
    app.run_in_page("cajon", "document.querySelector('.fab').click()")
    poll(lambda: app.run("cajon", "return document.querySelectorAll('.cajon-pick-btn').length === 3"),
         what="the target chooser")
    app.run("cajon", "document.querySelectorAll('.cajon-pick-btn')[2].click()")


def drawer_group_chooser(app):
    drawer_with_menu(app)
    app.run_in_page("cajon", "[...document.querySelectorAll('.menu-item')].find((b) => b.textContent.startsWith('🗂️')).click()")
    poll(lambda: app.run("cajon", "return document.querySelectorAll('.cajon-group-btn').length === 3"),
         what="the folder chooser")


def open_teaser(app):
    rec = dict(record("cajon"), url="index.html?window=cajon&cajonmode=apagado", width=300,
               height=197, shadow=False)
    rec.pop("center", None)
    rec["x"], rec["y"] = LAYOUT["cajon"]
    app.create_window("main", rec)
    poll(lambda: app.run_in_page("cajon", "return document.getElementById('title').textContent !== ''"),
         what="the teaser's text")
    # The view shows its window once the page has its answer and has sized itself.
    poll(lambda: app.invoke("main", "plugin:window|is_visible", {"label": "cajon"}).get("ok"),
         what="the teaser shown")
# The dock's own scenes: a shortcut promoted from the drawer, the clocks and timers at work, the
# context menu as each kind of button opens it, and positioning mode.
SHORTCUTS = [{"id": "s1", "folderId": "f-general", "targetPath": "/home/ana/Refs", "name": "Refs",
              "kind": "folder", "subLabel": "ana", "promoted": True}]
DOCK_KINDS = EVERY_BUTTON_KIND[:12] + [
    _button(13, "system", "shortcut:s1", "Refs", "📂"),
    _button(14, "system", "notepad", "Notes", "📝"),
    _button(15, "keyboard", "mix:ctrl + alt + s", "Mix 2", "⌨️", color="#22c55e"),
]
TIMERS = [
    _button(1, "system", "timer:300", "Running", "⏱️"),
    _button(2, "system", "timer:600:mute", "Paused", "⏱️"),
    _button(3, "system", "timer:1", "Finished", "⏱️"),
    _button(4, "system", "clockdate:12", "12 h", "📅"),
    _button(5, "system", "alarm:7:05:mute", "Alarm", "⏰"),
]


def _click(selector, index=0):
    """A real click on a dock element (the test harness's, a click of its own)."""
    return lambda app: real_click(app, "main", selector, index=index)


def _pause(seconds):
    return lambda app: time.sleep(seconds)


def _right_click(selector):
    """A real right click on a dock element, as the user gives it: the menu opens near the dock."""
    return lambda app: open_dock_menu(app, selector)


def _menu_item(icon):
    """A real click on the context menu's item whose text holds `icon`."""
    return lambda app: pick_menu_item(app, icon)


def _positioning(app):
    poll(lambda: app.run("main", "return !!document.querySelector('.positioning-fix-btn')"),
         what="positioning mode")


MENU = ("main", "contextmenu")


def _open_notes_from_dock(app):
    # The notes button: the fourth of the scene's buttons.
    app.run("main", "document.querySelector('.tools-row > div:nth-child(4) .dock-btn').click()")
    app.wait_for_window("notepad")
    poll(lambda: app.invoke("main", "plugin:window|is_visible", {"label": "notepad"}).get("ok"),
         what="the notes window shown")

# ---- the settings window's tabs --------------------------------------------------------------

def _page(script):
    """A step in the settings window."""
    return ("configurator", script)


def _wait_for(selector, kind="configurator"):
    def step(app):
        poll(lambda: app.run(label_of(kind), "return !!document.querySelector(arguments[0])", selector),
             what=f"{selector} in {kind}")
    return step


TAB_VIEWS = (".multimedia-view", ".teclado-view", ".sistema-view", ".companero-view", ".extras-view",
             ".fb-view", ".apoyar-view")


def _tab(index):
    """Chooses a tab in the sidebar and waits for its view."""
    def step(app):
        app.run("configurator", f"document.querySelectorAll('.sidebar button')[{index}].click()")
        _wait_for(TAB_VIEWS[index])(app)
    return step


def _custom_characters(*names):
    """Imported characters' files (the list shows their names; their pictures are not drawn)."""
    def step(app):
        folder = os.path.join(app.home, "data", "com.mirvane.app", "companion", "custom")
        os.makedirs(folder, exist_ok=True)
        for name in names:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(b"\0")
    return step


def _start_recording(app):
    # A click while recording does nothing, so clicking until the box listens is safe.
    poll(lambda: app.run("configurator", """const box = document.querySelector('.recorder-box');
        if (box.classList.contains('listening')) return true; box.click(); return false;"""),
         interval=0.2, what="the recorder listening")


_KEYS = """for (const key of arguments[0])
    window.dispatchEvent(new KeyboardEvent('keydown', {key, bubbles: true, cancelable: true}));"""

_FEEDBACK_FORM = """const set = (sel, v) => { const el = document.querySelector(sel); el.value = v;
    el.dispatchEvent(new Event('input', {bubbles: true})); };
set('#fb-name', 'Ana'); set('#fb-lastname', 'Ruiz'); set('#fb-email', 'ana@example.org');
set('#fb-message', 'The palette window could remember its last colour.');
document.querySelector('.fb-send').click();"""

_SUPPORT = {
    "raised": 12.5, "goal": 30, "donors": ["Ana R.", "kenji", "Mara", "Lou", "Pixel Owl"],
    "updatedAt": "2025-03-01", "note": "",
    "texts": {
        "es": {"title": "Meta: botón de apagado", "note": "Gracias a quienes ya aportaron."},
        "en": {"title": "Goal: the shutdown button", "note": "Thank you to everyone who chipped in."},
        "ja": {"title": "目標：シャットダウンボタン", "note": "ご支援ありがとうございます。"},
    },
}

_UPDATE = {"version": "1.4.0", "downloadUrl": "http://downloads.mirvane.invalid/1.4.0",
           "releaseNotes": "Faster start-up.\nThe palette remembers its size."}

CONFIG = ("configurator",)
_SCROLL_TO_END = _page("const c = document.querySelector('.configurator .content'); c.scrollTop = c.scrollHeight")
# ---- the hosted pages: notes, a pinned note, the palette family ----------------------------------

_NOTE_TEXTS = {
    "es": [("Paleta de piel", "Sombras cálidas en el cuello, luz fría desde la ventana.\nProbar el azul del fondo en los reflejos."),
           ("Encargo de Lucía", "Boceto el martes, color el jueves. Formato 30 × 40 cm, 300 ppp."),
           ("", "Pinceles: acuarela húmeda y lápiz azul para el encaje.")],
    "en": [("Skin palette", "Warm shadows on the neck, cool light from the window.\nTry the background blue in the highlights."),
           ("Lucía's commission", "Sketch on Tuesday, colour on Thursday. 30 × 40 cm at 300 dpi."),
           ("", "Brushes: wet watercolour and a blue pencil for the lineart.")],
    "ja": [("肌のパレット", "首には暖かい影、窓からは冷たい光。\nハイライトに背景の青を試す。"),
           ("ルシアの依頼", "火曜にラフ、木曜に彩色。30 × 40 cm、300 dpi。"),
           ("", "ブラシ：にじみ水彩と線画用の青鉛筆。")],
}
_PALETTE_NAMES = {"es": "Retrato", "en": "Portrait", "ja": "ポートレート"}
_COLOURS = ["#F2C6A0", "#D99873", "#A65E46", "#5A3A31", "#2E2A3B", "#3B5B8C", "#7FA7D9", "#E8E1D5",
            "#C94F4F", "#E0A43A", "#6A8F5A", "#1F6F78"]


def hosted_documents(theme, lang):
    stamp = 1_765_000_000_000
    notes = [{"id": "shot" if i == 0 else f"n{i}", "title": title, "body": body,
              "color": ["#f59e0b", "#3b82f6", "#22c55e"][i], "created": stamp - i * 3_600_000,
              "updated": stamp - i * 3_600_000}
             for i, (title, body) in enumerate(_NOTE_TEXTS[lang])]
    palettes = {"rev": stamp, "active": "p1", "palettes": [
        {"id": "p1", "name": _PALETTE_NAMES[lang], "colors": _COLOURS},
        {"id": "p2", "name": "Sketch", "colors": ["#111111", "#777777"]}]}
    return {"notes.json": {"version": 1, "notes": notes}, "palettes.json": palettes}


HOSTED = ("notepad", "stikka", "palette", "recolector", "orlet")

_EDIT_FIRST_NOTE = ("main", "window.__MIRVANE__.emit('mirvane-edit-note', {noteId: 'shot'})")


def _open_colour_picker(app):
    # The palette page's own colour picker (shown when the magnifier cannot run, or to add by hand).
    poll(lambda: app.run_in_page("palette", "return !!document.querySelector('.tool')"), what="palette page drawn")
    app.run_in_page("palette", "document.querySelectorAll('.sw')[5].click()")
    app.run_in_page("palette", "[...document.querySelectorAll('.tool')].find((b) => b.textContent.includes('＋')).click()")


def _wait_pages_of(*kinds):
    """Waits until each page has its documents, then gives its host the time it takes to show
    the window (the hosts show a hidden window at the first fit once the page is loaded)."""
    def wait(app):
        for kind in kinds:
            poll(lambda: app.run_in_page(label_of(kind), "return document.documentElement.dataset.loaded === '1'"),
                 what=f"the page in {kind}")
        for kind in kinds:
            try:
                poll(lambda: app.invoke("main", "plugin:window|is_visible", {"label": label_of(kind)}).get("ok"),
                     timeout=3, what=f"{kind} shown by its host")
            except TimeoutError:
                pass  # ensure_shown reports it
    return wait


_wait_pages = _wait_pages_of(*HOSTED)

# ---- the shell's boxes ------------------------------------------------------------------------------

BOX = "box"
BOX_DOCK = {"configured": True, "buttons": EVERY_BUTTON_KIND[:6]}


# The editing menu a right click in a field opens: the program's pop-up window, over the window
# of the field.
POPUP = "popup"


def _right_click_in_field(kind, selector):
    """A real right click in a field of the page in a host's frame; answers once its menu is up."""
    def click(app):
        label = label_of(kind)
        poll(lambda: app.run_in_page(label, f"return !!document.querySelector({json.dumps(selector)})"),
             what=f"{selector} in {kind}")
        click_at(*settled_point(app, label, selector, in_page=True), button=3, env=app._env)
        poll(popup_windows, what="the editing menu")
    return click


def popup_rect(app):
    window = next(iter(poll(popup_windows, what="the program's pop-up window")))
    info = xwininfo(window)
    return tuple(int(info[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def program_box(app):
    """The X id of the program's message box, once it is on screen: the program's one managed
    window of the dialog type (told by its type, whichever window asked for it)."""
    pid = app.program_pids()[0]

    def find():
        return next((w for w in client_list() if xprop(w, "_NET_WM_PID").strip().endswith(f"= {pid}")
                     and "_NET_WM_WINDOW_TYPE_DIALOG" in xprop(w, "_NET_WM_WINDOW_TYPE")), None)
    return poll(find, what="the program's message box")


def _ask_to_delete_note(app):
    # The first note's delete button in the list; the page asks through its host's box.
    app.run_in_page("notepad", "document.querySelector('.icon.danger').click()")
    program_box(app)


def _a_save_refused(app):
    # A window's change of the settings, as the dock's menu makes one; the dock tells the failure.
    app.change_settings("main", {"showNames": False})
    program_box(app)


def _program_says(path, text):
    try:
        with open(path, errors="replace") as f:
            return text in f.read()
    except FileNotFoundError:
        return False


def _pages_lost_then_a_second_start(app):
    """Kills the pages' web process each time it is up until the program gives them up (its last
    box), then starts the program again over the same folders: that start waits for the first to
    end, which it does once the box is answered."""
    pid = app.program_pids()[0]
    log = os.path.join(app.home, "webdriver.log")  # the program's standard error
    seen, killed = {}, set()
    # The dock has drawn its page, so the web process it was drawn in has told the program who it
    # is and may go at once; web_processes_up tells that of each one that takes its place.
    for w in web_processes(pid):
        killed.add(w)
        os.kill(w, signal.SIGKILL)

    def kill_each_one():
        for p in web_processes_up(pid, seen):
            if p not in killed:
                killed.add(p)
                os.kill(p, signal.SIGKILL)
        return _program_says(log, "cannot be kept running")
    poll(kill_each_one, timeout=90, interval=0.02, what="the program giving its pages up")
    program_box(app)
    env = dict(os.environ, **{var: os.path.join(app.home, sub) for var, sub in (
        ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"), ("XDG_CONFIG_HOME", "config"))})
    second_log = os.path.join(app.home, "second-start.log")
    with open(second_log, "w") as out:
        second = subprocess.Popen([app.binary], env=env, stdout=out, stderr=subprocess.STDOUT)
    app.shot_cleanups.append(lambda: end_process(second))
    poll(lambda: _program_says(second_log, "this start waits for it to end"), what="the second start waiting")


SCENES = [
    # Every window kind at rest; a first run's dock (nothing configured yet) with its menu opened
    # by a right click, as the user opens it: a menu window made by anyone else draws nothing until
    # the dock sends it what to show.
    Scene("", open=tuple(k for k in RECORDS if k != "contextmenu"), files=hosted_documents,
          steps=(_right_click(".ghost-btn"),), capture=("main",) + tuple(RECORDS)),
    # The dock with a button of every kind.
    Scene("dock-buttons", settings={"configured": True, "buttons": EVERY_BUTTON_KIND}),
    # The drawer with entries of every kind, one of them on the dock, as rows and as icons; its
    # entry menu; the host's target chooser with the link row; the shutdown teaser.
    Scene("drawer-rows", settings=dict(DRAWER_SETTINGS, cajonView="rows"), open=("cajon",),
          steps=(drawer_page_settled,), capture=("cajon",), prepare=prepare_drawer_files),
    Scene("drawer-icons", settings=dict(DRAWER_SETTINGS, cajonView="icons", cajonFabCorner="tr"),
          open=("cajon",), steps=(drawer_page_settled,), capture=("cajon",), prepare=prepare_drawer_files),
    Scene("drawer-menu", settings=dict(DRAWER_SETTINGS, cajonView="rows"), open=("cajon",),
          steps=(drawer_with_menu,), capture=("cajon",), prepare=prepare_drawer_files),
    Scene("drawer-chooser", settings=dict(DRAWER_SETTINGS, cajonView="icons"), open=("cajon",),
          steps=(drawer_chooser,), capture=("cajon",), prepare=prepare_drawer_files),
    Scene("drawer-group", settings=dict(DRAWER_SETTINGS, cajonView="rows"), open=("cajon",),
          steps=(drawer_group_chooser,), capture=("cajon",), prepare=prepare_drawer_files),
    Scene("drawer-empty", settings=dict(DRAWER_SETTINGS, cajonLastFolder="f-tools"), open=("cajon",),
          steps=(lambda app: poll(lambda: app.run_in_page("cajon", "return !!document.querySelector('.empty')"),
                                  what="the empty folder"),), capture=("cajon",)),
    Scene("drawer-teaser", steps=(open_teaser,), capture=("cajon",)),
    Scene("dock-kinds", settings={"configured": True, "buttons": DOCK_KINDS, "shortcuts": SHORTCUTS}),
    # Large buttons with large names on an opaque bar.
    Scene("dock-large", settings={"configured": True, "buttons": DOCK_KINDS[:9], "size": 1.3,
                                  "textSize": "large", "opacity": 1, "shortcuts": SHORTCUTS}),
    # A timer running, one paused, one finished; a 12-hour date clock; a muted alarm.
    Scene("dock-timers", settings={"configured": True, "buttons": TIMERS},
          steps=(_click(".timer-btn", 0), _click(".timer-btn", 1), _pause(1.1),
                 _click(".timer-btn", 1), _click(".timer-btn", 2), _pause(1.3))),
    # The context menu of the first run (general entries only) and of each kind of button.
    Scene("dock-menu-ghost", steps=(_right_click(".ghost-btn"),), capture=MENU),
    Scene("dock-menu-timer", settings={"configured": True, "buttons": DOCK_KINDS, "shortcuts": SHORTCUTS},
          steps=(_right_click(".timer-btn"),), capture=MENU),
    Scene("dock-menu-alarm", settings={"configured": True, "buttons": DOCK_KINDS, "shortcuts": SHORTCUTS},
          steps=(_right_click(".alarm-btn"),), capture=MENU),
    Scene("dock-menu-shortcut", settings={"configured": True, "buttons": DOCK_KINDS, "shortcuts": SHORTCUTS},
          steps=(_right_click(".button-wrapper:nth-child(13) .dock-btn"), _menu_item("🎯")), capture=MENU),
    Scene("dock-menu-clock", settings={"configured": True, "buttons": DOCK_KINDS, "shortcuts": SHORTCUTS},
          steps=(_right_click(".clockdate-btn"), _menu_item("✏️")), capture=MENU),
    # For a small screen (MIRVANE_SCREEN=1024x600x24 scripts/screenshots.sh ...): a dock saved
    # where a larger screen's corner was, with its notes window opened beside it; a dock of 24
    # buttons cut to the screen, its row scrolling.
    Scene("dock-small-notes", settings={"configured": True, "buttons": DOCK_KINDS[10:15],
                                        "position": {"x": 1300, "y": 880}},
          steps=(_open_notes_from_dock,), capture=("main", "notepad")),
    Scene("dock-wide", settings={"configured": True, "position": {"x": 300, "y": 300}, "shortcuts": SHORTCUTS,
                                 "buttons": [dict(b, id=i + 1) for i, b in enumerate((DOCK_KINDS * 2)[:24])]},
          capture=("main",)),
    # Positioning mode, entered from the menu.
    Scene("dock-positioning", settings={"configured": True, "buttons": EVERY_BUTTON_KIND[:6]},
          steps=(_right_click(".clock-btn"), _menu_item("📍"), _positioning), capture=("main",)),
    # The settings window, tab by tab, each in a state worth seeing.
    Scene("configurator-media", open=CONFIG, capture=CONFIG, steps=(
        _page("document.querySelectorAll('.media-btn')[1].click(); document.querySelector('.player-card').click()"),)),
    Scene("configurator-keyboard", open=CONFIG, capture=CONFIG, steps=(
        _tab(1), _start_recording,
        # The recorder listens from the frame after it shows that it does.
        lambda app: app.run_async("configurator", _TWO_FRAMES),
        lambda app: app.run("configurator", _KEYS, ["Control", "Shift", "Z"]))),
    Scene("configurator-utilities", open=CONFIG, capture=CONFIG, steps=(
        _tab(2), _page("document.querySelectorAll('.sistema-btn')[0].click(); document.querySelectorAll('.timer-chip')[3].click()"))),
    Scene("configurator-alarm", open=CONFIG, capture=CONFIG, steps=(
        _tab(2), _page("document.querySelector('.alarm-hero-time').click()"),
        _page("document.querySelectorAll('.alarm-picker-cell')[6].click()"),
        _SCROLL_TO_END)),
    Scene("configurator-companion", open=CONFIG, capture=CONFIG,
          settings={"companionCharacters": ["Fox.gif", "Owl.webm"]},
          steps=(_custom_characters("Fox.gif", "Owl.webm", "Sleepy cat.png"), _tab(3),
                 _wait_for(".character-row[title='Sleepy cat.png']"))),
    Scene("configurator-extras", open=CONFIG, capture=CONFIG, settings={"checkUpdates": True},
          remote={"update": _UPDATE}, steps=(_tab(4), _wait_for(".update-available-label"))),
    Scene("configurator-extras-end", open=CONFIG, capture=CONFIG, settings={"checkUpdates": True},
          remote={"update": _UPDATE}, steps=(_tab(4), _wait_for(".update-available-label"), _SCROLL_TO_END)),
    Scene("configurator-extras-current", open=CONFIG, capture=CONFIG, settings={"checkUpdates": True},
          remote={"update": dict(_UPDATE, version="1.3.0")},
          steps=(_tab(4), _wait_for(".update-current-label"))),
    # No update document to reach: the panel claims no result (as while it checks, or with the
    # check off).
    Scene("configurator-extras-offline", open=CONFIG, capture=CONFIG, settings={"checkUpdates": True},
          steps=(_tab(4), _wait_for(".update-version-label"))),
    Scene("configurator-feedback", open=CONFIG, capture=CONFIG, remote={"feedback": [429]},
          steps=(_tab(5), _page(_FEEDBACK_FORM), _wait_for(".fb-error"))),
    Scene("configurator-thanks", open=CONFIG, capture=CONFIG, remote={"feedback": [200], "support": _SUPPORT},
          steps=(_tab(5), _page(_FEEDBACK_FORM), _wait_for(".fb-goal"))),
    Scene("configurator-support", open=CONFIG, capture=CONFIG, remote={"support": _SUPPORT},
          steps=(_tab(6), _wait_for(".donor-chip"))),
    Scene("configurator-support-end", open=CONFIG, capture=CONFIG, remote={"support": _SUPPORT},
          steps=(_tab(6), _wait_for(".donor-chip"), _SCROLL_TO_END)),
    # The companion alone over the desktop picture.
    Scene("companion", open=("companion",), capture=("companion",)),
    # The installed pages in their hosts, with notes and palettes of a user.
    Scene("hosts", open=HOSTED, files=hosted_documents, steps=(_wait_pages,), capture=HOSTED),
    # The shell's boxes: the notes page asking before it deletes a note; the dock telling that the
    # settings could not be saved (the data folder refuses writes); the last box of a program whose
    # pages could not be kept running, up while a second start waits for that program to end.
    Scene("notes-delete", open=("notepad",), files=hosted_documents,
          steps=(_wait_pages_of("notepad"), _ask_to_delete_note), capture=("notepad", BOX)),
    Scene("not-saved", settings=BOX_DOCK, refuse_writes=True,
          steps=(_a_save_refused,), capture=("main", BOX)),
    Scene("start-while-ending", settings=BOX_DOCK, steps=(_pages_lost_then_a_second_start,),
          capture=(BOX,)),
    # The notes window editing a note; the palette with a colour selected and its own picker open.
    Scene("hosts-edit", open=("notepad", "palette"), files=hosted_documents,
          steps=(_wait_pages_of("notepad", "palette"), _EDIT_FIRST_NOTE, _open_colour_picker),
          capture=("notepad", "palette")),
    # A right click in the body of the note being edited: the field's editing menu.
    Scene("field-menu", open=("notepad",), files=hosted_documents,
          steps=(_wait_pages_of("notepad"), _EDIT_FIRST_NOTE, _right_click_in_field("notepad", ".body-field")),
          capture=("notepad", POPUP)),
]


# ---- the page side ------------------------------------------------------------------------------

_RENDERED = "return performance.getEntriesByName('mv-rendered').length > 0"
_LOADED = "return document.readyState === 'complete'"
_TWO_FRAMES = """
const done = arguments[arguments.length - 1];
requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
"""


def bundle_marks_rendered(build):
    """Whether the built front end sets the 'mv-rendered' mark at all (the views add it)."""
    for path in glob.glob(os.path.join(build, "ui", "dist", "assets", "*.js")):
        with open(path, encoding="utf-8", errors="replace") as f:
            if "mv-rendered" in f.read():
                return True
    return False


def wait_rendered(app, label, marked, timeout=20):
    if marked:
        poll(lambda: app.run(label, _RENDERED), timeout, what=f"'mv-rendered' in {label}")
    else:
        poll(lambda: app.run(label, _LOADED), timeout, what=f"{label} loaded")


def ensure_shown(app, label):
    """Views show their own hidden windows once they are ready; one that has not (yet) gets
    shown here so that it can be photographed. Answers whether it had to."""
    if app.invoke("main", "plugin:window|is_visible", {"label": label}).get("ok"):
        return False
    app.invoke("main", "plugin:window|show", {"label": label})
    poll(lambda: app.invoke("main", "plugin:window|is_visible", {"label": label}).get("ok"),
         what=f"{label} shown")
    return True


# ---- the X side -------------------------------------------------------------------------------

def rect_of(app, label):
    info = xwininfo(app.x_window(label))
    return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
            int(info["Width"]), int(info["Height"]))


def framed_rect(window):
    """A managed window's rectangle with the frame the window manager drew round it (a box's
    title and buttons are the window manager's): its own grown by _NET_FRAME_EXTENTS."""
    info = xwininfo(window)
    x, y, w, h = (int(info[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
    extents = xprop(window, "_NET_FRAME_EXTENTS")
    left, right, top, bottom = (int(v) for v in extents.split("=", 1)[1].split(",")) if "=" in extents else (0,) * 4
    return (x - left, y - top, w + left + right, h + top + bottom)


def rect_for(app, kind):
    if kind == POPUP:
        return popup_rect(app)
    return framed_rect(program_box(app)) if kind == BOX else rect_of(app, label_of(kind))


def overlaps(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def capture_screen(path):
    subprocess.run(["import", "-window", "root", path], check=True, timeout=60)


def crop(screen, rect, path):
    x, y, w, h = rect
    subprocess.run(["convert", screen, "-crop", f"{w}x{h}+{x}+{y}", "+repage", path],
                   check=True, timeout=60)


# ---- one combination ------------------------------------------------------------------------------

# Entry animations of the views (the hint's fade, the menu's fade-in) last up to .5 s; the
# compositor repaints on the damage that follows.
SETTLE_S = 0.8


def build_settings(build):
    """The front end's build settings (ui/CMakeLists.txt writes them beside the build)."""
    out = {}
    try:
        with open(os.path.join(build, "ui", "build-settings.txt"), encoding="utf-8") as f:
            for line in f:
                if "=" in line:
                    k, v = line.rstrip("\n").split("=", 1)
                    out[k] = v
    except OSError:
        pass
    return out


def standin_for(scene, build):
    if not scene.remote:
        return None
    urls = build_settings(build)
    docs = {}
    for kind, setting in (("update", "MIRVANE_UPDATE_URL"), ("support", "MIRVANE_SUPPORT_URL")):
        if kind in scene.remote:
            if not urls.get(setting, "").startswith("http://"):
                raise SystemExit(f"screenshots: scene {scene.name!r} needs a test build whose remote "
                                 f"addresses are plain http (configure it with cmake -C cmake/TestBuild.cmake)")
            docs[host_path(urls[setting])] = scene.remote[kind]
    remote = RemoteStandIn(docs)
    remote.feedback[:] = scene.remote.get("feedback", [])
    return remote


def shoot(scene, theme, lang, out_dir, binary, marked, notes, build):
    prefix = f"{scene.name}-" if scene.name else ""
    remote = standin_for(scene, build)
    app = Mirvane(binary=binary, env=remote.env if remote else None)
    app.shot_cleanups = []
    folder = os.path.join(app.home, "data", "com.mirvane.app")
    os.makedirs(folder, exist_ok=True)
    guard = RefusingFolder(folder) if scene.refuse_writes else None
    settings = dict(base_settings(theme, lang), **open_windows_settings(scene.open))
    settings.update(scene.settings)
    if scene.prepare:
        scene.prepare()
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
        json.dump(settings, f, ensure_ascii=False, indent=2)
    files = scene.files(theme, lang) if callable(scene.files) else scene.files
    for name, value in files.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            json.dump(value, f, ensure_ascii=False, indent=2)
    # The pointer rests in the screen's corner, where no window is: the server starts it at the
    # middle, over the dock, whose hover states and tooltips would show in the pictures.
    move_pointer(0, 0)
    try:
        app.start()
        app.wait_for_window("main")
        wait_rendered(app, "main", marked)
        for kind in scene.open:
            open_window(app, kind, lang)
        for kind in scene.open:
            wait_rendered(app, label_of(kind), marked)
        if guard:
            guard.refuse()
        # A hidden window draws no frames: the frames are waited for once it is shown.
        for step in scene.steps:
            if callable(step):
                step(app)
            else:
                kind, script = step
                app.run(label_of(kind), script)
        move_pointer(0, 0)  # off the windows a step clicked in, with their hover states
        windows = [kind for kind in scene.kinds() if kind not in (BOX, POPUP)]
        for kind in windows:
            if kind != "main" and ensure_shown(app, label_of(kind)):
                notes.add(f"{kind}: shown by the screenshot driver (its view did not show it)")
        for kind in windows:
            app.run_async(label_of(kind), _TWO_FRAMES)
        time.sleep(SETTLE_S)

        rects = {kind: rect_for(app, kind) for kind in scene.kinds()}
        screen = os.path.join(out_dir, f"{prefix}screen-{theme}-{lang}.png")
        capture_screen(screen)
        for kind, rect in rects.items():
            # A box or a pop-up menu lies over the window it came up for, as the user sees it.
            others = [k for k, r in rects.items()
                      if k != kind and BOX not in (k, kind) and POPUP not in (k, kind) and overlaps(rect, r)]
            if others:
                notes.add(f"{prefix}{kind}: overlapped by {', '.join(others)}; its picture "
                          f"shows them too (adjust the layout in RECORDS)")
            crop(screen, rect, os.path.join(out_dir, f"{prefix}{kind}-{theme}-{lang}.png"))
        return len(rects) + 1
    finally:
        for cleanup in app.shot_cleanups:
            cleanup()
        if guard:
            guard.close()
        app.stop()
        if remote:
            remote.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("out_dir")
    ap.add_argument("--scene", action="append", help="scene name ('' is the first); repeatable")
    ap.add_argument("--theme", action="append", choices=THEMES)
    ap.add_argument("--lang", action="append", choices=LANGUAGES)
    ap.add_argument("--binary", default=os.environ.get("MIRVANE_BINARY"))
    ap.add_argument("--build", default=os.environ.get("MIRVANE_BUILD_DIR",
                                                      os.path.join(ROOT, "build", "test")))
    args = ap.parse_args()

    binary = args.binary or os.path.join(args.build, "out", "mirvane")
    os.makedirs(args.out_dir, exist_ok=True)
    scenes = [s for s in SCENES if args.scene is None or s.name in args.scene]
    if not scenes:
        sys.exit(f"screenshots: no scene named {args.scene}")
    marked = bundle_marks_rendered(args.build)
    notes = set()
    if not marked:
        notes.add("the front end sets no 'mv-rendered' mark yet: each window was taken two "
                  "animation frames after its page loaded")
    written = 0
    for scene in scenes:
        for theme in args.theme or THEMES:
            for lang in args.lang or LANGUAGES:
                written += shoot(scene, theme, lang, args.out_dir, binary, marked, notes, args.build)
                print(f"screenshots: {scene.name or 'windows'} {theme} {lang}", flush=True)
    for note in sorted(notes):
        print(f"screenshots: note: {note}")
    print(f"screenshots: {written} pictures in {args.out_dir}")


if __name__ == "__main__":
    main()
