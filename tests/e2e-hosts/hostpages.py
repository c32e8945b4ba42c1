"""Helpers for the page-host tests: an install of the program whose page lookup finds a probe page
instead of the installed pages, and the probe's side of the conversation.

The program looks for its pages beside itself (resources/<page>/index.html next to the program
file), so the probe install is the program's file linked into a fresh folder with the probe as
every page. The probe (probe/index.html) records what its host posts to it in `window.__got` and
posts what the test asks: `__send(msg)` as the page, `__nested(msg)` from a frame nested inside
it, `__away(msg)` from another origin.
"""

import os
import shutil
import subprocess
import tempfile
import time

from mirvane_e2e import data_folder, poll, read_json, write_json, xprop, xwininfo

HERE = os.path.dirname(os.path.abspath(__file__))
PROBE = os.path.join(HERE, "probe")
PAGES = ("notepad", "palette", "cajon", "apagado")
MODULE = "libmirvane-app.so"  # the program's module, which it finds beside itself


def probe_install(binary):
    """A folder holding the program and its module (linked, or copied across file systems)
    with the probe as each page. Answers (folder, program path); the caller removes the folder."""
    folder = tempfile.mkdtemp(prefix="probe-install-", dir=os.path.dirname(os.path.abspath(binary)))
    program = os.path.join(folder, os.path.basename(binary))
    for source in (binary, os.path.join(os.path.dirname(os.path.abspath(binary)), MODULE)):
        target = os.path.join(folder, os.path.basename(source))
        try:
            os.link(source, target)
        except OSError:
            shutil.copy2(source, target)
    for page in PAGES:
        shutil.copytree(PROBE, os.path.join(folder, "resources", page))
    return folder, program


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

def geometry(app, label):
    info = xwininfo(app.x_window(label))
    return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
            int(info["Width"]), int(info["Height"]))


def stacking():
    """The managed windows bottom to top (X ids as text)."""
    out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], capture_output=True,
                         text=True, timeout=10).stdout
    return [w.strip() for w in out.split("#", 1)[1].split(",")] if "#" in out else []


def client_list():
    """The windows the window manager manages (the mapped ones), as X id texts."""
    out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST"], capture_output=True, text=True,
                         timeout=10).stdout
    return [w.strip().rstrip(",") for w in out.split("#", 1)[1].split(",")] if "#" in out else []


def wait_mapped(label, since, known=(), timeout=10):
    """Waits for the window whose role is `label` to be managed (on screen), not one of `known`;
    answers the seconds from `since` (a time.monotonic() reading) to the first poll that saw it,
    and its X id."""
    checked = set(known)

    def find():
        for w in client_list():
            if w not in checked:
                checked.add(w)
                if f'"{label}"' in xprop(w, "WM_WINDOW_ROLE"):
                    return time.monotonic() - since, w
        return None
    return poll(find, timeout, interval=0.005, what=f"{label!r} on screen")


def find_x_window(name, timeout=20):
    """The X id (hex text) of a visible window titled `name`."""
    def find():
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"],
                           capture_output=True, text=True, timeout=10)
        ids = r.stdout.split()
        return hex(int(ids[-1])) if ids else None
    return poll(find, timeout, what=f"a window titled {name!r}")


def transient_for(window_id):
    out = xprop(window_id, "WM_TRANSIENT_FOR")
    return out.split("#", 1)[1].strip() if "#" in out else None


def dialog_of(parent, timeout=20):
    """A managed window transient for `parent` (its dialog), as an X id text."""
    def find():
        for w in stacking():
            if same_window(transient_for(w), parent):
                return w
        return None
    return poll(find, timeout, what=f"a dialog of {parent}")


def same_window(a, b):
    return a is not None and b is not None and int(a, 16) == int(b, 16)


def focused_window():
    out = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True, timeout=10).stdout.strip()
    return hex(int(out)) if out.isdigit() else None


def click(x, y):
    # (--sync would wait for ever when the pointer is already there.)
    subprocess.run(["xdotool", "mousemove", str(x + 3), str(y + 3), "mousemove", str(x), str(y),
                    "click", "1"], check=True, timeout=10)


def keys(*names):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *names], check=True, timeout=20)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True, timeout=30)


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
        info = xwininfo(self.window)
        return (int(info["Absolute upper-left X"]) + int(info["Width"]) // 2,
                int(info["Absolute upper-left Y"]) + int(info["Height"]) // 2)

    def close(self):
        self.proc.stdin.close()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
