"""Drive the real Mirvane program through WebKitWebDriver (Python 3 standard library only).

Use it from any area's end-to-end tests (run inside tests/harness/session.sh, which provides
the X display, the window manager and the session bus):

    # (CTest puts tests/harness on PYTHONPATH for every end-to-end suite)
    from mirvane_e2e import Mirvane

    with Mirvane() as app:                      # starts WebKitWebDriver, which starts the program
        app.wait_for_window("main")             # a window by its label
        app.invoke("main", "plugin:window|scale_factor")   # -> {"ok": 1} or {"error": "..."}
        app.run("main", "return document.title")           # a script in that window's page
        app.run_in_page("notepad", "return location.href")  # ...in the page its frame shows
        app.listen("notepad", "config-updated")            # start collecting an event there
        app.wait_events("notepad", "config-updated", 1)    # -> the payloads received so far
        app.emit("main", "config-updated", None)           # an event sent from a window's page
        app.labels()                            # the shell's windows, by label
        app.x_window("main")                    # the X window id (WM_WINDOW_ROLE is the label)
        real_click(app, "main", ".dock-btn", button=3)     # the pointer, as a user clicks
        close_message_box(message_box(app, "main"))        # the shell's message box over a window
        click_at(x, y); press_at(x, y); release_button()    # ...at a screen point; a drag
        click_to_focus(app, "cajon", ".tabs", in_page=True) # the focus, by a click that means nothing
        real_double_click(app, "notepad", ".note")          # a double click, only on purpose
        app.end()                               # SIGTERM, as a session's end; start() again

A unittest class that shares one run of the program derives from `ProgramTestCase` (its
`cls.app` is started with `main` up and stopped after the class).

X window ids are text, spelt one way (`window_id`: "0x1a00003", as xprop writes them), whatever
tool found them, so two ids compare with ==. Real keys go through `xdotool`; the pointer through
XTest from this process, every press one way, which keeps it a click of its own: two presses
close in time and place are one double click to GTK and the web engine, so each press first
waits out the desktop's double-click time (as the program's GTK reads it) since the presses near
that point, which every process of the desktop session notes in one shared record. An xdotool
chain that presses a button waits as a press anywhere would.

The program is found in $MIRVANE_BINARY (CTest sets it) or as build/test/out/mirvane. Each
instance gets fresh XDG data, cache and config folders under a temporary folder (`app.home`), so
tests never see the user's settings; pass `env` to add or override variables. Every wait polls
with a deadline; nothing sleeps for a fixed time and hopes.
"""

import contextlib
import ctypes
import dataclasses
import errno
import fcntl
import json
import os
import re
import shlex
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request
import zlib

DEFAULT_TIMEOUT = 20.0

_INVOKE = """
const [cmd, args, done] = arguments;
if (!window.__MIRVANE__) { done({error: "no bridge in this page"}); return; }
window.__MIRVANE__.invoke(cmd, args).then(
  (v) => done({ok: v === undefined ? null : v}),
  (e) => done({error: typeof e === "string" ? e : String(e && e.message || e)}));
"""

_EMIT = """
const [event, payload, done] = arguments;
window.__MIRVANE__.emit(event, payload).then(() => done("ok"), (e) => done(String(e)));
"""

# One step of the read-modify-write as a window does it: read the settings, change some keys,
# write them back whole and tell every window.
_CHANGE_SETTINGS = """
const [changes, done] = arguments;
const b = window.__MIRVANE__;
b.invoke("load_config", {})
  .then((doc) => b.invoke("save_config", {config: Object.assign(doc, changes)}))
  .then(() => b.emit("config-updated", null))
  .then(() => done("ok"), (e) => done(String(e)));
"""

_LISTEN = """
const [event, done] = arguments;
window.__e2eEvents = window.__e2eEvents || {};
if (window.__e2eEvents[event]) { done(true); return; }
window.__e2eEvents[event] = [];
window.__MIRVANE__.listen(event, (e) => window.__e2eEvents[event].push(e.payload))
  .then(() => done(true), (e) => done(String(e)));
"""


class WebDriverError(RuntimeError):
    pass


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def poll(check, timeout=DEFAULT_TIMEOUT, interval=0.05, what="condition"):
    """Calls check() until it returns a truthy value; raises TimeoutError at the deadline."""
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = check()
            if value:
                return value
        except (WebDriverError, OSError) as e:  # the window may not be ready yet
            last_error = e
        time.sleep(interval)
    raise TimeoutError(f"{what} not reached within {timeout}s" +
                       (f" (last error: {last_error})" if last_error else ""))


def default_binary():
    if os.environ.get("MIRVANE_BINARY"):
        return os.environ["MIRVANE_BINARY"]
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.join(here, "..", "..", "build", "test", "out", "mirvane")


def started_through(test, *launcher):
    """A program file that starts the program (default_binary) through `launcher`, a command and
    its arguments, as a terminal or a job control starts it; removed with `test`."""
    folder = tempfile.mkdtemp(prefix="mirvane-launcher-")
    test.addCleanup(shutil.rmtree, folder, True)
    path = os.path.join(folder, "mirvane")
    with open(path, "w") as f:
        f.write("#!/bin/sh\nexec " + " ".join(shlex.quote(a) for a in (*launcher, default_binary())) + ' "$@"\n')
    os.chmod(path, 0o755)
    return path


