"""Transparent windows keep their look through every repaint: the real program on a composited
desktop (xcompmgr over a flat root colour), its pixels read back from the screen.

Without a GPU the web engine blends each repaint of a transparent view over its previous frame;
before the shell drew such views from fresh pictures, the dock's glass turned dark and opaque in
the shape of every hovered button, a running timer sat on a solid slab and the first-run ghost
dock became a black (or white) block. Each test here puts a window in a state, lets it repaint
many times without changing that state, and compares the screen with its first picture.

Run inside tests/harness/session.sh. The compositor and the root colour are this suite's own,
started and stopped by PID.
"""

import os
import struct
import subprocess
import tempfile
import time
import unittest
import zlib

from mirvane_e2e import (
    Mirvane, Picture, data_folder, end_process, open_dock_menu, pick_menu_item, poll, screen_point, window_rect,
    write_settings, xdotool,
)

ROOT_GREY = (0x80, 0x80, 0x80)
ROOT_BLUE = (0x30, 0x60, 0xC0)


def set_root(rgb):
    subprocess.run(["hsetroot", "-solid", "#%02x%02x%02x" % rgb], check=True, timeout=10,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def button(i, type_, action, label, emoji="", **extra):
    return dict({"id": i, "type": type_, "action": action, "label": label, "emoji": emoji,
                 "color": "", "innerText": "", "isSlider": False, "isPlayer": False,
                 "offset": {"x": 55 * (i - 1), "y": 0}}, **extra)


DOCK = [
    button(1, "keyboard", "key:b", "B", "⌨️", innerText="b"),
    button(2, "system", "timer:300", "Timer", "⏱️"),
    button(3, "system", "clock", "Clock", "🕐"),
    button(4, "media", "volume", "Volume", "🔊", isSlider=True),
]


def settings(theme, buttons):
    doc = {"version": 1, "theme": theme, "language": "en", "isFirstRun": False,
           "opacity": 0.85, "size": 1, "showNames": True, "textSize": "medium",
           "orderMode": "ctrlDrag", "checkUpdates": False}
    if buttons is not None:
        doc.update(configured=True, buttons=buttons)
    return doc


class GlassCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        set_root(ROOT_GREY)
        cls.compositor = subprocess.Popen(["xcompmgr"], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        end_process(cls.compositor)
        # The session's root as it came: black, with no picture for a compositor to find.
        set_root((0, 0, 0))
        for prop in ("_XROOTPMAP_ID", "ESETROOT_PMAP_ID"):
            subprocess.run(["xprop", "-root", "-remove", prop], timeout=10)

    def start(self, doc):
        """The program on `doc`, with `main` up; the
        pointer rests in a corner, away from every window."""
        xdotool("mousemove", 0, 0)
        app = Mirvane()
        if doc is not None:
            write_settings(app, doc)
        app.start()
        self.addCleanup(app.stop)
        app.wait_for_window("main")
        self.main = app.x_window("main")
        return app

    def element_rects(self, app, label, selector, wid):
        """Screen rectangles of the elements matching `selector` in window `label`."""
        x, y, _, _ = window_rect(wid)
        rects = app.run(label, """
            return [...document.querySelectorAll(arguments[0])].map((e) => {
              const r = e.getBoundingClientRect();
              return [r.left, r.top, r.width, r.height];
            });""", selector)
        return [(x + int(l), y + int(t), int(w + 1.999), int(h + 1.999)) for l, t, w, h in rects]

    def settled_picture(self, rect, masks=(), quiet=0.6, timeout=15):
        """A picture of `rect` once two pictures `quiet` seconds apart agree (outside masks):
        the window has finished repainting."""
        last = [Picture(rect)]

        def steady():
            time.sleep(quiet)  # the interval between two looks, not a wait for an outcome
            now = Picture(rect)
            same = now.differences(last[0], masks)[0] == 0
            last[0] = now
            return now if same else None
        return poll(steady, timeout, interval=0, what=f"the screen at {rect} to settle")

    def picture_while(self, app, state, rect, masks, what):
        """A picture of `rect` taken while the dock's page is in `state` (a script answering
        true), once the screen has caught up with it: two pictures a little apart agree."""
        def caught_up():
            if not app.run("main", state):
                return None
            first = Picture(rect)
            time.sleep(0.15)  # the interval between two looks, not a wait for an outcome
            second = Picture(rect)
            same = second.differences(first, masks)[0] == 0
            return second if same and app.run("main", state) else None
        return poll(caught_up, 15, interval=0.02, what=what)

    def dock_shown(self, app):
        """The dock's window rectangle once the window has fitted its bar (its 6 px margin
        around it) and is composited over the root: the corner of that transparent margin shows
        the root's colour."""
        def composited():
            rect = window_rect(self.main)
            bars = self.element_rects(app, "main", ".toolbar", self.main)
            if not bars or rect[2] > bars[0][2] + 14 or rect[3] > bars[0][3] + 14:
                return None
            corner = Picture(rect).pixel(rect[0] + 1, rect[1] + 1)
            return rect if corner == ROOT_GREY else None
        return poll(composited, 20, what="the dock fitted to its bar and composited")

    def assert_same(self, before, after, masks=(), what=""):
        count, largest = after.differences(before, masks)
        if count:
            stem = os.path.join(tempfile.gettempdir(), "mirvane-glass-" + "".join(
                c if c.isalnum() else "-" for c in what))
            pictures = f" (pictures: {before.save(stem + '-before.ppm')}, {after.save(stem + '-after.ppm')})"
        self.assertEqual(count, 0, f"{what}: {count} pixels changed, by up to {largest}/255"
                         + (pictures if count else ""))


class DockGlass(GlassCase):
    def test_hover_rounds_leave_no_trace_in_either_theme(self):
        for theme in ("dark", "light"):
            with self.subTest(theme=theme):
                app = self.start(settings(theme, DOCK))
                rect = self.dock_shown(app)
                clock = self.element_rects(app, "main", ".clock-time", self.main)
                before = self.settled_picture(rect, clock)
                targets = self.element_rects(app, "main", ".button-wrapper", self.main)
                self.assertEqual(len(targets), len(DOCK))
                off = (rect[0] + rect[2] // 2, rect[1] + rect[3] + 40)
                for _ in range(40):
                    for x, y, w, h in targets:
                        xdotool("mousemove", x + w // 2, y + h // 2)
                        poll(lambda: app.run("main", "return document.querySelectorAll("
                                                     "'.button-wrapper:hover').length") == 1,
                             what="the button under the pointer to hover")
                        xdotool("mousemove", *off)
                        poll(lambda: app.run("main", "return document.querySelectorAll("
                                                     "'.button-wrapper:hover').length") == 0,
                             what="the hover to end")
                after = self.settled_picture(rect, clock)
                self.assert_same(before, after, clock, f"{theme} dock after 40 hover rounds")
                app.stop()

    def test_a_timer_run_through_leaves_no_trace(self):
        # A six-second timer, pictured at 0:04 on its first run and again on its second: in
        # between it repainted its digits and bar every second, pulsed when it finished and went
        # back to idle. Only its bar is left out of the comparison (its width slides).
        show = "return document.querySelector('.timer-time').textContent"
        steady = ("return document.querySelector('.timer-time').textContent === '0:04' && "
                  "document.querySelector('.timer-fill').getAnimations().length === 0")
        for theme in ("dark", "light"):
            with self.subTest(theme=theme):
                timer = [button(1, "keyboard", "key:b", "B", "⌨️", innerText="b"),
                         button(2, "system", "timer:6", "Timer", "⏱️")]
                app = self.start(settings(theme, timer))
                rect = self.dock_shown(app)
                track = self.element_rects(app, "main", ".timer-track", self.main)
                app.run("main", "document.querySelector('.timer-btn').click()")
                first = self.picture_while(app, steady, rect, track, "the first run at 0:04")
                poll(lambda: app.run("main", "return !!document.querySelector('.timer-btn.finished')"),
                     15, what="the timer finished")
                poll(lambda: app.run("main", show) == "0:06" and
                     not app.run("main", "return !!document.querySelector('.timer-btn.finished')"),
                     15, what="the timer back at its full time")
                app.run("main", "document.querySelector('.timer-btn').click()")
                second = self.picture_while(app, steady, rect, track, "the second run at 0:04")
                self.assert_same(first, second, track, f"{theme} dock, a timer's second run")
                app.stop()


    def test_the_hover_ends_when_the_dock_fits_its_bar_away_from_the_pointer(self):
        # The dock's window is first laid out at the manifest's 400 x 200 with the bar in its
        # middle, then fits itself to the bar. A pointer resting over the last button of that
        # first layout is outside the fitted window: the button must not stay hovered.
        doc = settings("dark", DOCK)
        doc["position"] = {"x": 100, "y": 100}
        app = self.start(doc)
        x, y, w, h = self.dock_shown(app)
        bx, by, bw, bh = self.element_rects(app, "main", ".button-wrapper", self.main)[-1]
        app.stop()
        point = (bx + bw // 2 + (400 - w) // 2, by + bh // 2 + (200 - h) // 2)
        self.assertFalse(x <= point[0] < x + w and y <= point[1] < y + h)
        xdotool("mousemove", *point)
        app = Mirvane()
        write_settings(app, doc)
        app.start()
        self.addCleanup(app.stop)
        app.wait_for_window("main")
        self.main = app.x_window("main")
        self.assertEqual(self.dock_shown(app), (x, y, w, h))
        poll(lambda: app.run("main", "return document.querySelectorAll('.button-wrapper:hover').length") == 0,
             what="no button hovered by the pointer the dock left")


class PulsingGlass(GlassCase):
    """The first-run ghost dock and the dock in positioning mode pulse for as long as they are
    shown; their glass must stay glass."""

    def assert_translucent(self, app, rect, what, leave_out):
        """`leave_out`: (selector, margin) of what sits on the glass, with its glow."""
        (bx, by, bw, bh), = self.element_rects(app, "main", ".toolbar", self.main)
        # The glass: the bar's inside away from its border (and its rounded corners) and from
        # what sits on it.
        inner = (bx + 3, by + 3, bw - 6, bh - 6)
        corner = 12
        on_grey = Picture(inner)
        set_root(ROOT_BLUE)
        self.addCleanup(set_root, ROOT_GREY)
        outside = (rect[0] - 20, rect[1] - 20)
        poll(lambda: Picture((*outside, 1, 1)).pixel(*outside) == ROOT_BLUE,
             10, what="the new root colour composited")
        on_blue = Picture(inner)
        set_root(ROOT_GREY)
        # Where the glass is, the desktop shows through: a change of the root's colour shows in
        # every pixel of it, as much as the glass lets through (about a sixth at opacity 0.85).
        masks = [(x - m, y - m, w + 2 * m, h + 2 * m) for sel, m in leave_out
                 for x, y, w, h in self.element_rects(app, "main", sel, self.main)]
        x0, y0, w0, h0 = inner
        masks += [(x, y, corner, corner) for x in (x0, x0 + w0 - corner) for y in (y0, y0 + h0 - corner)]
        opaque, total = [], 0
        for y in range(inner[1], inner[1] + inner[3]):
            for x in range(inner[0], inner[0] + inner[2]):
                if any(mx <= x < mx + mw and my <= y < my + mh for mx, my, mw, mh in masks):
                    continue
                total += 1
                if on_blue.pixel(x, y)[2] - on_grey.pixel(x, y)[2] < 4:
                    opaque.append((x - inner[0], y - inner[1]))
        self.assertGreater(total, 200)
        if opaque:
            stem = os.path.join(tempfile.gettempdir(), "mirvane-glass-" + "".join(
                c if c.isalnum() else "-" for c in what))
            on_grey.save(stem + "-grey.ppm")
            on_blue.save(stem + "-blue.ppm")
            xs, ys = [p[0] for p in opaque], [p[1] for p in opaque]
            self.fail(f"{what}: {len(opaque)} of {total} glass pixels are opaque, within "
                      f"({min(xs)}, {min(ys)})-({max(xs)}, {max(ys)}) of the bar's inside "
                      f"(pictures: {stem}-grey.ppm, {stem}-blue.ppm)")

    def pulses(self, app, name, count):
        # Each pulse is 2 s: its repaints are what is under test.
        poll(lambda: app.run("main", """
            const a = document.getAnimations().find((a) => a.animationName === arguments[0]);
            return a ? a.currentTime : 0""", name) >= 2000 * count,
             15, what=f"{count} pulses of {name}")

    def test_the_ghost_dock_stays_translucent_while_it_pulses(self):
        for theme in ("dark", "light"):
            with self.subTest(theme=theme):
                app = self.start(settings(theme, None))
                rect = self.dock_shown(app)
                self.pulses(app, "pulseBorder", 2)
                self.assert_translucent(app, rect, f"{theme} ghost dock",
                                        ((".ghost-btn", 18), (".hint", 2)))
                app.stop()

    def test_the_ghost_button_keeps_its_whole_outline_at_every_size(self):
        app = self.start(settings("dark", None))
        self.dock_shown(app)
        geometry = """
            const r = (s) => { const e = document.querySelector(s); if (!e) return null;
                               const b = e.getBoundingClientRect(); return [b.left, b.top, b.right, b.bottom]; };
            const bar = document.querySelector('.toolbar');
            const border = parseFloat(getComputedStyle(bar).borderTopWidth);
            const [l, t, rt, b] = r('.toolbar');
            return {ghost: r('.ghost-btn'), hint: r('.hint'),
                    inside: [l + border, t + border, rt - border, b - border]};"""
        for size in (0.7, 1, 1.3):
            for names in (True, False):
                with self.subTest(size=size, names=names):
                    self.assertEqual(app.change_settings("main", {"size": size, "showNames": names}), "ok")
                    poll(lambda: app.run("main", "return getComputedStyle(document.querySelector("
                                                 "'.ghost-btn').parentElement).transform") ==
                         f"matrix({size}, 0, 0, {size}, 0, 0)" and
                         bool(app.run("main", "return !!document.querySelector('.hint')")) == names and
                         app.run("main", "return document.getAnimations().every((a) => "
                                         "a.animationName !== 'hintFade')"),
                         10, what=f"the ghost at size {size}, its hint at rest")
                    g = poll(lambda: app.run("main", geometry), 10, what="the ghost's geometry")
                    gl, gt, gr, gb = g["ghost"]
                    il, it, ir, ib = g["inside"]
                    self.assertTrue(il <= gl and it <= gt and gr <= ir and gb <= ib,
                                    f"the ghost {g['ghost']} outside the bar's inside {g['inside']}")
                    if names:
                        self.assertLessEqual(gb, g["hint"][1], f"the ghost over the hint: {g}")

    def test_the_dock_in_positioning_mode_stays_translucent_while_it_pulses(self):
        for theme in ("dark", "light"):
            with self.subTest(theme=theme):
                app = self.start(settings(theme, DOCK[:2]))
                self.dock_shown(app)
                open_dock_menu(app, ".timer-btn")
                pick_menu_item(app, "📍")
                poll(lambda: app.run("main", "return !!document.querySelector('.positioning-fix-btn')"),
                     10, what="positioning mode")
                rect = window_rect(self.main)
                self.pulses(app, "positioningPulse", 2)
                self.assert_translucent(app, rect, f"{theme} dock in positioning mode",
                                        ((".button-wrapper", 2),))
                app.stop()


class MenuGlass(GlassCase):
    def test_the_menu_looks_the_same_after_hover_rounds_and_reopening(self):
        for theme in ("dark", "light"):
            with self.subTest(theme=theme):
                app = self.start(settings(theme, DOCK[:2]))
                self.dock_shown(app)
                open_dock_menu(app, ".timer-btn")
                menu = app.x_window("contextmenu")
                rect = window_rect(menu)
                before = self.settled_picture(rect)
                items = app.run("contextmenu", "return document.querySelectorAll('.menu-item').length")
                for _ in range(5):
                    for i in range(min(items, 8)):
                        xdotool("mousemove", *screen_point(app, "contextmenu", ".menu-item", index=i))
                        poll(lambda: app.run("contextmenu", "return document.querySelectorAll("
                                                            "'.menu-item:hover').length") == 1,
                             what="the item under the pointer to hover")
                # Closed and opened again on the same button, five times: each opening fades in.
                for _ in range(5):
                    xdotool("key", "Escape")
                    poll(lambda: not app.invoke("main", "plugin:window|is_visible",
                                                {"label": "contextmenu"}).get("ok"),
                         10, what="the menu hidden")
                    open_dock_menu(app, ".timer-btn")
                xdotool("mousemove", 0, 0)
                self.assertEqual(window_rect(menu), rect)
                after = self.settled_picture(rect)
                self.assert_same(before, after, (), f"{theme} context menu")
                app.stop()


def write_rgba_png(path, width, height, pixel):
    """A picture with alpha: `pixel(x, y)` gives (r, g, b, a)."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))
                    for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" +
                chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def glassy_character(x, y, size=200):
    """A translucent disc with a soft rim: the kind of picture whose repaints the engine blends."""
    d = ((x - size / 2) ** 2 + (y - size / 2) ** 2) ** 0.5
    edge = max(0.0, min(1.0, size * 0.4 - d))  # 1 inside, 0 outside, a one-pixel ramp
    shade = int(120 + 100 * x / size)
    return (shade, 200, 255 - shade, int(150 * edge))


class CompanionGlass(GlassCase):
    def test_the_companion_looks_the_same_after_turning_round_and_back(self):
        # An own character that is a still picture with translucent parts, turned round (the
        # mirror setting) and back ten times: each turn repaints the whole character.
        for theme in ("dark", "light"):
            with self.subTest(theme=theme):
                doc = settings(theme, DOCK[:1])
                doc.update(companionVisible=True, companionPosition={"x": 200, "y": 150},
                           companionCharacters=["glassy.png"], companionFlipped=False)
                app = Mirvane()
                custom = os.path.join(data_folder(app), "companion", "custom")
                os.makedirs(custom)
                write_rgba_png(os.path.join(custom, "glassy.png"), 200, 200, glassy_character)
                write_settings(app, doc)
                xdotool("mousemove", 0, 0)
                app.start()
                self.addCleanup(app.stop)
                app.wait_for_window("companion")
                poll(lambda: app.run("companion", "const i = document.querySelector('img.companion-media');"
                                                  "return !!i && i.complete && i.naturalWidth === 200"),
                     20, what="the character shown")
                rect = window_rect(app.x_window("companion"))
                before = self.settled_picture(rect)
                flipped = "return getComputedStyle(document.querySelector('.companion-media')).transform"
                plain = app.run("companion", flipped)
                for turn in range(10):
                    self.assertEqual(app.change_settings("main", {"companionFlipped": turn % 2 == 0}), "ok")
                    poll(lambda: (app.run("companion", flipped) == plain) == (turn % 2 == 1), 10,
                         what=f"turn {turn + 1}")
                after = self.settled_picture(rect)
                self.assert_same(before, after, (), f"{theme} companion after ten turns")
                app.stop()


if __name__ == "__main__":
    unittest.main()
