"""The libraries under src/ are listed bottom up in the top CMakeLists.txt, and a source file
includes only from its own folder and from folders listed before it. An include that runs upward
(the shell or a desktop facility reaching into a command body) ties a lower layer to one above
it; the link lines hide it until someone builds or tests the lower layer alone."""

import os
import re
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SOURCES = (".h", ".hpp", ".cpp", ".cc")
_INCLUDE = re.compile(r'\s*#\s*include\s+"(\w+)/')


def layer_order(cmake_text):
    """The folders under src/ in the order the top CMakeLists.txt adds them."""
    return re.findall(r"^add_subdirectory\(src/(\w+)\)", cmake_text, re.M)


def upward_includes(order, files):
    """`files` maps a path below src/ to its text; answers "path:line: include" for every include
    of a folder listed after the file's own."""
    rank = {name: i for i, name in enumerate(order)}
    found = []
    for path, text in sorted(files.items()):
        own = path.split("/", 1)[0]
        for number, line in enumerate(text.splitlines(), 1):
            m = _INCLUDE.match(line)
            if m and m.group(1) in rank and own in rank and rank[m.group(1)] > rank[own]:
                found.append(f"{path}:{number}: {line.strip()}")
    return found


def tree_sources():
    src = os.path.join(ROOT, "src")
    files = {}
    for folder, _, names in os.walk(src):
        for name in names:
            if name.endswith(SOURCES):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as f:
                    files[os.path.relpath(path, src).replace(os.sep, "/")] = f.read()
    return files


class IncludeDirection(unittest.TestCase):
    def test_the_checker_tells_upward_from_downward(self):
        order = ["common", "fsutil", "shell", "commands"]
        files = {
            "shell/a.cpp": '#include "shell/a.h"\n#include "fsutil/fsutil.h"\n',   # own, below
            "commands/b.cpp": '#include "shell/a.h"\n#include <commands/x.h>\n',  # below; <> ignored
            "shell/c.cpp": '#include "common/result.h"\n  #  include "commands/fsutil/fsutil.h"\n',
            "fsutil/d.cpp": '#include "unknown/e.h"\n#include "commands/f.h"\n',
        }
        self.assertEqual(upward_includes(order, files), [
            'fsutil/d.cpp:2: #include "commands/f.h"',
            'shell/c.cpp:2: #  include "commands/fsutil/fsutil.h"',
        ])

    def test_no_source_under_src_includes_from_a_layer_above_its_own(self):
        with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
            order = layer_order(f.read())
        files = tree_sources()
        # Every folder with sources is in the list: one left out would be checked against nothing.
        self.assertEqual(sorted({p.split("/", 1)[0] for p in files} - set(order)), [])
        self.assertEqual(upward_includes(order, files), [])


if __name__ == "__main__":
    unittest.main()
