"""A preview asked for by the page and loaded by it through the local-file scheme, as the drawer
does; and the built-in companion's media installed on first use."""

import os
import unittest

from mirvane_e2e import Mirvane, ProgramTestCase, write_png

# Loads a local file the way the views do and reports what the engine made of it.
_LOAD = """
const [path, done] = arguments;
const url = "asset://localhost" + path.split("/").map(encodeURIComponent).join("/");
{
  const img = new Image();
  img.onload = () => done({w: img.naturalWidth, h: img.naturalHeight});
  img.onerror = () => done({error: "image not loaded: " + url});
  img.src = url;
}
"""


class PreviewsFromTheProgram(ProgramTestCase):
    def test_a_picture_preview_is_a_png_the_page_can_load(self):
        picture = os.path.join(self.app.home, "red picture.png")
        write_png(picture, 300, 100, (255, 0, 0))
        answer = self.app.invoke("main", "get_preview", {"path": "  " + picture, "px": 96})
        self.assertIn("ok", answer, answer)
        preview = answer["ok"]
        thumbs = os.path.join(self.app.home, "cache", "com.mirvane.app", "cajon", "thumbs")
        self.assertEqual(os.path.dirname(preview), thumbs)
        self.assertTrue(preview.endswith(".png"), preview)
        with open(preview, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

        loaded = self.app.run_async("main", _LOAD, preview)
        self.assertNotIn("error", loaded, loaded)
        self.assertEqual(max(loaded["w"], loaded["h"]), 96, loaded)

        # Asked again: the same file, from the cache.
        self.assertEqual(self.app.invoke("main", "get_preview", {"path": picture, "px": 96}),
                         {"ok": preview})

    def test_the_built_in_companion_is_installed_and_loadable(self):
        answer = self.app.invoke("main", "init_companion_videos")
        self.assertIn("ok", answer, answer)
        copies = os.path.join(self.app.home, "data", "com.mirvane.app", "companion")
        names = {os.path.basename(p) for p in answer["ok"] if os.path.dirname(p) == copies}
        self.assertIn("idle_breathe.webm", names)
        self.assertTrue(any(n.startswith("action_") for n in names), names)

        shipped = [p for p in answer["ok"] if os.path.dirname(p) != copies]
        for source in shipped:
            copy = os.path.join(copies, os.path.basename(source))
            with open(source, "rb") as a, open(copy, "rb") as b:
                self.assertEqual(a.read(), b.read(), copy)
            with open(copy, "rb") as f:
                self.assertEqual(f.read(4), b"\x1a\x45\xdf\xa3", "not a WebM file: " + copy)


if __name__ == "__main__":
    unittest.main(verbosity=2)
