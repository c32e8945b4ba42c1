"""The map of commands to their tests (docs/commands.md) names every command of the command table
with the mode it runs in, every family of the shell's facility commands, and only tests that
exist: CTest names of this build, files of the tree, and methods of Python suites. A test renamed
or removed, or a command added without its row, fails here instead of leaving the map to lie.
Each folder under tests/ says in the first line of its CMakeLists.txt what it covers."""

import ast
import json
import os
import re
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
MAP = os.path.join(ROOT, "docs", "commands.md")
LAYERS = ("unit", "desktop", "e2e")
_CODE = re.compile(r"`([^`]+)`")


def map_rows(text):
    """The rows of the map's tables whose first cell is a name in backticks: (name, mode or None
    for a two-column row, the test names of its last cell)."""
    rows = []
    for line in text.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")] if line.startswith("|") else []
        if len(cells) < 2 or not re.fullmatch(r"`[^`]+`", cells[0]):
            continue
        mode = cells[1] if len(cells) == 3 else None
        rows.append((cells[0].strip("`"), mode, _CODE.findall(cells[-1])))
    return rows


def _python_names(path):
    """`Class.method` for each method, and the bare name of each function and class, of a module."""
    with open(path, encoding="utf-8") as f:
        tree = ast.parse(f.read(), path)
    names = set()
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        if isinstance(node, ast.ClassDef):
            names.update(f"{node.name}.{m.name}" for m in node.body if isinstance(m, ast.FunctionDef))
    return names


def test_problems(name, ctest_names, root):
    """What is wrong with one test name of the map: a CTest name this build does not have, a file
    the tree does not hold, a method its Python file does not define."""
    if "/" not in name:
        if name.split(".", 1)[0] not in LAYERS:
            return [f"{name}: neither a CTest name (<layer>.<area>...) nor a file"]
        return [] if name in ctest_names else [f"{name}: no such CTest test in this build"]
    path, _, inside = name.partition("::")
    full = os.path.join(root, path)
    if not os.path.isfile(full):
        return [f"{name}: no such file"]
    if not inside:
        return []
    if not path.endswith(".py"):
        return [f"{name}: only a Python file's tests are named inside it"]
    return [] if inside in _python_names(full) else [f"{name}: {path} defines no {inside}"]


def map_problems(rows, commands, families, ctest_names, root):
    """Everything the map gets wrong. `commands` maps each command of the table to its mode;
    `families` are the facility families (the part of a row's key before "|")."""
    problems = []
    seen = set()
    for name, mode, tests in rows:
        if name in seen:
            problems.append(f"{name}: two rows")
        seen.add(name)
        if name.startswith("plugin:"):
            if name not in families:
                problems.append(f"{name}: no facility family of the shell")
        elif name not in commands:
            problems.append(f"{name}: no command of the command table")
        elif mode != commands[name]:
            problems.append(f"{name}: runs in mode {commands[name]}, the map says {mode}")
        if not tests:
            problems.append(f"{name}: names no test")
        for test in tests:
            problems += test_problems(test, ctest_names, root)
    problems += [f"{c}: no row in the map" for c in sorted(set(commands) - seen)]
    problems += [f"{f}: no row in the map" for f in sorted(set(families) - seen)]
    return problems


def build_dir():
    return os.environ.get("MIRVANE_BUILD_DIR", os.path.join(ROOT, "build", "test"))


def contract():
    path = os.environ.get("MIRVANE_CONTRACT", os.path.join(build_dir(), "contract", "contract.json"))
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def ctest_names():
    out = subprocess.run([os.environ.get("CTEST_COMMAND", "ctest"), "--show-only=json-v1"],
                         cwd=build_dir(), capture_output=True, text=True, timeout=120, check=True)
    return {t["name"] for t in json.loads(out.stdout)["tests"]}


class CommandMap(unittest.TestCase):
    def test_the_checker_names_what_a_map_gets_wrong(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "t"))
            with open(os.path.join(root, "t", "suite_test.py"), "w") as f:
                f.write("class Suite:\n    def test_one(self):\n        pass\n\ndef helper():\n    pass\n")
            with open(os.path.join(root, "t", "view.test.ts"), "w") as f:
                f.write("it('works', () => {});\n")
            text = "\n".join([
                "| command | mode | tests |",
                "|---|---|---|",
                "| `load_config` | main | `unit.storage.Load`, `t/suite_test.py::Suite.test_one`, `t/view.test.ts` |",
                "| `save_config` | task | `unit.storage.Gone`, `t/suite_test.py::Suite.test_two`, `t/none.py` |",
                "| `old_command` | main | `t/suite_test.py::helper`, `t/view.test.ts::works`, `storage.Load` |",
                "| `load_config` | main | |",
                "",
                "| facility commands | tests |",
                "|---|---|",
                "| `plugin:window` | `e2e.shell` |",
                "| `plugin:tray` | `e2e.shell` |",
                "Text with `save_config` outside a table, and | `exit_app` | in a row of prose.",
            ])
            rows = map_rows(text)
            self.assertEqual([r[:2] for r in rows], [
                ("load_config", "main"), ("save_config", "task"), ("old_command", "main"),
                ("load_config", "main"), ("plugin:window", None), ("plugin:tray", None)])
            problems = map_problems(rows, {"load_config": "main", "save_config": "main", "exit_app": "main"},
                                    {"plugin:window", "plugin:dialog"}, {"unit.storage.Load", "e2e.shell"}, root)
        self.assertEqual(problems, [
            "save_config: runs in mode main, the map says task",
            "unit.storage.Gone: no such CTest test in this build",
            "t/suite_test.py::Suite.test_two: t/suite_test.py defines no Suite.test_two",
            "t/none.py: no such file",
            "old_command: no command of the command table",
            "t/view.test.ts::works: only a Python file's tests are named inside it",
            "storage.Load: neither a CTest name (<layer>.<area>...) nor a file",
            "load_config: two rows",
            "load_config: names no test",
            "plugin:tray: no facility family of the shell",
            "exit_app: no row in the map",
            "plugin:dialog: no row in the map",
        ])

    def test_the_map_names_every_command_and_only_tests_that_exist(self):
        c = contract()
        commands = {row["name"]: row["mode"] for row in c["commands"]}
        families = {row["key"].split("|", 1)[0] for row in c["facilities"]["rows"]}
        with open(MAP, encoding="utf-8") as f:
            rows = map_rows(f.read())
        self.assertEqual(map_problems(rows, commands, families, ctest_names(), ROOT), [])

    def test_every_folder_under_tests_says_in_one_line_what_it_covers(self):
        tests = os.path.join(ROOT, "tests")
        silent = []
        for folder in sorted(os.listdir(tests)):
            path = os.path.join(tests, folder, "CMakeLists.txt")
            if not os.path.isfile(path):
                continue
            with open(path, encoding="utf-8") as f:
                first = f.readline().rstrip("\n")
            if not re.fullmatch(r"# [A-Z`].*\.", first):
                silent.append(f"{folder}: {first!r}")
        self.assertEqual(silent, [])


if __name__ == "__main__":
    unittest.main()
