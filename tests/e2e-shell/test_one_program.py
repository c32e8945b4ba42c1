"""One program per application-data folder, in the real program: a second start while one runs
shows the running dock and ends at once with success, having loaded, mapped and written nothing,
whether either start had the session's runtime folder or none; a start over another folder, or
after the holder was killed, runs a program of its own; a start while the running program ends
waits for it to go, then runs a program of its own. A user made as Debian makes one, with
umask 002 and no runtime folder, runs and hands over as any user does; a data folder another
user's group may write in is refused."""

import hashlib
import os
import pwd
import signal
import shutil
import subprocess
import tempfile
import time
import unittest

from mirvane_e2e import (
    ProgramTestCase, client_list, default_binary, end_process, poll, program_copy, read_json,
    real_click, web_processes_up, write_json, write_settings, xdotool, xprop,
)

SETTINGS = {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False,
            "configured": True, "opacity": 0.85, "size": 1, "showNames": True,
            "checkUpdates": False, "position": {"x": 200, "y": 150},
            "buttons": [{"id": 1, "type": "system", "action": "notepad", "label": "Notes", "emoji": "📝"}]}
NOTES = {"version": 1, "notes": [{"id": "a1", "title": "note of A", "body": "kept", "color": "#3b82f6",
                                  "created": 1, "updated": 1}]}


