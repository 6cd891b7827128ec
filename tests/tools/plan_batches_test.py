#!/usr/bin/env python3
"""Which library files scripts/plan-batches.py lets share a batch, on small files written here."""
import os
import subprocess
import sys
import tempfile
import unittest

PLANNER = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "plan-batches.py")


def plan_in_order(files, headers=None, size=8):
    """The batches, as lists of file names in the order they are compiled, for sources {name: text}."""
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
        return [[os.path.basename(p) for p in line.split(",")] for line in out.splitlines()]


def plan(files, headers=None, size=8):
    """The batches, as sets of file names."""
    return [frozenset(b) for b in plan_in_order(files, headers, size)]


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

    # The names below (a.cpp ... e.cpp, g.cpp) hash to no boundary at size 8; f.cpp does.

    def test_files_that_change_what_follows_come_last(self):
        neighbour = "namespace ombrel { namespace { int neighbour () { return 1; } } }"
        cases = [
            ("a macro", "#define LOUD 1\nint loudness () { return LOUD; }"),
            ("a system C header with macros", "#include <X11/Xlib.h>\nint display () { return 0; }"),
        ]
        for what, text in cases:
            with self.subTest(what):
                batches = plan_in_order({"a.cpp": neighbour, "b.cpp": text, "c.cpp": "int other () { return 2; }"})
                self.assertIn(["a.cpp", "b.cpp"], batches)
                self.assertIn(["c.cpp"], batches)

    def test_a_posix_header_does_not_end_the_batch(self):
        batches = plan({"a.cpp": "#include <unistd.h>\n#include <sys/stat.h>\nint pid () { return 1; }",
                        "b.cpp": "int other () { return 2; }"})
        self.assertEqual(batches, [frozenset({"a.cpp", "b.cpp"})])

    def test_a_using_directive_is_followed_only_by_files_that_use_it_too(self):
        uses = "namespace ombrel { using namespace dialogLayout; int %s () { return 3; } }"
        headers = {"DialogLayout.h": "namespace ombrel::dialogLayout { constexpr int margin = 4; int rowHeight (); }"}
        batches = plan_in_order({"a.cpp": "int plain () { return 1; }", "b.cpp": uses % "width",
                                 "c.cpp": uses % "height", "d.cpp": "int later () { return 2; }"}, headers)
        self.assertIn(["a.cpp", "b.cpp", "c.cpp"], batches)
        self.assertIn(["d.cpp"], batches)
        # An earlier file's helper named like something the namespace declares keeps the directive out.
        batches = plan({"a.cpp": "namespace ombrel { namespace { int rowHeight () { return 1; } } }",
                        "b.cpp": uses % "width"}, headers)
        self.assertEqual(sorted(len(b) for b in batches), [1, 1])

    def test_a_helper_named_like_a_header_declaration_stays_apart_from_files_that_see_the_header(self):
        helper = "namespace ombrel { namespace { float gainFromDb (float d) { return d; } } }"
        headers = {"Levels.h": "namespace ombrel { double gainFromDb (double db); }",
                   "Meter.h": '#include "Levels.h"\nnamespace ombrel { struct Meter { int x; }; }'}
        cases = [
            # (what, the other file, whether they may share a batch)
            ("other sees nothing", "int other () { return 2; }", True),
            ("other includes the header", '#include "Levels.h"\nint other () { return 2; }', False),
            ("other sees it through another header", '#include "Meter.h"\nint other () { return 2; }', False),
        ]
        for what, other, together in cases:
            with self.subTest(what):
                for names in (("a.cpp", "b.cpp"), ("b.cpp", "a.cpp")):
                    batches = plan({names[0]: helper, names[1]: other}, headers)
                    self.assertEqual(frozenset(names) in batches, together)

    def test_an_edit_regroups_only_the_files_up_to_the_next_boundary(self):
        def helper(name, value):
            return "namespace ombrel { namespace { int %s () { return %d; } } }" % (name, value)

        # f.cpp ends a segment: the files after it are grouped as if nothing came before.
        files = {n: helper("h" + n[0], i) for i, n in enumerate(["a.cpp", "b.cpp", "c.cpp", "f.cpp", "g.cpp", "h.cpp"])}
        before = plan(files)
        self.assertEqual(before, [frozenset({"a.cpp", "b.cpp", "c.cpp", "f.cpp"}), frozenset({"g.cpp", "h.cpp"})])
        edited = dict(files, **{"b.cpp": helper("ha", 9)})  # now meets a.cpp's helper
        after = plan(edited)
        self.assertIn(frozenset({"g.cpp", "h.cpp"}), after)
        self.assertFalse(any("a.cpp" in b and "b.cpp" in b for b in after))
        added = dict(files, **{"d.cpp": helper("hd", 7)})
        self.assertIn(frozenset({"g.cpp", "h.cpp"}), plan(added))

    def test_batches_hold_at_most_their_size(self):
        files = {f"f{i}.cpp": f"namespace {{ int helper{i} () {{ return {i}; }} }}" for i in range(7)}
        batches = plan(files, size=3)
        self.assertTrue(all(len(b) <= 3 for b in batches))
        self.assertEqual(frozenset().union(*batches), frozenset(files))
        self.assertLessEqual(len(batches), 4)


if __name__ == "__main__":
    unittest.main()
