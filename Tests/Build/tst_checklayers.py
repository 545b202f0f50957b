#!/usr/bin/env python3
"""The layer check finds includes that go up the order and lets every other include pass.

    tst_checklayers.py <path to check-layers.py>
"""

import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = None
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
LAYERS = ["Support/Json", "Support/Async", "Platform", "Model", "Catalogue"]


def load_checker(path):
    spec = importlib.util.spec_from_file_location("check_layers", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class CheckLayersTest(unittest.TestCase):
    def violations(self, files):
        """Writes `files` ({relative path: text}) under a fresh root and checks it."""
        with tempfile.TemporaryDirectory() as root:
            for relative, text in files.items():
                path = os.path.join(root, relative)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as out:
                    out.write(text)
            violations, _ = CHECKER.check(root, LAYERS)
            return [line.split(": ")[0] for line in violations]

    def test_wrong_way_fixture_fails_with_the_place(self):
        # The command as CTest runs it: the one wrong-way include is named, the
        # downward includes beside it are not, and the exit status is a failure.
        result = subprocess.run(
            [sys.executable, CHECKER.__file__, os.path.join(FIXTURES, "wrongway", "Veltrane"), "Model", "Catalogue"],
            capture_output=True, text=True)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(result.stdout.splitlines(),
                         ["Model/Record.h:4: Model includes Catalogue/Answer.h of Catalogue; "
                          "Model may include only its own folder and the layers before it"])

    def test_an_engine_that_includes_the_model_fails(self):
        # An engine is a layer below the model: it reaches its owner through the interface in
        # its own folder, and an include of the model's header is named, while the model's
        # includes of the engine pass.
        result = subprocess.run(
            [sys.executable, CHECKER.__file__, os.path.join(FIXTURES, "engine", "Veltrane"), "Model", "DownloadQueue",
             "ViewModel"],
            capture_output=True, text=True)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(result.stdout.splitlines(),
                         ["DownloadQueue/DownloadQueue.cpp:4: DownloadQueue includes ViewModel/IPSWViewModel.h of "
                          "ViewModel; DownloadQueue may include only its own folder and the layers before it"])

    def test_includes(self):
        # (including file, its text, expected violation places)
        header = {"Model/Build.h": "", "Catalogue/Answer.h": "", "App/Window.h": "", "Support/Async/Task.h": "",
                  "Support/Json/Reader.h": "", "Support/Kit.h": ""}
        rows = [
            ("down one layer", "Catalogue/Client.cpp", '#include "Model/Build.h"\n', []),
            ("down to the first kit", "Model/Record.cpp", '#include "Support/Json/Reader.h"\n', []),
            ("own folder, bare name", "Model/Record.cpp", '#include "Build.h"\n', []),
            ("own folder, full name", "Model/Record.h", '#include "Model/Build.h"\n', []),
            ("outside names are not checked", "Model/Record.cpp",
             '#include <QString>\n#include <sys/stat.h>\n#include "BuildConfig.h"\n#include "tst_x.moc"\n', []),
            ("up from a header", "Model/Record.h", '#pragma once\n\n#include "Catalogue/Answer.h"\n',
             ["Model/Record.h:3"]),
            ("up with angle brackets", "Model/Record.cpp", "#include <Catalogue/Answer.h>\n", ["Model/Record.cpp:1"]),
            ("up through a relative path", "Model/Record.cpp", '#include "../Catalogue/Answer.h"\n',
             ["Model/Record.cpp:1"]),
            ("spaced directive", "Model/Record.cpp", '  #  include "Catalogue/Answer.h"\n', ["Model/Record.cpp:1"]),
            ("kits keep their own order", "Support/Json/Writer.cpp", '#include "Support/Async/Task.h"\n',
             ["Support/Json/Writer.cpp:1"]),
            ("a later kit uses an earlier one", "Support/Async/Task.cpp", '#include "Support/Json/Reader.h"\n', []),
            ("the folder above the kits is no layer", "Support/Json/Writer.cpp", '#include "Support/Kit.h"\n',
             ["Support/Json/Writer.cpp:1"]),
            ("an unlisted folder is above every layer", "Catalogue/Client.cpp", '#include "App/Window.h"\n',
             ["Catalogue/Client.cpp:1"]),
            ("an unlisted folder may include any layer", "App/main.cpp",
             '#include "Catalogue/Answer.h"\n#include "Support/Json/Reader.h"\n#include "App/Window.h"\n', []),
            ("a commented-out include is not read", "Model/Record.cpp", '// #include "Catalogue/Answer.h"\n', []),
            ("every offending line is named", "Platform/Paths.cpp",
             '#include "Model/Build.h"\n#include "Support/Json/Reader.h"\n#include "Catalogue/Answer.h"\n',
             ["Platform/Paths.cpp:1", "Platform/Paths.cpp:3"]),
        ]
        for name, path, text, expected in rows:
            with self.subTest(name):
                self.assertEqual(self.violations({**header, path: text}), expected)

    def test_order_comes_from_the_list(self):
        # The same include passes or fails only by the order of the list it is given.
        files = {"Model/Build.h": "", "Catalogue/Answer.h": '#include "Model/Build.h"\n'}
        with tempfile.TemporaryDirectory() as root:
            for relative, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(relative)), exist_ok=True)
                with open(os.path.join(root, relative), "w", encoding="utf-8") as out:
                    out.write(text)
            self.assertEqual(CHECKER.check(root, ["Model", "Catalogue"])[0], [])
            self.assertEqual(len(CHECKER.check(root, ["Catalogue", "Model"])[0]), 1)

    def test_bad_invocations_fail(self):
        with tempfile.TemporaryDirectory() as root:
            self.assertEqual(CHECKER.main(["check-layers.py"]), 2)
            self.assertEqual(CHECKER.main(["check-layers.py", os.path.join(root, "missing"), "Model"]), 2)
            self.assertEqual(CHECKER.main(["check-layers.py", root, "Model", "Model"]), 2)
            # An empty tree is a wrong root, not a clean one.
            self.assertEqual(CHECKER.main(["check-layers.py", root, "Model"]), 2)


if __name__ == "__main__":
    CHECKER = load_checker(sys.argv.pop(1))
    unittest.main()