class Mirvane:
    def __init__(self, binary=None, env=None, timeout=DEFAULT_TIMEOUT):
        self.binary = os.path.abspath(binary or default_binary())
        self.timeout = timeout
        self.home = tempfile.mkdtemp(prefix="mirvane-e2e-")
        self._env = dict(os.environ)
        for var, sub in (("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                         ("XDG_CONFIG_HOME", "config")):
            path = os.path.join(self.home, sub)
            os.makedirs(path)
            self._env[var] = path
        self._env.update(env or {})
        self._driver = None
        self._session = None
        self._handles = {}  # label -> WebDriver window handle
        self._current = None

    # ---- life cycle -----------------------------------------------------------------------
    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        global _program_env
        _program_env = self._env  # what the pointer's double-click rule is read with
        self.port = _free_port()
        self._log = open(os.path.join(self.home, "webdriver.log"), "wb")
        self._driver = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}"], env=self._env,
            stdout=self._log, stderr=subprocess.STDOUT)
        poll(lambda: self._request("GET", "/status", timeout=1)["ready"], self.timeout,
             what="WebKitWebDriver ready")
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": self.binary, "args": []}}}}
        value = self._request("POST", "/session", caps, timeout=self.timeout * 2)
        self._session = value["sessionId"]
        self._request("POST", f"/session/{self._session}/timeouts",
                      {"script": int(self.timeout * 1000)})

    def stop(self):
        if self._session:
            try:
                self._request("DELETE", f"/session/{self._session}", timeout=10)
            except Exception:
                pass
            self._session = None
        if self._driver:
            program = children(self._driver.pid)
            end_process(self._driver)
            self._driver = None
            self._log.close()
            # The program normally ends with its session; make sure, by the PIDs we started.
            for pid in program:
                try:
                    os.kill(pid, 15)
                except ProcessLookupError:
                    pass
        shutil.rmtree(self.home, ignore_errors=True)

    def program_pids(self):
        """The program's processes: what the WebDriver server started (one while it runs)."""
        return children(self._driver.pid)

    def end(self, sig=signal.SIGTERM):
        """Ends the program as the session's end or `kill` does, with `sig`, waits until it has
        ended, and lets its WebDriver server go; the program's folders stay, so `start` runs it
        again on what it left."""
        program = self.program_pids()
        for pid in program:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        poll(lambda: not any(process_running(p) for p in program), self.timeout,
             what="the program ended")
        self._session = None
        end_process(self._driver)
        self._driver = None
        self._log.close()
        self._handles = {}
        self._current = None

    # ---- WebDriver wire ---------------------------------------------------------------------
    def _request(self, method, path, body=None, timeout=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                     method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout or self.timeout + 5) as r:
                payload = json.loads(r.read() or b"{}")
        except urllib.error.HTTPError as e:
            try:
                detail = json.loads(e.read()).get("value", {})
            except ValueError:
                detail = {}
            raise WebDriverError(f"{method} {path}: {detail.get('error')}: "
                                 f"{detail.get('message')}") from None
        return payload.get("value")

    def _s(self, path):
        return f"/session/{self._session}{path}"

    def _switch(self, handle):
        if self._current != handle:
            self._request("POST", self._s("/window"), {"handle": handle})
            self._current = handle

    def _refresh_handles(self):
        handles = self._request("GET", self._s("/window/handles"))
        found = {}
        for h in handles:
            try:
                self._switch(h)
                label = self._request("POST", self._s("/execute/sync"), {
                    "script": "return window.__MIRVANE__ ? window.__MIRVANE__.label : null",
                    "args": []})
            except WebDriverError:
                continue
            if label:
                found[label] = h
        self._handles = found
        return found

    def _handle(self, label):
        if label not in self._handles:
            self._refresh_handles()
        if label not in self._handles:
            raise WebDriverError(f"no window labelled {label!r}")
        return self._handles[label]

    # ---- what tests use ---------------------------------------------------------------------
    def labels(self):
        """The labels of the shell's windows now, as `main` reads them (hidden ones too)."""
        return self.invoke("main", "plugin:window|get_all_windows")["ok"]

    def wait_for_window(self, label, timeout=None):
        return poll(lambda: label in self._refresh_handles(), timeout or self.timeout,
                    what=f"window {label!r}")

    def handles(self):
        """The WebDriver handles of the windows now, found without running anything in them."""
        return set(self._request("GET", self._s("/window/handles")))

    def adopt(self, label, known, timeout=None):
        """Takes the one window that appears beside the handles `known` (what `handles()` said
        before the window `label` was asked for) as `label`, without running a script in any page
        (`wait_for_window` asks every window's page for its label)."""
        new = poll(lambda: sorted(self.handles() - known) or None, timeout or self.timeout,
                   what=f"window {label!r}")
        if len(new) != 1:
            raise WebDriverError(f"{len(new)} new windows where {label!r} was expected")
        self._handles[label] = new[0]

    def forget(self, label):
        """Drops what is known of a window that has gone."""
        self._handles.pop(label, None)
        self._current = None if self._current not in self._handles.values() else self._current

    def run(self, label, script, *args):
        """Runs a script body (use `return`) in the window's page; answers its value."""
        self._switch(self._handle(label))
        return self._request("POST", self._s("/execute/sync"), {"script": script, "args": list(args)})

    def run_async(self, label, script, *args):
        """Runs a script whose last argument is the callback to call with the result."""
        self._switch(self._handle(label))
        return self._request("POST", self._s("/execute/async"),
                             {"script": script, "args": list(args)})

    def run_in_page(self, label, script, *args, asynchronous=False):
        """Runs a script in the page a host view shows in its frame (the window's first inline
        frame); with `asynchronous` the last argument is the callback, as in run_async."""
        self._switch(self._handle(label))
        self._request("POST", self._s("/frame"), {"id": 0})
        try:
            kind = "async" if asynchronous else "sync"
            return self._request("POST", self._s(f"/execute/{kind}"), {"script": script, "args": list(args)})
        finally:
            try:
                # Back to the top-level page. (WebKit's driver gives the parent frame the keyboard
                # focus when switching to it, the top-level switch leaves the focus where it is,
                # so real keys typed after a script here still reach the page.)
                self._request("POST", self._s("/frame"), {"id": None})
            except WebDriverError:
                self._current = None  # the script closed its window: switch afresh next time

    def close(self, label):
        """Closes the window's page as the session would (its view asks to close), whatever the
        window is doing; the window goes with it."""
        handle = self._handle(label)
        self._switch(handle)
        self._request("DELETE", self._s("/window"))
        self._current = None
        self._handles.pop(label, None)

    def invoke(self, label, command, args=None):
        """A bridge call from that window: {"ok": value} or {"error": text}."""
        return self.run_async(label, _INVOKE, command, args if args is not None else {})

    def create_window(self, creator, record):
        """Asks the shell, from window `creator`, for a new window; waits for it when created."""
        result = self.invoke(creator, "plugin:webview|create_webview_window", {"options": record})
        if "ok" in result:
            self.wait_for_window(record["label"])
        return result

    def emit(self, label, event, payload=None):
        """Sends `event` from that window's page to every window: "ok", or the error text."""
        return self.run_async(label, _EMIT, event, payload)

    def change_settings(self, label, changes):
        """Merges `changes` into the settings from that window's page, as a window does (read,
        change, write whole, then "config-updated"): "ok", or the error text."""
        return self.run_async(label, _CHANGE_SETTINGS, changes)

    def listen(self, label, event):
        ok = self.run_async(label, _LISTEN, event)
        if ok is not True:
            raise WebDriverError(f"listen {event!r} in {label!r}: {ok}")

    def events(self, label, event):
        return self.run(label, "return (window.__e2eEvents || {})[arguments[0]] || []", event)

    def wait_events(self, label, event, count=1, timeout=None):
        return poll(lambda: (lambda got: got if len(got) >= count else None)(self.events(label, event)),
                    timeout or self.timeout, what=f"{count} {event!r} event(s) in {label!r}")

    # ---- the X side ---------------------------------------------------------------------------
    def x_window(self, label, timeout=None):
        """The X window id of the mapped toplevel whose WM_WINDOW_ROLE is `label`."""
        return poll(lambda: window_with_role(label), timeout or self.timeout,
                    what=f"X window of {label!r}")


