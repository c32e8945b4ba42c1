"""The stylesheet as the real engine applies it, in the real program: one stylesheet for every
family, both themes switched by the root's `light` class, the dock's size factor, and the
glyphs the views draw with (colour emoji, Japanese, the power sign)."""

import os
import re
import unittest

from mirvane_e2e import ProgramTestCase

# Markup is added beside the root view (which keeps rendering its own window's view).
_MOUNT = """
const [html] = arguments;
let box = document.getElementById('style-probe');
if (!box) { box = document.createElement('div'); box.id = 'style-probe'; document.body.append(box); }
box.innerHTML = html;
"""

_STYLE = """
const [selector, props] = arguments;
const cs = getComputedStyle(document.querySelector(selector));
return props.map((p) => cs.getPropertyValue(p).trim());
"""

_SET_LIGHT = "document.documentElement.classList.toggle('light', arguments[0]);"

# The theme colours come from one file, the page kit's theme, which the front end imports and the
# build stamps into each installed page: what the engine applies is checked against that file.
THEME_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "kit",
                          "theme.css")


def theme_variables(css):
    """{variable: (dark, light)} as `css` declares them on :root and :root.light."""
    css = re.sub(r"/\*.*?\*/", "", css, flags=re.S)
    blocks = {selector.strip(): dict(re.findall(r"(--[\w-]+)\s*:\s*([^;]+);", body))
              for selector, body in re.findall(r"([^{}]+)\{([^}]*)\}", css)}
    dark, light = blocks[":root"], blocks[":root.light"]
    assert dark.keys() == light.keys(), f"{THEME_FILE}: the light theme sets other variables"
    return {name: (dark[name].strip(), light[name].strip()) for name in dark}


def canonical_colours(value):
    """`value` with every colour written one way (its bytes, alpha included), whichever way the
    source or the minified stylesheet spells it: "rgba(20, 20, 25, 0.85)" and "#141419d9" agree."""
    def rgba(m):
        text = m.group(0)
        if text.startswith("#"):
            digits = text[1:]
            if len(digits) in (3, 4):
                digits = "".join(c * 2 for c in digits)
            parts = [int(digits[i:i + 2], 16) for i in range(0, len(digits), 2)] + [255]
        else:
            numbers = [float(x) for x in re.findall(r"[\d.]+", text)]
            parts = [round(x) for x in numbers[:3]] + [int(numbers[3] * 255 + 0.5) if len(numbers) > 3 else 255]
        return "#%02x%02x%02x%02x" % tuple(parts[:4])
    colour = r"#[0-9a-fA-F]{3,8}\b|rgba?\([^)]*\)"
    return " ".join(re.sub(colour, rgba, value).split())


with open(THEME_FILE, encoding="utf-8") as _f:
    THEMES = theme_variables(_f.read())

_DOCK = """
<div class="button-scale-wrapper" id="s07" style="--btn-scale:0.7"><button class="dock-btn media">
  <span class="btn-content"><span class="btn-text">a caption far too long for any dock button</span></span></button></div>
<div class="button-scale-wrapper" id="s13" style="--btn-scale:1.3"><button class="dock-btn keyboard">
  <span class="btn-content"><span class="btn-text">a caption far too long for any dock button</span></span></button></div>
<div id="unset"><button class="dock-btn system"></button></div>
<div class="button-scale-wrapper" style="--btn-scale:1.3; transform: scale(1.3)"><button class="ghost-btn"></button></div>
<div class="button-outer-wrapper"><div class="button-scale-wrapper"></div>
  <span class="label medium">a name under the button long enough to pass one hundred and sixty pixels</span></div>
<div class="toolbar solid" id="solid"></div><div class="toolbar" id="glass"></div>
<div class="configurator" id="conf"><span id="conf-text"></span></div>
"""

# Draws text on a canvas with the page's font and describes what came out: whether any pixel
# is coloured (not grey) and a fingerprint of the ink, so two glyphs can be told apart from
# two identical "missing glyph" boxes.
_INK = """
const [text] = arguments;
const c = document.createElement('canvas'); c.width = 64; c.height = 64;
const g = c.getContext('2d');
g.font = '40px ' + getComputedStyle(document.body).fontFamily;
g.textBaseline = 'top'; g.fillStyle = '#000';
g.fillText(text, 4, 4);
const d = g.getImageData(0, 0, 64, 64).data;
let colour = false, ink = 0, hash = 0;
for (let i = 0; i < d.length; i += 4) {
  if (d[i + 3] === 0) continue;
  ink++; hash = (hash * 31 + (i >> 2)) | 0;
  const hi = Math.max(d[i], d[i + 1], d[i + 2]), lo = Math.min(d[i], d[i + 1], d[i + 2]);
  if (hi - lo > 60) colour = true;
}
return {colour, ink, hash};
"""