def folders_env(home):
    """The environment of a program whose data, cache and config folders are under `home`."""
    return dict(os.environ, **{var: os.path.join(home, sub) for var, sub in (
        ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"), ("XDG_CONFIG_HOME", "config"))})


def tree(top):
    """Every file below `top`, by path, with a digest of its bytes."""
    out = {}
    for folder, _, files in os.walk(top):
        for name in files:
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as f:
                    out[os.path.relpath(path, top)] = hashlib.sha256(f.read()).hexdigest()
            except OSError:
                pass
    return out


def windows_of(pid, role="main"):
    return [w for w in client_list() if xprop(w, "_NET_WM_PID").strip().endswith(f"= {pid}")
            and f'"{role}"' in xprop(w, "WM_WINDOW_ROLE")]


def windows_with_role(role):
    return [w for w in client_list() if f'"{role}"' in xprop(w, "WM_WINDOW_ROLE")]


class SecondStart(ProgramTestCase):
    @classmethod
    def prepare(cls, app):
        write_settings(app, SETTINGS)
        write_json(app, "notes.json", NOTES)

    def test_a_second_start_shows_the_running_dock_and_writes_nothing(self):
        app = self.app
        picture = os.path.join(app.home, "cache", "com.mirvane.app", "startup", "main.png")
        poll(lambda: os.path.exists(picture), what="the dock settled")
        real_click(app, "main", ".dock-btn")
        app.wait_for_window("notepad")
        poll(lambda: "note of A" in (app.run_in_page("notepad", "return document.body.textContent") or ""),
             what="A's note shown")
        # Put away, so that the second start has something to show.
        self.assertEqual(app.invoke("main", "plugin:window|hide", {"label": "main"}), {"ok": None})
        poll(lambda: not windows_with_role("main"), what="the dock hidden")
        # The dock's picture aside: the running program takes it anew a second after the dock's
        # last change (the clicked button under the resting pointer, the dock hidden and shown
        # again), which a loaded machine can bring to the moment the second start runs. Only the
        # module takes pictures, and the second start never loads it (no trace below). The
        # watchdog's log aside too: the running program's watchdog writes it as it finds its dock
        # hidden and then shown again, whenever a loaded machine lets it check.
        def files():
            out = {top: tree(os.path.join(app.home, top)) for top in ("data", "cache", "config")}
            out["cache"].pop(os.path.relpath(picture, os.path.join(app.home, "cache")))
            out["data"] = {k: v for k, v in out["data"].items() if os.path.basename(k) != "topmost-watchdog.log"}
            return out
        before = files()

        second = subprocess.run([app.binary], env=dict(folders_env(app.home), MIRVANE_TRACE_STARTUP="1"),
                                capture_output=True, text=True, timeout=30)
        # At once: the running program writes again later (its debounced saves), the second start
        # never after it ended.
        after = files()
        self.assertEqual(after, before, "the second start wrote something")
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertIn("Mirvane already runs", second.stderr)
        # Neither a window of its own shown, nor the module loaded (test builds trace both).
        self.assertNotIn("mirvane-trace", second.stderr)

        poll(lambda: len(windows_with_role("main")) == 1, what="the running dock shown again")
        self.assertEqual(windows_with_role("main"), windows_of(app.program_pids()[0]))
        self.assertEqual(len(windows_with_role("notepad")), 1)
        self.assertEqual(read_json(app, "notes.json"), NOTES)


def hands_over(test, env, binary=None, **user):
    """Starts the program (`binary`, else the build's) with `env` (as `user`: subprocess's user,
    group, umask) and checks that it ends with success, having asked the running program for its
    dock; one that maps a dock of its own instead runs beside it, and is ended."""
    with tempfile.TemporaryFile() as log:
        second = subprocess.Popen([binary or default_binary()], env=env, stdout=subprocess.DEVNULL,
                                  stderr=log, **user)
        try:
            poll(lambda: second.poll() is not None or windows_of(second.pid), timeout=30,
                 what="the second start ended or shown")
        finally:
            ran = second.poll() is None
            if ran:
                end_process(second)
        log.seek(0)
        err = log.read().decode(errors="replace")
    runtime = env.get("XDG_RUNTIME_DIR", "no runtime folder")
    test.assertFalse(ran, f"a start with {runtime} ran beside the running program: {err}")
    test.assertEqual(second.returncode, 0, err)
    test.assertIn("Mirvane already runs", err)


class StartsWithOrWithoutARuntimeFolder(unittest.TestCase):
    """Starts over one data folder meet whether they were started with the session's runtime
    folder or without one (from cron, su, an autostart entry run outside the session)."""

    def test_a_start_without_the_runtime_folder_hands_over_and_the_other_way_round(self):
        tmp = tempfile.mkdtemp(prefix="mirvane-e2e-runtime-")
        self.addCleanup(shutil.rmtree, tmp, True)
        runtime = os.path.join(tmp, "runtime")
        os.mkdir(runtime, 0o700)
        with_folder = dict(folders_env(tmp), XDG_RUNTIME_DIR=runtime)
        without = {k: v for k, v in folders_env(tmp).items() if k != "XDG_RUNTIME_DIR"}
        for first_env, second_env in ((with_folder, without), (without, with_folder)):
            with self.subTest(first=("with" if "XDG_RUNTIME_DIR" in first_env else "without")):
                first = subprocess.Popen([default_binary()], env=first_env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.addCleanup(lambda p=first: p.poll() is None and end_process(p))
                poll(lambda: windows_of(first.pid), what="the first program's dock")
                hands_over(self, second_env)
                self.assertEqual(windows_with_role("main"), windows_of(first.pid), "one dock")
                end_process(first)
                self.assertEqual(first.returncode, 0)


class MadeUser:
    """A user made for a test as Debian's useradd makes one (a home, a group of its own), removed
    with its home once every process the test left it has ended; `make()` is False where none can
    be made."""

    def __init__(self, name):
        self.name = name
        self.uid = self.gid = None

    def make(self):
        if os.geteuid() != 0 or not shutil.which("useradd"):
            return False
        if subprocess.run(["useradd", "-m", "-s", "/bin/sh", self.name],
                          capture_output=True).returncode != 0:
            return False
        entry = pwd.getpwnam(self.name)
        self.uid, self.gid, self.home = entry.pw_uid, entry.pw_gid, entry.pw_dir
        return True

    def processes(self):
        out = []
        for p in os.listdir("/proc"):
            try:
                if p.isdigit() and os.stat(f"/proc/{p}").st_uid == self.uid:
                    out.append(int(p))
            except OSError:
                pass
        return out

    def remove(self):
        # Whatever the program left (a web process on its way out) ends first: userdel refuses
        # a user that still runs something.
        deadline = time.monotonic() + 20
        while self.processes() and time.monotonic() < deadline:
            time.sleep(0.1)
        for p in self.processes():
            try:
                os.kill(p, signal.SIGKILL)
            except OSError:
                pass
        poll(lambda: not self.processes(), what=f"{self.name}'s processes gone")
        subprocess.run(["userdel", "-r", self.name], capture_output=True)

    def run_as(self):
        """subprocess's arguments that start a process as this user, under umask 002."""
        return dict(user=self.uid, group=self.gid, extra_groups=[], umask=0o002)

    def env(self, **more):
        """What a start from su or cron has: the display, a home, no runtime folder, no session
        bus or sound server of the user's own."""
        env = {k: os.environ[k] for k in ("DISPLAY", "PATH", "LANG", "GDK_BACKEND", "NO_AT_BRIDGE",
                                          "WEBKIT_DISABLE_COMPOSITING_MODE") if k in os.environ}
        env.update(HOME=self.home, USER=self.name, LOGNAME=self.name,
                   DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/bus",
                   PULSE_SERVER="unix:/nonexistent/pulse")
        env.update(more)
        return env


class AsANewUser(unittest.TestCase):
    """An ordinary user as Debian makes one, under umask 002 (the umask of a group of one's own)
    and started without a runtime folder, as su, cron or a session without logind start it: the
    folders the program makes are the user's, its first start runs, a later one hands over."""

    @classmethod
    def setUpClass(cls):
        cls.users = [MadeUser(f"mvnew{os.getpid()}{n}") for n in "ab"]
        for u in cls.users:
            if not u.make():
                raise unittest.SkipTest("no user can be made here (needs root and useradd)")
            cls.addClassCleanup(u.remove)
        cls.user, cls.other = cls.users
        # A copy of the program where the users reach it: the build tree may lie in root's home.
        folder = tempfile.mkdtemp(prefix="mirvane-e2e-users-")
        cls.addClassCleanup(shutil.rmtree, folder, True)
        os.chmod(folder, 0o755)
        cls.program = program_copy(folder)
        for u in cls.users:
            subprocess.run(["xhost", f"+SI:localuser:{u.name}"], check=True, capture_output=True)
            cls.addClassCleanup(subprocess.run, ["xhost", f"-SI:localuser:{u.name}"], capture_output=True)

    def start(self, user, env):
        """The program started as `user`, its standard error kept for `said`."""
        log = tempfile.TemporaryFile()
        self.addCleanup(log.close)
        p = subprocess.Popen([self.program], env=env, stdout=subprocess.DEVNULL, stderr=log,
                             **user.run_as())
        self.addCleanup(lambda: p.poll() is None and end_process(p))
        p.log = log
        return p

    @staticmethod
    def said(proc):
        proc.log.seek(0)
        return proc.log.read().decode(errors="replace")

    def runs(self, proc):
        poll(lambda: windows_of(proc.pid) or proc.poll() is not None, what=f"the dock of process {proc.pid}")
        self.assertIsNone(proc.poll(), self.said(proc))

    def test_the_first_start_runs_and_a_later_one_hands_over(self):
        u = self.user
        first = self.start(u, u.env())
        self.runs(first)
        data = os.path.join(u.home, ".local", "share", "com.mirvane.app")
        for folder in (data, os.path.join(data, "instance")):
            self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700, folder)
        hands_over(self, u.env(), self.program, **u.run_as())
        # A runtime folder of the user's own, made by a login script's mkdir under umask 002.
        runtime = os.path.join(u.home, "runtime")
        subprocess.run(["mkdir", runtime], check=True, **u.run_as())
        self.assertEqual(os.stat(runtime).st_mode & 0o777, 0o775)
        hands_over(self, u.env(XDG_RUNTIME_DIR=runtime), self.program, **u.run_as())
        self.assertEqual(windows_with_role("main"), windows_of(first.pid), "one dock")
        end_process(first)

        # The data folder left open to the user's own group, as a program that made it under
        # that umask left it: still the user's alone, and the next start runs.
        os.chmod(data, 0o775)
        again = self.start(u, u.env())
        self.runs(again)
        end_process(again)

    def test_a_data_folder_another_users_group_may_write_in_is_refused(self):
        u, other = self.user, self.other
        data = os.path.join(u.home, "shared", "com.mirvane.app")
        os.makedirs(data)
        for folder in (os.path.dirname(data), data):
            os.chown(folder, u.uid, other.gid)
        os.chmod(data, 0o770)
        start = self.start(u, u.env(XDG_DATA_HOME=os.path.dirname(data)))
        start.wait(30)
        err = self.said(start)
        self.assertEqual(start.returncode, 101, err)
        self.assertIn(f"cannot make sure that Mirvane runs only once with the settings in {data}: "
                      f"{data} is open to other users; not starting", err)
        self.assertFalse(os.path.exists(os.path.join(data, "instance")))


class StartsOfTheirOwn(unittest.TestCase):
    """Starts that are not a second start: they each show a dock of their own."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="mirvane-e2e-one-")
        self.procs = []

    def tearDown(self):
        for p in self.procs:
            if p.poll() is None:
                end_process(p)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def start(self, home):
        p = subprocess.Popen([default_binary()], env=folders_env(os.path.join(self.tmp, home)),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def shows_its_dock(self, proc):
        poll(lambda: windows_of(proc.pid), what=f"the dock of process {proc.pid}")
        self.assertIsNone(proc.poll())

    def test_another_folder_runs_beside_and_a_killed_holder_leaves_its_folder_free(self):
        first = self.start("one")
        self.shows_its_dock(first)
        self.shows_its_dock(self.start("two"))
        first.send_signal(signal.SIGKILL)
        first.wait(10)
        self.shows_its_dock(self.start("one"))


class StartsWhileItEnds(unittest.TestCase):
    """A start made while the running program ends is not told that its dock is shown: it waits
    for the program to go, then runs with a dock of its own."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="mirvane-e2e-ending-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.env = folders_env(self.tmp)
        os.makedirs(os.path.join(self.tmp, "data", "com.mirvane.app"))
        with open(os.path.join(self.tmp, "data", "com.mirvane.app", "config.json"), "w") as f:
            f.write('{"version": 1, "theme": "dark", "language": "en"}')

    def start(self, name):
        log = os.path.join(self.tmp, name + ".log")
        with open(log, "w") as err:
            p = subprocess.Popen([default_binary()], env=self.env, stdout=subprocess.DEVNULL, stderr=err)
        self.addCleanup(lambda: p.poll() is None and end_process(p))
        p.log = log
        return p

    @staticmethod
    def output(proc):
        with open(proc.log, errors="replace") as f:
            return f.read()

    def test_a_start_while_the_last_box_is_up_runs_once_the_box_is_answered(self):
        first = self.start("first")
        poll(lambda: windows_of(first.pid), what="the first program's dock")
        killed, seen = set(), {}

        def kill_each_one():
            self.assertIsNone(first.poll(), self.output(first))
            for p in web_processes_up(first.pid, seen):
                if p not in killed:
                    killed.add(p)
                    os.kill(p, signal.SIGKILL)
            return "cannot be kept running" in self.output(first)
        poll(kill_each_one, timeout=60, interval=0.02, what="the program giving up")
        box = poll(lambda: (lambda w: w[0] if len(w) == 1 and "Mirvane" in xprop(w[0], "WM_NAME") else None)(
            [w for w in client_list() if xprop(w, "_NET_WM_PID").strip().endswith(f"= {first.pid}")]),
            what="the box alone on screen")

        second = self.start("second")
        poll(lambda: "this start waits for it to end" in self.output(second), what="the second start waiting")
        self.assertIsNone(second.poll(), self.output(second))
        self.assertNotIn("its dock is shown", self.output(second))
        self.assertFalse(windows_of(first.pid), "the lost dock was shown again")
        self.assertFalse(windows_of(second.pid), "a dock mapped before the first program went")

        xdotool("windowactivate", "--sync", box)
        xdotool("key", "Return")
        self.assertEqual(first.wait(20), 1)
        poll(lambda: windows_of(second.pid), what="the second start's dock")
        self.assertIsNone(second.poll(), self.output(second))

    def test_a_start_as_the_program_quits_runs_a_dock_of_its_own(self):
        first = self.start("first")
        poll(lambda: windows_of(first.pid), what="the first program's dock")
        first.send_signal(signal.SIGTERM)
        second = self.start("second")
        self.assertEqual(first.wait(20), 0)
        poll(lambda: windows_of(second.pid), what="the second start's dock")
        self.assertIsNone(second.poll(), self.output(second))
        self.assertNotIn("its dock is shown", self.output(second))


if __name__ == "__main__":
    unittest.main()