class ObserverInFront:
    """The drawing application in front: the harness's observer (tests/harness/observer.cpp,
    MIRVANE_OBSERVER), started with the focus and writing what reaches it into the file `path`.
    Answers once the window manager made it active; `window` is its X id, `lines()` its report so
    far, `stop()` ends it."""

    def __init__(self, path, *args):
        self.path = path
        self.proc = subprocess.Popen([os.environ["MIRVANE_OBSERVER"], "--focus", "--out", path, *args],
                                     stdin=subprocess.PIPE)
        self.window = window_id(poll(lambda: next((l.split()[1] for l in self.lines() if l.startswith("ready")), None),
                                     what="the observer in front"))

    def lines(self):
        try:
            with open(self.path) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def stop(self):
        """Ends it the way it ends itself: its standard input closes."""
        self.proc.stdin.close()
        self.proc.wait(10)


def end_process(proc, timeout=10):
    """Ends a process this test started: asked to stop, then killed after `timeout` seconds."""
    proc.terminate()
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class SoundServer:
    """A PulseAudio daemon of a test's own, with one null sink `sink`, on a socket in a folder of
    its own: started and stopped by its pid, so a test can restart it on the same socket or
    start it after the program, and leave the session's daemon alone. A program reaches it with
    PULSE_SERVER=`address`."""

    def __init__(self, sink="own_sink"):
        self.sink = sink
        self.folder = tempfile.mkdtemp(prefix="mirvane-sound-")
        self.address = f"unix:{self.folder}/native"
        self.proc = None

    def start(self, timeout=DEFAULT_TIMEOUT):
        env = dict(os.environ, HOME=self.folder, XDG_RUNTIME_DIR=self.folder,
                   # The session's daemon holds the server's bus name; a second one that finds it
                   # taken does not start, so this one has no bus.
                   DBUS_SESSION_BUS_ADDRESS=f"unix:path={self.folder}/no-bus")
        self.proc = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--system=false",
             "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr",
             "-L", f"module-native-protocol-unix socket={self.folder}/native auth-anonymous=1",
             "-L", f"module-null-sink sink_name={self.sink}"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        poll(lambda: self.pactl("info", check=False) is not None, timeout,
             what="the test's sound server")

    def stop(self):
        if self.proc:
            os.kill(self.proc.pid, 18)  # SIGCONT: a paused daemon could not end
            end_process(self.proc)
            self.proc = None

    def pause(self):
        os.kill(self.proc.pid, 19)  # SIGSTOP

    def resume(self):
        os.kill(self.proc.pid, 18)

    def close(self):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def pactl(self, *args, check=True):
        """What `pactl` printed for `args` on this server; None when it failed and check is off."""
        r = subprocess.run(["pactl", "-s", self.address, *map(str, args)], capture_output=True,
                           text=True, timeout=20)
        if r.returncode:
            if check:
                raise RuntimeError(f"pactl {' '.join(map(str, args))}: {r.stderr.strip()}")
            return None
        return r.stdout.strip()

    def level(self, sink=None):
        """The sink's level in whole percent as the program reads it: the loudest channel."""
        out = self.pactl("get-sink-volume", sink or self.sink)
        raw = max(int(v) for v in re.findall(r": (\d+) /", out))
        return int(raw * 100 / 65536 + 0.5)


