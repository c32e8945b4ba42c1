"""Helpers for the page-host tests: the probe page that stands in for the installed pages, and
the probe's side of the conversation.

The probe (probe/index.html) is every page of a probe install (mirvane_e2e.probe_install). It
records what its host posts to it in `window.__got` and posts what the test asks: `__send(msg)`
as the page, `__nested(msg)` from a frame nested inside it, `__away(msg)` from another origin.
"""

import os
import subprocess

from mirvane_e2e import click_at, dialog_of, move_pointer, poll, stacking, transient_for, window_id, window_rect, xdotool, xprop

HERE = os.path.dirname(os.path.abspath(__file__))
PROBE = os.path.join(HERE, "probe")
# Every page a host shows, each the probe.
PROBE_PAGES = {page: PROBE for page in ("notepad", "palette", "cajon", "apagado")}


# ---- the probe -----------------------------------------------------------------------------------

def got(app, label):
    """The messages the probe in `label` has received from its host, oldest first."""
    return app.run_in_page(label, "return window.__got ? window.__got.map((g) => g.data) : []")


def got_types(app, label):
    return [m.get("type") for m in got(app, label) if isinstance(m, dict)]


def wait_got(app, label, type_, count=1, timeout=None):
    """Waits until the probe has received `count` messages of `type_`; answers them."""
    def check():
        found = [m for m in got(app, label) if isinstance(m, dict) and m.get("type") == type_]
        return found if len(found) >= count else None
    return poll(check, timeout or 20, what=f"{count} {type_!r} in the page of {label!r}")


def send(app, label, msg):
    app.run_in_page(label, "window.__send(arguments[0])", msg)


def wait_probe(app, label):
    poll(lambda: app.run_in_page(label, "return typeof window.__send === 'function'"),
         what=f"the probe in {label!r}")


# ---- windows on the X side ----------------------------------------------------------------------

def find_x_window(name, timeout=20):
    """A visible window titled `name`."""
    def find():
        ids = xdotool("search", "--onlyvisible", "--name", f"^{name}$", check=False).split()
        return window_id(ids[-1]) if ids else None
    return poll(find, timeout, what=f"a window titled {name!r}")


def click(x, y):
    """A real click at (x, y), reached with a move, so that the window there sees the pointer
    arrive even when it was there already."""
    move_pointer(x + 3, y + 3)
    click_at(x, y)


def keys(*names):
    xdotool("key", "--clearmodifiers", *names)


def type_text(text):
    xdotool("type", "--delay", 20, text, timeout=30)


class Painter:
    """A plain X window of one colour (the observer of tests/desktop-tools), for colour picks."""

    def __init__(self, color, title="mirvane-paint"):
        self.title = title
        self.proc = subprocess.Popen([os.environ["MIRVANE_OBSERVER"], "--title", title, "--color", color],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("ready"):
            raise RuntimeError(f"painter did not start: {line!r}")
        self.window = line.split()[1]

    def centre(self):
        x, y, w, h = window_rect(self.window)
        return x + w // 2, y + h // 2

    def close(self):
        self.proc.stdin.close()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