class StylesheetTest(ProgramTestCase):
    def setUp(self):
        self.app.run("main", _SET_LIGHT, False)

    def style(self, selector, *props):
        return self.app.run("main", _STYLE, selector, list(props))

    def test_one_stylesheet_holds_every_family(self):
        sheets = self.app.run("main", """
            return [...document.styleSheets].map((s) => ({href: s.href,
              text: [...s.cssRules].map((r) => r.cssText).join('\\n')}));""")
        self.assertEqual(len(sheets), 1, [s["href"] for s in sheets])
        self.assertRegex(sheets[0]["href"], r"/assets/index-[^/]+\.css$")
        for selector in (".toolbar", ".dock-btn", ".ctx-menu-window", ".config-header",
                         ".companion-drag", ".cajon-pick", ".palette-toast", ".mv-penbar-thumb",
                         "@keyframes paletteToastIn"):
            with self.subTest(selector=selector):
                self.assertIn(selector, sheets[0]["text"])

    def test_the_light_class_switches_every_variable_and_nothing_fixed(self):
        self.app.run("main", _MOUNT, _DOCK)
        names = list(THEMES)
        for index, light in enumerate((False, True)):
            with self.subTest(theme="light" if light else "dark"):
                self.app.run("main", _SET_LIGHT, light)
                got = [canonical_colours(v) for v in self.style("html", *names)]
                want = [canonical_colours(THEMES[n][index]) for n in names]
                self.assertEqual(dict(zip(names, got)), dict(zip(names, want)))
                # The settings window reads its secondary text closer to the primary one.
                self.assertEqual(self.style("#conf-text", "--text-secondary"),
                                 ["#3f4757" if light else "#c6d0da"])
                # Fixed colours, such as the buttons' type borders, stay as they are.
                self.assertEqual(self.style("#s07 .dock-btn", "border-top-color"),
                                 ["rgba(0, 168, 255, 0.35)"])

    def test_dock_buttons_follow_the_size_factor_and_cut_long_text(self):
        self.app.run("main", _MOUNT, _DOCK)
        # The engine lays out in 1/64 px, so 30.8 comes back as 30.796875.
        px = lambda values: [float(v.removesuffix("px")) for v in values]  # noqa: E731
        for selector, size in (("#s07 .dock-btn", 30.8), ("#s13 .dock-btn", 57.2),
                               ("#unset .dock-btn", 44)):
            with self.subTest(selector=selector):
                height, min_width = px(self.style(selector, "height", "min-width"))
                self.assertAlmostEqual(height, size, delta=0.02)
                self.assertAlmostEqual(min_width, size, delta=0.02)
        self.assertAlmostEqual(self.app.run("main", """
            return document.querySelector('#s13 .dock-btn').getBoundingClientRect().width"""),
            156, delta=0.02)
        self.assertEqual(self.style("#s13 .btn-text", "text-overflow", "white-space"),
                         ["ellipsis", "nowrap"])
        # The ghost button keeps its 44 px layout box at any size; only its transform scales.
        self.assertEqual(self.style(".ghost-btn", "width", "height"), ["44px", "44px"])
        self.assertEqual(self.app.run("main", """
            return document.querySelector('.button-outer-wrapper > .label').offsetWidth"""), 160)

    def test_an_opaque_dock_drops_the_glass(self):
        self.app.run("main", _MOUNT, _DOCK)
        # No backdrop blur on either: a transparent window has nothing behind the page to blur,
        # and the engine leaves stale paint under one (dock.css).
        self.assertEqual(self.style("#solid", "background-color", "-webkit-backdrop-filter"),
                         ["rgb(15, 18, 24)", "none"])
        self.assertEqual(self.style("#glass", "background-color", "-webkit-backdrop-filter"),
                         ["rgba(20, 20, 25, 0.85)", "none"])

    def test_the_page_never_scrolls(self):
        self.assertEqual(self.style("html", "overflow-x", "overflow-y"), ["hidden", "hidden"])
        self.assertEqual(self.style("body", "overflow-x", "overflow-y"), ["hidden", "hidden"])

    def test_glyphs_of_the_views_are_installed(self):
        ink = lambda text: self.app.run("main", _INK, text)  # noqa: E731
        for emoji in ("🎵", "🗂️", "⏰"):
            with self.subTest(emoji=emoji):
                self.assertTrue(ink(emoji)["colour"], f"{emoji} is not drawn in colour")
        # Two different characters of one script draw differently unless both are the box of
        # a missing glyph.
        for a, b in (("設", "定"), ("メ", "モ"), ("⏻", "⏼")):
            with self.subTest(pair=a + b):
                first, second = ink(a), ink(b)
                self.assertGreater(first["ink"], 0)
                self.assertNotEqual(first, second, f"{a} and {b} draw the same box")


if __name__ == "__main__":
    unittest.main()
