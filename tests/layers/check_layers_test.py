"""scripts/check_layers against small trees, each with one kind of fault planted."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_layers")

# Files every tree holds: arrows that are all allowed, the test side's among them.
SOUND = {
    "platform/shell/page.h": "#pragma once\n",
    "config/texts.h": '#include "platform/shell/page.h"\n',
    "toolbar/strip.h": '#include "config/texts.h"\n#include "dialogs/login.h"\n',
    "dialogs/login.h": "#include <QDialog>\nclass QWidget;\n",
    "platform/ui/qt_launcher.h": "class QWidget;\n",
    "tests/strip_test.cpp": '#include "toolbar/strip.h"\n#include "fuzz/entry.h"\n',
    "fuzz/entry.h": '#include "tests/reference.h"\n',
    "tests/reference.h": "",
    "band/band.h": "",
    "bench/bench.cpp": '#include "tests/reference.h"\n',
    "cmake/anchor.cpp": "",
}

# name, planted files, the lines the check must print (empty: it must pass)
CASES = [
    ("sound tree", {}, []),
    (
        "upward include",
        {"platform/shell/html.h": '#pragma once\n\n#include "band/band.h"\n'},
        ["platform/shell/html.h:3: platform/ includes band/, a layer above it (band/band.h)"],
    ),
    (
        "cycle",
        {"contacts/dialog.h": '#include "history/rows.h"\n', "history/rows.h": '#include "contacts/dialog.h"\n'},
        [
            "contacts/dialog.h:1: contacts/ includes history/, a layer above it (history/rows.h)",
            "contacts/dialog.h:1: folders include one another in a cycle contacts -> history -> contacts: "
            "contacts -> history at contacts/dialog.h:1; history -> contacts at history/rows.h:1",
        ],
    ),
    (
        "Qt named in a core header",
        {"messaging/launch.h": "#pragma once\n// QWidget in a comment is fine\nclass QWidget;\n"},
        ["messaging/launch.h:3: a core header names Qt (QWidget)"],
    ),
    (
        "core header including the Qt side",
        {"history/rows.h": '#include "platform/ui/qt_launcher.h"\n#include <QString>\n'},
        [
            "history/rows.h:1: a core header includes the Qt side (platform/ui/qt_launcher.h)",
            "history/rows.h:2: a core header includes the Qt side (QString)",
        ],
    ),
    (
        "folder without a place",
        {"gadget/gadget.cpp": '#include "platform/shell/page.h"\n'},
        ["gadget/gadget.cpp:1: folder gadget/ has no place in the layer order of scripts/check_layers"],
    ),
    (
        "includes that are not arrows",
        {
            "platform/notes.h": '// #include "toolbar/strip.h"\n/*\n#include "band/band.h"\n*/\n'
            'const char* kText = "#include \\"cli/cli.h\\"";\n',
            "build/test/CMakeCache.txt": "",
            "build/test/platform_autogen.cpp": '#include "cli/cli.h"\n',
        },
        [],
    ),
]


def Run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**SOUND, **files}.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return done.returncode, done.stdout.splitlines()


class CheckLayers(unittest.TestCase):
    def test_each_fault_is_named_with_its_file_and_line(self):
        for name, files, expected in CASES:
            with self.subTest(name):
                status, printed = Run(files)
                faults = [line for line in printed if not line.startswith("check_layers:")]
                self.assertEqual(faults, expected)
                self.assertEqual(status, 1 if expected else 0)


if __name__ == "__main__":
    unittest.main()
