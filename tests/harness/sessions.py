"""Runs the desktop and end-to-end tests in several private desktop sessions side by side.

Each session (tests/harness/session.sh: its own X server, window manager, session bus and sound
server) runs one test at a time, as the tests share a session's keyboard focus, pointer and
clipboard; between sessions nothing is shared but the machine, so they run at once. The tests
mostly wait (for windows, for a page, for a pause the test holds on purpose), which is why a few
sessions finish in a fraction of the time one takes, on a loaded machine too.

    python3 tests/harness/sessions.py BUILD_DIR LABEL_REGEX [--sessions N]

The tests and how each runs (command, folder, environment, time-out) come from CTest itself
(`ctest --show-only=json-v1`); the tests of one GoogleTest program stay in one session, one after
another, as they share that program's data folder. Sessions take the next test from one queue,
the longest first by the times of the last run in BUILD_DIR (`Testing/mirvane-test-times.json`,
which the run writes anew), else by the times kept beside this file (`test-times.json`, a copy
of that file from a run on a quiet machine: only the order depends on it). Prints a line per test as CTest does, the output of every test that
failed, and exits 1 when any failed (2 when a session could not start).
"""

import argparse
import fcntl
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def default_sessions():
    # A session's web engine takes a core or so while its pages load; waits fill the rest.
    n = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 1
    return 3 if n >= 6 else 2 if n >= 3 else 1


def listed_tests(build, labels):
    out = subprocess.run(["ctest", "--show-only=json-v1", "-L", labels], cwd=build, check=True,
                         capture_output=True, text=True).stdout
    tests = []
    for t in json.loads(out)["tests"]:
        props = {p["name"]: p["value"] for p in t.get("properties", [])}
        tests.append({
            "name": t["name"],
            "command": t["command"],
            "cwd": props.get("WORKING_DIRECTORY", build),
            "env": props.get("ENVIRONMENT", []),
            "timeout": float(props.get("TIMEOUT", 1500)),
            "skip": props.get("SKIP_REGULAR_EXPRESSION", []),
        })
    return tests


def batches(tests, times):
    """The queue: a GoogleTest program's cases as one batch, every other test alone, the
    longest batch first (a batch not timed yet counts as long, so that it starts early)."""
    groups = {}
    for t in tests:
        key = t["command"][0] if "--gtest_filter" in " ".join(t["command"]) else t["name"]
        groups.setdefault(key, []).append(t)
    cost = lambda g: sum(times.get(t["name"], 60.0) for t in g)
    return sorted(groups.values(), key=cost, reverse=True)


def run_one(test, log):
    env = dict(os.environ)
    for kv in test["env"]:
        k, _, v = kv.partition("=")
        env[k] = v
    start = time.monotonic()
    with open(log, "wb") as out:
        p = subprocess.Popen(test["command"], cwd=test["cwd"], env=env, stdout=out,
                             stderr=subprocess.STDOUT, start_new_session=True)
        try:
            rc = p.wait(timeout=test["timeout"])
            timed_out = False
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            rc = p.wait()
            timed_out = True
    took = time.monotonic() - start
    with open(log, "rb") as f:
        text = f.read().decode("utf-8", "replace")
    if timed_out:
        status = "Timeout"
    elif rc == 0:
        status = "Skipped" if any(re.search(s, text) for s in test["skip"]) else "Passed"
    else:
        status = "Failed"
    return status, took


def worker(queue_dir, session_no):
    """Inside one session: takes batches off the queue until it is empty."""
    with open(os.path.join(queue_dir, "queue.json")) as f:
        queue = json.load(f)
    lock = os.path.join(queue_dir, "lock")
    while True:
        with open(lock, "a+") as lf:
            fcntl.flock(lf, fcntl.LOCK_EX)
            lf.seek(0)
            taken = int(lf.read() or 0)
            if taken >= len(queue):
                return 0
            lf.seek(0)
            lf.truncate()
            lf.write(str(taken + 1))
        for test in queue[taken]:
            log = os.path.join(queue_dir, f"{test['name']}.log")
            status, took = run_one(test, log)
            with open(os.path.join(queue_dir, "results"), "a") as rf:
                fcntl.flock(rf, fcntl.LOCK_EX)
                rf.write(json.dumps({"name": test["name"], "status": status, "took": took,
                                     "session": session_no, "log": log}) + "\n")
            print(f"[session {session_no}] {test['name']} {'.' * max(3, 78 - len(test['name']))} "
                  f"{status:>7} {took:7.2f} sec", flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("labels")
    ap.add_argument("--sessions", type=int,
                    default=int(os.environ.get("MIRVANE_TEST_SESSIONS") or default_sessions()))
    ap.add_argument("--worker", help=argparse.SUPPRESS)
    ap.add_argument("--session-no", type=int, default=0, help=argparse.SUPPRESS)
    a = ap.parse_args()
    if a.worker:
        return worker(a.worker, a.session_no)

    build = os.path.abspath(a.build)
    tests = listed_tests(build, a.labels)
    if not tests:
        return 0
    times_file = os.path.join(build, "Testing", "mirvane-test-times.json")
    times = {}
    for known in (os.path.join(HERE, "test-times.json"), times_file):
        try:
            with open(known) as f:
                times.update(json.load(f))
        except (OSError, ValueError):
            pass
    queue = batches(tests, times)
    n = max(1, min(a.sessions, len(queue)))
    print(f"{len(tests)} tests in {n} private sessions ({len(os.sched_getaffinity(0))} processors)",
          flush=True)
    start = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="mirvane-sessions-") as qd:
        with open(os.path.join(qd, "queue.json"), "w") as f:
            json.dump(queue, f)
        sessions = [subprocess.Popen([os.path.join(HERE, "session.sh"), sys.executable,
                                      os.path.abspath(__file__), build, a.labels, "--worker", qd,
                                      "--session-no", str(i + 1)])
                    for i in range(n)]
        codes = [p.wait() for p in sessions]
        results = []
        if os.path.exists(os.path.join(qd, "results")):
            with open(os.path.join(qd, "results")) as f:
                results = [json.loads(line) for line in f]
        failed = [r for r in results if r["status"] in ("Failed", "Timeout")]
        for r in failed:
            print(f"\n==== {r['name']}: {r['status']} in session {r['session']} after "
                  f"{r['took']:.1f} s ====")
            with open(r["log"], "rb") as f:
                sys.stdout.write(f.read().decode("utf-8", "replace"))
    ran = {r["name"] for r in results}
    missing = [t["name"] for t in tests if t["name"] not in ran]
    os.makedirs(os.path.dirname(times_file), exist_ok=True)
    times.update({r["name"]: round(r["took"], 2) for r in results})
    with open(times_file, "w") as f:
        json.dump(times, f, indent=1, sort_keys=True)
    print(f"\n{len(results) - len(failed)} of {len(tests)} passed in {time.monotonic() - start:.0f} s "
          f"over {n} sessions")
    for r in failed:
        print(f"  failed: {r['name']} ({r['status']})")
    if missing:
        print(f"  not run: {', '.join(missing)}")
    if any(codes) and (missing or not results):
        print(f"a session ended with {codes}", file=sys.stderr)
        return 2
    return 1 if failed or missing else 0


if __name__ == "__main__":
    sys.exit(main())