def process_running(pid):
    """Whether the process runs (not gone, nor ended and waiting for its parent)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def children(pid):
    """The pids a process started (none once it is gone)."""
    out = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                out += [int(p) for p in f.read().split()]
    except OSError:
        pass
    return out


def process_tree(pid):
    """`pid` and every process below it."""
    out, frontier = [pid], [pid]
    while frontier:
        frontier = [c for p in frontier for c in children(p)]
        out += frontier
    return out


def web_processes(pid):
    """The web processes below the program `pid` (its pages' engine)."""
    out = []
    for p in process_tree(pid)[1:]:
        try:
            with open(f"/proc/{p}/comm") as f:
                if f.read().startswith("WebKitWebProc"):
                    out.append(p)
        except OSError:
            pass
    return out


def web_processes_up(pid, seen):
    """The web processes below the program `pid` that have told it their process id. One killed
    before takes the program down with it, for the engine ends its own process then, and a busy
    machine can hold a web process there for seconds. Each closes the socket its command line
    names for that (its third argument) once it has, and the number goes to the next file it
    opens, a socket too at times: so a process seen from its first second on is up once that
    number no longer holds the socket it held then; one first seen later, once it is a second old.
    `seen`, a dict the caller keeps between calls, remembers what each held when first seen."""
    out = []
    for w in web_processes(pid):
        try:
            with open(f"/proc/{w}/cmdline", "rb") as f:
                fd = f.read().split(b"\0")[3].decode()
            old = age(w)
        except (OSError, IndexError, UnicodeDecodeError):
            continue
        try:
            target = os.readlink(f"/proc/{w}/fd/{fd}")
        except FileNotFoundError:
            target = ""
        except OSError:
            continue
        first, young = seen.setdefault(w, (target, old < 1))
        if (target != first or not target.startswith("socket:")) if young else old > 1:
            out.append(w)
    return out


def started_at(pid):
    """When the process started, in clock ticks since the boot; raises OSError once it is gone.
    With its pid it names one process: a pid goes to a new process once its own has gone, on a
    busy machine within a couple of minutes (32768 pids here, some 200 new processes a second
    while days run side by side)."""
    with open(f"/proc/{pid}/stat") as f:
        return int(f.read().rsplit(")", 1)[1].split()[19])


def age(pid):
    """Seconds since the process started."""
    started = started_at(pid)
    with open("/proc/uptime") as f:
        return float(f.read().split()[0]) - started / os.sysconf("SC_CLK_TCK")


def cpu_ticks(pids):
    """CPU clock ticks (user + system) spent so far, by process name; a process that has gone
    counts nothing."""
    by = {}
    for p in pids:
        try:
            with open(f"/proc/{p}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        by[name] = by.get(name, 0) + int(fields[11]) + int(fields[12])  # utime, stime
    return by


# ---- the program's files ------------------------------------------------------------------------

def data_folder(app):
    """Where the program run by `app` keeps its settings, notes and palettes."""
    return os.path.join(app.home, "data", "com.mirvane.app")


def read_json(app, name):
    """A document of the data folder; None while it is missing or not whole JSON yet."""
    try:
        with open(os.path.join(data_folder(app), name), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def write_json(app, name, value):
    os.makedirs(data_folder(app), exist_ok=True)
    with open(os.path.join(data_folder(app), name), "w", encoding="utf-8") as f:
        json.dump(value, f)


def read_settings(app):
    return read_json(app, "config.json")


def program_log(app):
    """What the program run by `app` has written on its standard output and error so far."""
    with open(os.path.join(app.home, "webdriver.log"), errors="replace") as f:
        return f.read()


def edit_menus_shown(app, label):
    """The editing menus the program has shown over window `label` so far, oldest first, each as
    its items' labels (test builds write every one on standard error: no other program can read
    a GTK menu's labels)."""
    start = f"mirvane-edit-menu {label} "
    return [line[len(start):].split("|") for line in program_log(app).splitlines() if line.startswith(start)]


def write_settings(app, doc):
    write_json(app, "config.json", doc)


class RefusingFolder:
    """A folder whose writes can be refused, as a disk remounted read-only or a full one refuses
    them: a tmpfs mounted on it, remounted read-only and back, where this process may mount (as
    root, whom no permission refuses), else the folder's own write permission taken away and given
    back. Made before anything is written into it; `close` (after the program is gone) unmounts."""

    def __init__(self, folder):
        os.makedirs(folder, exist_ok=True)
        self.folder = folder
        self.mounted = False
        if os.geteuid() == 0:
            r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m,mode=0755", "tmpfs", folder],
                               capture_output=True, text=True, timeout=20)
            if r.returncode:
                raise unittest.SkipTest(f"root, and a tmpfs cannot be mounted here: {r.stderr.strip()}")
            self.mounted = True

    FILLER = ".filler"  # what `fill` writes into the folder

    def refuse(self):
        if self.mounted:
            subprocess.run(["mount", "-o", "remount,ro", self.folder], check=True, timeout=20)
        else:
            os.chmod(self.folder, 0o555)

    def fill(self):
        """Fills the tmpfs to its last byte (a file named FILLER), as a full disk is: a new file
        can still be made, but nothing can be written into it. Only the tmpfs can be filled."""
        if not self.mounted:
            raise unittest.SkipTest("a full disk is a tmpfs filled up, which only root may mount")
        with open(os.path.join(self.folder, self.FILLER), "ab", buffering=0) as f:
            for chunk in (1 << 20, 4096, 1):
                try:
                    while True:
                        f.write(b"\0" * chunk)
                except OSError as e:
                    if e.errno != errno.ENOSPC:
                        raise

    def allow(self):
        """Writable again: remounted read-write, or permission given back, and the filler gone."""
        if self.mounted:
            subprocess.run(["mount", "-o", "remount,rw", self.folder], check=True, timeout=20)
        else:
            os.chmod(self.folder, 0o755)
        try:
            os.remove(os.path.join(self.folder, self.FILLER))
        except FileNotFoundError:
            pass

    def close(self):
        if self.mounted:
            # The program holds its claim in the data folder for as long as it runs, and a test's
            # cleanups may come before its end: the tmpfs then goes once the program is gone.
            if subprocess.run(["umount", self.folder], capture_output=True, timeout=20).returncode:
                subprocess.run(["umount", "--lazy", self.folder], timeout=20)
            self.mounted = False
        elif os.path.isdir(self.folder):
            os.chmod(self.folder, 0o755)


MODULE = "libmirvane-app.so"  # the program's module, which it loads from beside itself
WEB_PROCESS = os.path.join("web-process", "libmirvane-web-process.so")  # its web processes' piece


def program_copy(folder, binary=None, resources=True):
    """The program, its module and its web processes' piece in `folder` (linked, or copied across
    file systems), with its resources/ too unless told not: the program looks for all of them
    beside itself, so the copy runs as the build's program does, wherever `folder` is (where
    another user can reach it, say). Answers the copy's program path."""
    binary = os.path.abspath(binary or default_binary())
    os.makedirs(os.path.join(folder, os.path.dirname(WEB_PROCESS)), exist_ok=True)
    for name in (os.path.basename(binary), MODULE, WEB_PROCESS):
        source = os.path.join(os.path.dirname(binary), name)
        target = os.path.join(folder, name)
        try:
            os.link(source, target)
        except OSError:
            shutil.copy2(source, target)
    if resources:
        shutil.copytree(os.path.join(os.path.dirname(binary), "resources"), os.path.join(folder, "resources"))
    return os.path.join(folder, os.path.basename(binary))


def probe_install(pages, binary=None):
    """A folder beside the program holding the program, its module and its web processes' piece
    (program_copy), whose resources/ hold other pages in place of the installed ones: `pages`
    maps a page's folder name (e.g. "cajon") to a folder to copy there, or to a file that becomes
    its index.html. The program looks for its pages beside itself, so the copy shows these.
    Answers (folder, program path); the caller removes the folder."""
    binary = os.path.abspath(binary or default_binary())
    folder = tempfile.mkdtemp(prefix="probe-install-", dir=os.path.dirname(binary))
    program = program_copy(folder, binary, resources=False)
    for page, source in pages.items():
        target = os.path.join(folder, "resources", page)
        if os.path.isdir(source):
            shutil.copytree(source, target)
        else:
            os.makedirs(target)
            shutil.copy(source, os.path.join(target, "index.html"))
    return folder, program


def write_png(path, width, height, rgb):
    """A plain RGB picture of one colour."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" +
                chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


# ---- the X side ----------------------------------------------------------------------------------

def window_id(value):
    """An X window id in the one spelling the harness answers ("0x1a00003", as xprop writes it),
    from hex text, decimal text (what xdotool prints) or a number."""
    return hex(value if isinstance(value, int) else int(value, 0))


def xprop(window, prop):
    return subprocess.run(["xprop", "-id", window, prop], capture_output=True, text=True,
                          timeout=10).stdout


def root_windows(prop):
    """The window ids a property of the root window lists, in its order."""
    out = subprocess.run(["xprop", "-root", prop], capture_output=True, text=True,
                         timeout=10).stdout
    ids = out.split("#", 1)[1].split(",") if "#" in out else []
    return [window_id(w.strip()) for w in ids if w.strip()]


def client_list():
    """The windows the window manager manages (the mapped ones)."""
    return root_windows("_NET_CLIENT_LIST")


def stacking():
    """The managed windows, bottom to top."""
    return root_windows("_NET_CLIENT_LIST_STACKING")


def window_with_role(role):
    """The managed window whose WM_WINDOW_ROLE is `role` (a window's label), or None."""
    return next((w for w in client_list() if f'"{role}"' in xprop(w, "WM_WINDOW_ROLE")), None)


def wait_mapped(label, since, known=(), timeout=DEFAULT_TIMEOUT):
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


def transient_for(window):
    """The window `window` is transient for (a dialog's owner), or None."""
    out = xprop(window, "WM_TRANSIENT_FOR")
    return window_id(out.split("#", 1)[1].strip()) if "window id #" in out else None


def overlap(a, b):
    """Whether two (x, y, width, height) rectangles share any pixel."""
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def popup_windows():
    """The ids of the viewable override-redirect windows of the program: a drop-down list's popup."""
    out = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True,
                         timeout=10).stdout
    ids = [line.split()[0] for line in out.splitlines() if '("mirvane" "Mirvane")' in line]
    return {wid for wid in ids
            if xwininfo(wid).get("Map State") == "IsViewable"
            and xwininfo(wid).get("Override Redirect State") == "yes"}


def clipboard(target):
    """What the clipboard's owner offers as `target` (text), or None when nothing is offered so."""
    out = subprocess.run(["xclip", "-selection", "clipboard", "-t", target, "-o"], capture_output=True,
                         timeout=10)
    return out.stdout.decode() if out.returncode == 0 else None


@contextlib.contextmanager
def clipboard_offer(target, data):
    """Another program's copy: an owner of the test's own offers `data` as `target` on the
    clipboard until the block ends (answers once the offer can be read)."""
    owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i"],
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        owner.stdin.write(data.encode())
        owner.stdin.close()
        poll(lambda: clipboard(target) == data, what=f"the clipboard offering {target}")
        yield
    finally:
        owner.terminate()
        owner.wait(10)


def dialog_of(parent, timeout=DEFAULT_TIMEOUT):
    """The X id of a managed dialog of the program whose window `parent` is, once it is on screen:
    the program's dialog-typed window. (A box the shell asks before a save replaces a file belongs
    to the chooser, not to the chooser's window, so it is not told by its owner.)"""
    parent = window_id(parent)
    pid = xprop(parent, "_NET_WM_PID")
    return poll(lambda: next((w for w in stacking() if w != parent and xprop(w, "_NET_WM_PID") == pid
                              and "_NET_WM_WINDOW_TYPE_DIALOG" in xprop(w, "_NET_WM_WINDOW_TYPE")), None),
                timeout, what=f"a dialog of {parent}")


def message_box(app, owner, timeout=None):
    """The X id of the shell's message box that the window labelled `owner` asked for."""
    return dialog_of(app.x_window(owner), timeout or app.timeout)


def close_message_box(window):
    """Presses the message box's default button (OK) with Return, once it has the focus, again
    every few seconds while it stays open and active; answers once it is gone."""
    pressed_at = [None]

    def attempt():
        if window not in client_list():
            return True
        if active_window() != window:
            xdotool("windowactivate", "--sync", window, check=False)
        elif pressed_at[0] is None or time.monotonic() - pressed_at[0] >= 3.0:
            xdotool("key", "--clearmodifiers", "Return")
            pressed_at[0] = time.monotonic()
        return False

    poll(attempt, interval=0.2, what="the message box closed")


def active_window():
    """The window the window manager has made active, or None."""
    ids = root_windows("_NET_ACTIVE_WINDOW")
    return ids[0] if ids and int(ids[0], 16) else None


def xwininfo(window):
    """xwininfo's fields by name; `window` "-root" for the root window."""
    args = ["-root"] if window == "-root" else ["-id", window]
    out = subprocess.run(["xwininfo", *args], capture_output=True, text=True, timeout=10).stdout
    info = {}
    for line in out.splitlines():
        if ":" in line:
            k, v = line.split(":", 1)
            info[k.strip()] = v.strip()
    return info


def window_rect(window):
    """(x, y, width, height) of a window on the screen."""
    info = xwininfo(window)
    return tuple(int(info[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                        "Width", "Height"))


# ---- the screen's pixels -------------------------------------------------------------------------

class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to its functions; only read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("create_image", ctypes.c_void_p),
                ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]


class _Screen:
    """The root window's pixels read straight from the X server, a rectangle in some
    milliseconds: a capture program (ImageMagick's import) took up to a second on a loaded
    machine, longer than a running timer shows one value."""
    ZPixmap, AllPlanes = 2, ctypes.c_ulong(-1).value
    x11 = None

    @classmethod
    def grab(cls, x, y, w, h):
        if cls.x11 is None:
            x11 = ctypes.CDLL("libX11.so.6")
            x11.XOpenDisplay.restype = ctypes.c_void_p
            x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
            x11.XDefaultRootWindow.restype = ctypes.c_ulong
            x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
            x11.XGetImage.restype = ctypes.POINTER(_XImage)
            x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
            # A request the server refuses (a rectangle off the screen) answers no image rather
            # than ending this process, as Xlib's own handler would.
            cls.on_error = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
            x11.XSetErrorHandler(cls.on_error)
            cls.display = x11.XOpenDisplay(None)
            if not cls.display:
                raise AssertionError("cannot open the display to read its pixels")
            cls.root = x11.XDefaultRootWindow(cls.display)
            cls.x11 = x11
        image = cls.x11.XGetImage(cls.display, cls.root, x, y, w, h, cls.AllPlanes, cls.ZPixmap)
        if not image:
            raise AssertionError(f"no pixels read at {(x, y, w, h)}")
        try:
            im = image.contents
            if im.bits_per_pixel != 32 or (im.red_mask, im.green_mask, im.blue_mask) != (0xFF0000, 0xFF00, 0xFF):
                raise AssertionError(f"pixels of {im.bits_per_pixel} bits, masks {im.red_mask:x} "
                                     f"{im.green_mask:x} {im.blue_mask:x}: not the 24-bit screen this reads")
            raw = ctypes.string_at(im.data, im.bytes_per_line * h)
            stride, msb_first = im.bytes_per_line, im.byte_order == 1
        finally:
            image.contents.destroy_image(image)
        # Each pixel a 32-bit word with red in bits 16-23, its bytes in the image's byte order.
        r, g, b = (1, 2, 3) if msb_first else (2, 1, 0)
        rgb = bytearray(w * h * 3)
        for row in range(h):
            line = raw[row * stride:row * stride + w * 4]
            out = memoryview(rgb)[row * w * 3:(row + 1) * w * 3]
            out[0::3], out[1::3], out[2::3] = line[r::4], line[g::4], line[b::4]
        return bytes(rgb)


class Picture:
    """Screen pixels of one rectangle (x, y, width, height), RGB."""

    def __init__(self, rect):
        self.rect = rect
        self.data = _Screen.grab(*rect)

    def save(self, path):
        """As a PPM file, to look at when a comparison fails."""
        with open(path, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (self.rect[2], self.rect[3]) + self.data)
        return path

    def pixel(self, x, y):
        """At screen coordinates."""
        i = ((y - self.rect[1]) * self.rect[2] + (x - self.rect[0])) * 3
        return tuple(self.data[i:i + 3])

    def differences(self, other, masks=(), tolerance=2):
        """(count, largest) of pixels that differ by more than `tolerance` in a channel,
        outside the screen rectangles in `masks`."""
        x0, y0, w, h = self.rect
        count, largest = 0, 0
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                if any(mx <= x < mx + mw and my <= y < my + mh for mx, my, mw, mh in masks):
                    continue
                a, b = self.pixel(x, y), other.pixel(x, y)
                d = max(abs(p - q) for p, q in zip(a, b))
                if d > tolerance:
                    count += 1
                largest = max(largest, d)
        return count, largest


# ---- real input -----------------------------------------------------------------------------------
#
# Every press of a pointer button goes one way (`Pointer`, this process's own XTest connection),
# which makes it a click of its own unless a double click is asked for. GTK counts a press as the
# second of a double click when it comes less than the double-click time after a press of the
# same button on the same window no further than the double-click distance away (window
# coordinates, on each axis), and the web engine keeps a count of its own per view, so a press in
# another window between the two does not part them either. A focusing click 0.3 s after the one
# before at that point opened a folder tab's rename field, and faster machines make such pairs
# likelier. So before each press the path waits out the double-click time since every recent
# press near that point (twice the time after a double click, which a third press would make a
# triple), with the time and distance the program's GTK reads, and notes the press in a record
# that every process of the desktop session shares: a test, the helper processes it starts, the
# suites and scenes that run after it.

DOUBLE_CLICK_MARGIN_S = 0.05  # the server's millisecond stamps against this process's clock


@dataclasses.dataclass(frozen=True)
class DoubleClick:
    """What makes two presses one double click to the program's GTK: less than `time` seconds
    apart and no more than `distance` pixels on either axis."""
    time: float
    distance: int


@dataclasses.dataclass(frozen=True)
class Press:
    """A press of a pointer button as the shared record keeps it: when (time.monotonic(), read
    once the X server had the press), which button, where on the screen, and which top-level
    window (the root's child under the pointer) at which point of it. None is not known (an
    xdotool chain presses where it likes) and matches everything. `first` is the time of the first
    press when this press ended a double click."""
    time: float
    button: int | None = None
    screen: tuple | None = None
    window: str | None = None
    inside: tuple | None = None
    first: float | None = None


def press_wait(recent, press, rule, now):
    """The seconds to wait from `now` before `press` (its time aside) so that the program counts
    it as a click of its own after the `recent` presses, under `rule` (a DoubleClick)."""
    def near(a, b):
        return (a is None or b is None or
                (abs(a[0] - b[0]) <= rule.distance and abs(a[1] - b[1]) <= rule.distance))

    wait = 0.0
    for last in recent:
        if rule.time <= 0 or last.time > now:  # no double clicks at all; a note from before a reboot
            continue
        if None not in (last.button, press.button) and last.button != press.button:
            continue
        same_window = None in (last.window, press.window) or last.window == press.window
        if not (near(last.screen, press.screen) or (same_window and near(last.inside, press.inside))):
            continue
        until = last.time + rule.time
        if last.first is not None:
            until = max(until, last.first + 2 * rule.time)
        wait = max(wait, until + DOUBLE_CLICK_MARGIN_S - now)
    return wait


# Asks GtkSettings, as the program's GTK builds it (the desktop's XSETTINGS over the settings.ini
# files over GTK's defaults), for the double-click time and distance. It runs in a process of its
# own, with the program's environment, so that no GTK is loaded here.
_ASK_GTK = r"""
import ctypes, sys
gtk = ctypes.CDLL("libgtk-3.so.0")
gobject = ctypes.CDLL("libgobject-2.0.so.0")
gtk.gtk_init_check.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
gtk.gtk_settings_get_default.restype = ctypes.c_void_p
gobject.g_value_init.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
gobject.g_object_get_property.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
gobject.g_value_get_int.argtypes = [ctypes.c_void_p]
if not gtk.gtk_init_check(None, None):
    sys.exit("GTK cannot open the display")
settings = gtk.gtk_settings_get_default()
for name in (b"gtk-double-click-time", b"gtk-double-click-distance"):
    value = (ctypes.c_uint64 * 3)()  # a zeroed GValue
    gobject.g_value_init(value, 6 << 2)  # G_TYPE_INT
    gobject.g_object_get_property(settings, name, value)
    print(gobject.g_value_get_int(value))
"""
_double_clicks = {}
_program_env = None  # the environment of the program this process started last


def double_click_settings(env=None):
    """The double-click time and distance (a DoubleClick) as GTK reads them in a process with
    `env`: by default the environment this process gave the program it started last, else its
    own. Asked once per environment; raises when GTK cannot answer."""
    env = dict(env if env is not None else (_program_env or os.environ))
    key = tuple(sorted(env.items()))
    if key not in _double_clicks:
        r = subprocess.run([sys.executable, "-c", _ASK_GTK], env=env, capture_output=True,
                           text=True, timeout=60)
        if r.returncode:
            raise RuntimeError(f"GTK's double-click settings: exit {r.returncode}: {r.stderr.strip()}")
        ms, px = map(int, r.stdout.split())
        _double_clicks[key] = DoubleClick(ms / 1000, px)
    return _double_clicks[key]


def press_record_path():
    """Where the presses on this display are noted: the session's runtime folder, which
    tests/harness/session.sh makes for each session."""
    display = os.environ.get("DISPLAY", "")
    host, _, number = display.rpartition(":")
    name = f"mirvane-presses-{host}:{number.split('.')[0]}"
    folder = os.environ.get("XDG_RUNTIME_DIR")
    if not folder:
        folder, name = tempfile.gettempdir(), f"{name}-{os.getuid()}"
    return os.path.join(folder, name.replace("/", "_"))


class PressRecord:
    """The presses of the last seconds on the display, held locked from the look before a press to
    the note after it (`with PressRecord(path) as r:` r.presses, r.add(press))."""
    KEEP_S = 10.0

    def __init__(self, path):
        self.path = path

    def __enter__(self):
        self._fd = os.open(self.path, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW, 0o600)
        fcntl.flock(self._fd, fcntl.LOCK_EX)
        data = b""
        while chunk := os.read(self._fd, 65536):
            data += chunk
        try:
            self.presses = [Press(**{k: tuple(v) if isinstance(v, list) else v for k, v in p.items()})
                            for p in json.loads(data)] if data else []
        except (ValueError, TypeError, AttributeError):
            # A note torn by a process that died writing it: a press anywhere, just now.
            self.presses = [Press(time.monotonic())]
        self._changed = False
        return self

    def add(self, press):
        self.presses = [p for p in self.presses if press.time - p.time < self.KEEP_S] + [press]
        self._changed = True

    def __exit__(self, *exc):
        try:
            if self._changed:
                os.lseek(self._fd, 0, os.SEEK_SET)
                os.ftruncate(self._fd, 0)
                os.write(self._fd, json.dumps([dataclasses.asdict(p) for p in self.presses]).encode())
        finally:
            os.close(self._fd)


class Pointer:
    """The pointer, driven through XTest on a connection of this process's own (opened at its first
    use), and the one way every press goes (see above). Presses answer the time.monotonic() reading
    taken just before the press went to the server, for benchmarks that time what follows."""

    def __init__(self, record_path=None):
        self.record_path = record_path or press_record_path()
        x, t = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXtst.so.6")
        dpy, win, i, u = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
        pi, pw = ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)
        x.XOpenDisplay.restype, x.XOpenDisplay.argtypes = dpy, [ctypes.c_char_p]
        x.XDefaultRootWindow.restype, x.XDefaultRootWindow.argtypes = win, [dpy]
        x.XSync.argtypes = [dpy, i]
        x.XQueryPointer.argtypes = [dpy, win, pw, pw, pi, pi, pi, pi, ctypes.POINTER(u)]
        x.XTranslateCoordinates.argtypes = [dpy, win, win, i, i, pi, pi, pw]
        t.XTestQueryExtension.argtypes = [dpy, pi, pi, pi, pi]
        t.XTestFakeMotionEvent.argtypes = [dpy, i, i, i, win]
        t.XTestFakeButtonEvent.argtypes = [dpy, u, i, win]
        # Xlib's own handler ends the process on an error, such as a window gone between two
        # requests; such a failure is noted instead, and the answer taken as not known.
        self._failed = False

        def on_error(_display, _event):
            self._failed = True
            return 0
        self._on_error = ctypes.CFUNCTYPE(i, dpy, ctypes.c_void_p)(on_error)
        x.XSetErrorHandler(self._on_error)
        self._x, self._t = x, t
        self._dpy = x.XOpenDisplay(None)
        if not self._dpy:
            raise RuntimeError(f"cannot open the display {os.environ.get('DISPLAY')!r}")
        n = [ctypes.c_int() for _ in range(4)]
        if not t.XTestQueryExtension(self._dpy, *map(ctypes.byref, n)):
            raise RuntimeError("the X server has no XTest extension")
        self._root = x.XDefaultRootWindow(self._dpy)

    def move(self, x, y):
        self._t.XTestFakeMotionEvent(self._dpy, -1, int(x), int(y), 0)
        self._x.XSync(self._dpy, 0)

    def _where(self):
        """The pointer's place: (screen point, the top-level window under it, the point in it)."""
        root, child = ctypes.c_ulong(), ctypes.c_ulong()
        rx, ry, wx, wy = (ctypes.c_int() for _ in range(4))
        mask = ctypes.c_uint()
        self._x.XQueryPointer(self._dpy, self._root, ctypes.byref(root), ctypes.byref(child),
                              ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(wx), ctypes.byref(wy),
                              ctypes.byref(mask))
        screen = (rx.value, ry.value)
        if not child.value:
            return screen, window_id(self._root), screen
        self._failed = False
        cx, cy, sub = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        ok = self._x.XTranslateCoordinates(self._dpy, self._root, child.value, rx.value, ry.value,
                                           ctypes.byref(cx), ctypes.byref(cy), ctypes.byref(sub))
        if not ok or self._failed:
            return screen, None, None
        return screen, window_id(child.value), (cx.value, cy.value)

    def _button(self, button, down):
        self._t.XTestFakeButtonEvent(self._dpy, int(button), 1 if down else 0, 0)

    def press(self, x, y, button=1, clicks=0, env=None):
        """Moves to (x, y) and presses `button` there as a click of its own; with `clicks` (1 or
        2) it lets go after each press, so that 2 is a double click, which is noted as one."""
        rule = double_click_settings(env)
        self.move(x, y)
        screen, window, inside = self._where()
        press = Press(0.0, int(button), screen, window, inside)
        with PressRecord(self.record_path) as record:
            time.sleep(press_wait(record.presses, press, rule, time.monotonic()))
            start = time.monotonic()
            for n in range(max(clicks, 1)):
                if n:
                    self._x.XSync(self._dpy, 0)
                self._button(button, True)
                if clicks:
                    self._button(button, False)
            self._x.XSync(self._dpy, 0)
            record.add(dataclasses.replace(press, time=time.monotonic(),
                                           first=start if clicks > 1 else None))
        return start

    def release(self, button=1):
        self._button(button, False)
        self._x.XSync(self._dpy, 0)

    def chain(self, run, several, env=None):
        """Runs `run`, which presses buttons by other means (an xdotool chain), as presses anywhere
        of any button: after the double-click time since every recent press, and noted as one
        at its end (as the end of a double click when `several`)."""
        rule = double_click_settings(env)
        with PressRecord(self.record_path) as record:
            time.sleep(press_wait(record.presses, Press(0.0), rule, time.monotonic()))
            start = time.monotonic()
            try:
                return run()
            finally:
                record.add(Press(time.monotonic(), first=start if several else None))


_pointer = None


def pointer():
    """This process's Pointer."""
    global _pointer
    if _pointer is None:
        _pointer = Pointer()
    return _pointer


def move_pointer(x, y):
    """Moves the pointer to the screen point (x, y); nothing is pressed."""
    pointer().move(x, y)


def click_at(x, y, button=1, env=None):
    """A real click at the screen point (x, y) that the program counts as a click of its own, made
    after the double-click time since any press near there (`env`: see double_click_settings).
    Answers the time.monotonic() reading from just before the press."""
    return pointer().press(x, y, button, clicks=1, env=env)


def double_click_at(x, y, button=1, env=None):
    """A real double click at (x, y), on purpose: its first press a click of its own."""
    return pointer().press(x, y, button, clicks=2, env=env)


def press_at(x, y, button=1, env=None):
    """Moves to (x, y) and holds `button` down there, as a press of its own (a drag's start);
    release_button lets go wherever the pointer is then."""
    return pointer().press(x, y, button, env=env)


def release_button(button=1):
    pointer().release(button)


def xdotool(*args, check=True, timeout=20):
    """Runs xdotool with `args` (numbers too); answers what it printed, stripped. A command that
    fails raises; a query that may find nothing (search, getactivewindow) passes check=False
    and reads an empty answer. A chain that presses a button waits as a press anywhere would
    (see Pointer.chain); the pointer helpers below know where they press and wait less."""
    words = [str(a) for a in args]

    def run():
        r = subprocess.run(["xdotool", *words], capture_output=True, text=True, timeout=timeout)
        if check and r.returncode:
            raise RuntimeError(f"xdotool {' '.join(words)}: exit {r.returncode}: {r.stderr.strip()}")
        return r.stdout.strip()

    commands = words[:words.index("type")] if "type" in words else words  # type takes the rest
    presses = sum(w in ("click", "mousedown") for w in commands)
    if presses:
        return pointer().chain(run, several=presses > 1 or "--repeat" in commands)
    return run()


# The screen point a look at the page finds, as [x, y, whether it can be clicked] in the page.
# The middle of the index-th element that matches `sel` and holds `text`, and whether that element
# is what lies under its middle:
_MIDDLE = """
const [sel, text, index] = arguments;
const el = [...document.querySelectorAll(sel)].filter((e) => e.textContent.includes(text))[index];
if (!el) return null;
const r = el.getBoundingClientRect(), x = r.x + r.width / 2, y = r.y + r.height / 2;
return [Math.round(x), Math.round(y), el.contains(document.elementFromPoint(x, y))];
"""

# A bare spot of the element that matches `sel`: a point where the element itself lies on top,
# no child of it, looked for from its far end along its middle, then near its top and bottom.
_BARE = """
const [sel] = arguments;
const el = document.querySelector(sel);
if (!el) return null;
const r = el.getBoundingClientRect();
for (const y of [Math.floor(r.y + r.height / 2), Math.ceil(r.y) + 2, Math.floor(r.bottom) - 3])
  for (let x = Math.floor(r.right) - 3; x >= r.x + 2; x -= 3)
    if (document.elementFromPoint(x, y) === el) return [x, y, true];
return [0, 0, false];
"""


def _look(app, label, in_page, script, *args):
    r = (app.run_in_page if in_page else app.run)(label, script, *args)
    if not r:
        return None
    x, y, _, _ = window_rect(app.x_window(label))
    return x + r[0], y + r[1], r[2]


def _middle(app, label, selector, text, index, in_page):
    return _look(app, label, in_page, _MIDDLE, selector, text, index)


def _settled(app, label, look, what):
    last = [None]

    def settled():
        found = look()
        now = found[:2] if found and found[2] else None
        before, last[0] = last[0], now
        return now if now and now == before else None
    return poll(settled, interval=0.1, what=f"{what} settled in {label!r}")


def screen_point(app, label, selector, text="", index=0, in_page=False):
    """The screen point at the middle of the `index`-th element of the window's page (or of the
    page in its frame, which fills the window) that matches `selector` and holds `text`."""
    found = _middle(app, label, selector, text, index, in_page)
    if found is None:
        raise AssertionError(f"no {selector} holding {text!r} in {label!r}")
    return found[:2]


def settled_point(app, label, selector, text="", index=0, in_page=False):
    """screen_point, once the element lies under its own middle and neither it nor its window
    has moved since the last look: a click that misses lands elsewhere, and a right click on the
    desktop opens the window manager's menu, which then takes every click."""
    return _settled(app, label, lambda: _middle(app, label, selector, text, index, in_page),
                    f"{selector} {text!r}")


def real_click(app, label, selector, text="", button=1, in_page=False, index=0):
    """A real click on the middle of an element (as settled_point finds it), a click of its own
    (see click_at, which answers)."""
    x, y = settled_point(app, label, selector, text, index, in_page)
    return click_at(x, y, button, env=app._env)


def real_double_click(app, label, selector, text="", button=1, in_page=False, index=0):
    """A real double click on the middle of an element, on purpose (see double_click_at)."""
    x, y = settled_point(app, label, selector, text, index, in_page)
    return double_click_at(x, y, button, env=app._env)


def click_to_focus(app, label, selector="body", in_page=False):
    """Gives the window and its page (or the page in its frame) the keyboard focus as a user
    does, with a real click, but on a bare spot of `selector` where no child of it lies, so that
    the click means nothing to the page, not even as half of a double click; answers once the
    window manager has made the window active and the page has the focus (keys sent sooner land
    elsewhere)."""
    x, y = _settled(app, label, lambda: _look(app, label, in_page, _BARE, selector),
                    f"a bare spot of {selector}")
    wid = app.x_window(label)
    click_at(x, y, env=app._env)
    poll(lambda: active_window() == wid and
         (app.run_in_page if in_page else app.run)(label, "return document.hasFocus()"),
         what=f"the keyboard focus in {label!r}")


def wait_caret(app, label, selector, in_page=False):
    """Answers once the focused element of the window's page (or of the page in its frame) matches
    `selector`: after a real click into a field, before typing into it. The engine hands a view
    its pointer events and its keys in two queues of their own, each event once the page took the
    one before, so on a loaded machine a key typed right after a click can reach the page before
    the click, and land where the caret was (and a click right after typing can overtake the last
    keys: wait for what was typed before clicking elsewhere)."""
    script = "const a = document.activeElement; return !!a && a.matches(arguments[0])"
    poll(lambda: (app.run_in_page if in_page else app.run)(label, script, selector),
         what=f"the caret in {selector} of {label!r}")


def drag_range(app, label, selector, to, step_s=0.06):
    """A real drag of the thumb of the range input `selector` in the window's page from its value
    to the fraction `to` of its range, in twelve moves `step_s` seconds apart, then let go. It
    starts once the range and its window have stopped moving (a dock that has just started still
    fits its bar), so that the press lands on the thumb."""
    settled_point(app, label, selector)
    x, y, _, _ = window_rect(app.x_window(label))
    left, top, width, height, low, high, value = app.run(label, """
        const el = document.querySelector(arguments[0]), r = el.getBoundingClientRect();
        return [r.x, r.y, r.width, r.height, +el.min, +el.max, +el.value]""", selector)
    thumb = 12  # the stylesheet's thumb width; the range runs between its half-widths
    at = lambda f: x + round(left + thumb / 2 + (width - thumb) * f)
    sx, sy, ex = at((value - low) / (high - low)), y + round(top + height / 2), at(to)
    press_at(sx, sy, env=app._env)
    for i in range(1, 13):
        time.sleep(step_s)
        move_pointer(sx + (ex - sx) * i // 12, sy)
    release_button()


def menu_shown(app):
    """Whether the dock's context menu is shown and drawn."""
    return (app.invoke("main", "plugin:window|is_visible", {"label": "contextmenu"}).get("ok") and
            app.run("contextmenu", "return !!document.querySelector('.ctx-menu-window')"))


def open_dock_menu(app, selector):
    """The dock's context menu for the dock's element `selector`, opened with a real right
    click; answers once the menu is shown and drawn."""
    real_click(app, "main", selector, button=3)
    poll(lambda: menu_shown(app), what="the dock's context menu shown")


def pick_menu_item(app, icon):
    """A real click on the item of the context menu whose text holds `icon`."""
    real_click(app, "contextmenu", ".menu-item", icon)


class ProgramTestCase(unittest.TestCase):
    """A test class that shares one run of the real program, started with `main` up and stopped
    after the class's last test. A subclass may name another program file (`binary`), add to the
    program's environment (`env`) and write what the program finds at its start (`prepare`);
    one that needs more set-up extends setUpClass and calls super().setUpClass() (after what the
    start needs, before what needs the program)."""
    binary = None
    env = None
    SETTINGS = None  # the settings file the program starts from (config.json); None: none

    @classmethod
    def prepare(cls, app):
        """Writes the files the program starts from into `app`'s folders: the class's SETTINGS, or
        nothing (a first run)."""
        if cls.SETTINGS is not None:
            write_settings(app, cls.SETTINGS)

    @classmethod
    def setUpClass(cls):
        cls.app = Mirvane(binary=cls.binary, env=cls.env)
        cls.prepare(cls.app)
        cls.app.start()
        cls.app.wait_for_window("main")

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()


class OwnSoundServerTestCase(ProgramTestCase):
    """A ProgramTestCase whose program plays to a sound server of the class's own (`cls.server`,
    a SoundServer), so what it hears or sets is not the session's. The server starts before the
    program unless START_SERVER_FIRST is off (the test starts it later), and goes with the class."""
    START_SERVER_FIRST = True

    @classmethod
    def setUpClass(cls):
        cls.server = SoundServer()
        if cls.START_SERVER_FIRST:
            cls.server.start()
        cls.env = {**(cls.env or {}), "PULSE_SERVER": cls.server.address}
        try:
            super().setUpClass()
        except BaseException:
            cls.server.close()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            super().tearDownClass()
        finally:
            cls.server.close()
