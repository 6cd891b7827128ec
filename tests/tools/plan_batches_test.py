#!/usr/bin/env python3
"""Which library files scripts/plan-batches.py lets share a batch, on small files written here."""
import os
import subprocess
import sys
import tempfile
import unittest

PLANNER = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "plan-batches.py")


def plan(files, headers=None, size=8):
    """The batches, as sets of file names, for sources given as {name: text}."""
    with tempfile.TemporaryDirectory() as root:
        for name, text in (headers or {}).items():
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        paths = []
        for name, text in files.items():
            path = os.path.join(root, name)
            with open(path, "w") as f:
                f.write(text)
            paths.append(path)
        out = subprocess.run([sys.executable, PLANNER, str(size), root] + paths,
                             check=True, capture_output=True, text=True).stdout
        return [frozenset(os.path.basename(p) for p in line.split(",")) for line in out.splitlines()]


class PlanBatches(unittest.TestCase):
    def test_which_files_share_a_batch(self):
        cases = [
            # (what, files, files that must end up together, files that must stay apart)
            ("distinct helpers", {
                "a.cpp": "namespace ombrel { namespace { int twice (int x) { return 2 * x; } } }",
                "b.cpp": "namespace ombrel { namespace { int thrice (int x) { return 3 * x; } } }"},
             {"a.cpp", "b.cpp"}, None),
            ("one helper name in two anonymous namespaces", {
                "a.cpp": "namespace { constexpr float pi = 3.14f; }",
                "b.cpp": "namespace { double pi () { return 3.14; } }"},
             None, ("a.cpp", "b.cpp")),
            ("a file-level constant against another file's function", {
                "a.cpp": "namespace ombrel { const int margin = 4; }",
                "b.cpp": "namespace ombrel { int margin (int x) { return x; } }"},
             None, ("a.cpp", "b.cpp")),
            ("a static function against a type", {
                "a.cpp": "static int Row (int x) { return x; }",
                "b.cpp": "namespace ombrel { struct Row { int x; }; }"},
             None, ("a.cpp", "b.cpp")),
            ("an unscoped enumerator against a helper", {
                "a.cpp": "namespace { enum Mode { quiet, loud }; }",
                "b.cpp": "namespace { bool loud (int x) { return x > 3; } }"},
             None, ("a.cpp", "b.cpp")),
            ("overloads of public functions", {
                "a.cpp": "namespace ombrel { int clampLevel (int x) { return x; } }",
                "b.cpp": "namespace ombrel { float clampLevel (float x) { return x; } }"},
             {"a.cpp", "b.cpp"}, None),
            ("members and locals inside functions", {
                "a.cpp": "int ombrel::Panel::layout () { int gap = 2; return gap; }",
                "b.cpp": "int ombrel::Board::layout () { int gap = 3; return gap; }"},
             {"a.cpp", "b.cpp"}, None),
        ]
        for what, files, together, apart in cases:
            with self.subTest(what):
                batches = plan(files)
                if together:
                    self.assertIn(frozenset(together), batches)
                if apart:
                    self.assertFalse(any(apart[0] in b and apart[1] in b for b in batches))

    def test_files_that_could_affect_the_next_compile_alone(self):
        neighbour = "namespace ombrel { namespace { int neighbour () { return 1; } } }"
        cases = [
            ("a macro", "#define LOUD 1\nint loudness () { return LOUD; }"),
            ("a using-directive", "namespace ombrel { using namespace dialogLayout; int width () { return 3; } }"),
            ("a system C header", "#include <X11/Xlib.h>\nint display () { return 0; }"),
            ("a helper shadowing a header's function", "namespace ombrel { namespace { float gainFromDb (float d) { return d; } } }"),
        ]
        headers = {"Levels.h": "namespace ombrel { double gainFromDb (double db); }"}
        for what, text in cases:
            with self.subTest(what):
                batches = plan({"a.cpp": text, "b.cpp": neighbour, "c.cpp": "int other () { return 2; }"}, headers)
                self.assertIn(frozenset({"a.cpp"}), batches)
                self.assertIn(frozenset({"b.cpp", "c.cpp"}), batches)

    def test_batches_hold_at_most_their_size(self):
        files = {f"f{i}.cpp": f"namespace {{ int helper{i} () {{ return {i}; }} }}" for i in range(7)}
        self.assertEqual(sorted(len(b) for b in plan(files, size=3)), [1, 3, 3])


if __name__ == "__main__":
    unittest.main()
