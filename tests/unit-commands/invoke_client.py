"""Drives mirvane-invoke: one JSON request per line in, one reply line per request out."""
import json
import os
import subprocess
import tempfile


def invoke_path():
    path = os.environ.get("MIRVANE_INVOKE")
    if not path:
        raise RuntimeError("MIRVANE_INVOKE must name the mirvane-invoke executable")
    return path


class Sandbox:
    """A private HOME with XDG folders, so a run never touches the user's files."""

    def __init__(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="mirvane-invoke-")
        self.root = self._tmp.name
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        self.env = dict(os.environ)
        self.env["HOME"] = self.home
        self.env["XDG_DATA_HOME"] = os.path.join(self.root, "data")
        self.env["XDG_CACHE_HOME"] = os.path.join(self.root, "cache")
        self.app_data = os.path.join(self.root, "data", "com.mirvane.app")

    def close(self):
        self._tmp.cleanup()

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def run(self, requests, options=(), timeout=60):
        """Runs the requests; returns (parsed output lines, exit code, standard error)."""
        text = "".join(
            (r if isinstance(r, str) else json.dumps(r, ensure_ascii=False)) + "\n" for r in requests
        )
        p = subprocess.run(
            [invoke_path(), *options],
            input=text.encode("utf-8"),
            capture_output=True,
            env=self.env,
            timeout=timeout,
        )
        lines = [json.loads(l) for l in p.stdout.decode("utf-8").splitlines() if l.strip()]
        return lines, p.returncode, p.stderr.decode("utf-8", "replace")

    def call(self, cmd, args=None, label=None, options=()):
        """One request; returns its reply line (events dropped)."""
        req = {"cmd": cmd}
        if args is not None:
            req["args"] = args
        if label is not None:
            req["label"] = label
        lines, rc, err = self.run([req], options)
        assert rc == 0, (rc, err)
        replies = [l for l in lines if "event" not in l]
        assert len(replies) == 1, lines
        return replies[0]

    def snapshot(self):
        """Every file under the sandbox with its bytes, to show that a call changed nothing."""
        out = {}
        for base, _, files in os.walk(self.root):
            for f in files:
                p = os.path.join(base, f)
                with open(p, "rb") as fh:
                    out[os.path.relpath(p, self.root)] = fh.read()
        return out
