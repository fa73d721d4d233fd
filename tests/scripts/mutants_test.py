"""scripts/mutants.py: where each kind of fault is planted and where not,
what the test runs of one mutant make of it, and whole runs on a small tree
(tree/) that score it, give a hanging mutant up at its deadline, refuse a
tree whose tests fail and see through a flaky test."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "mutants.py")
sys.path.insert(0, os.path.dirname(SCRIPT))
import mutants  # noqa: E402


def planted(source):
    """{(before, after, operator)} for a C++ source, each line as printed."""
    folder = tempfile.mkdtemp(prefix="mutants-test.")
    try:
        path = os.path.join(folder, "source.cpp")
        text = textwrap.dedent(source)
        with open(path, "w") as f:
            f.write(text)
        flags = ["-x", "c++", "-std=c++17"]
        return {m.diff(text) + (m.operator,) for m in mutants.plan(path, text, flags)}
    finally:
        shutil.rmtree(folder)


HEADER = "#include <stdint.h>\nvoid Use(int);\nvoid Mark();\n"


class Planting(unittest.TestCase):
    def assertPlants(self, source, *expected, absent=()):
        found = planted(HEADER + source)
        for fault in expected:
            self.assertIn(fault, found, "\n".join(map(str, sorted(found))))
        for before, after in absent:
            self.assertFalse([f for f in found if f[:2] == (before, after)], (before, after))

    def test_kept_operators_of_the_text(self):
        self.assertPlants(
            """
            int F(int a, int b) {
                if (a < b && !(a == 0x0F)) return a + b;
                return a - 1;
            }
            """,
            ("if (a < b && !(a == 0x0F)) return a + b;", "if (a <= b && !(a == 0x0F)) return a + b;", "comparison"),
            ("if (a < b && !(a == 0x0F)) return a + b;", "if (a < b || !(a == 0x0F)) return a + b;", "logical"),
            ("if (a < b && !(a == 0x0F)) return a + b;", "if (a < b && (a == 0x0F)) return a + b;", "negation"),
            ("if (a < b && !(a == 0x0F)) return a + b;", "if (a < b && !(a != 0x0F)) return a + b;", "comparison"),
            # A hexadecimal constant keeps its width.
            ("if (a < b && !(a == 0x0F)) return a + b;", "if (a < b && !(a == 0x10)) return a + b;", "constant"),
            ("if (a < b && !(a == 0x0F)) return a + b;", "if (a < b && !(a == 0x0E)) return a + b;", "constant"),
            ("if (a < b && !(a == 0x0F)) return a + b;", "if (a < b && !(a == 0x0F)) return a - b;", "arithmetic"),
            ("return a - 1;", "return a - 0;", "constant"),
            ("return a - 1;", "return a - 2;", "constant"))

    def test_an_octal_constant_stays_octal(self):
        self.assertPlants(
            "unsigned Mode() { return 0644; }",
            ("unsigned Mode() { return 0644; }", "unsigned Mode() { return 0645; }", "constant"),
            ("unsigned Mode() { return 0644; }", "unsigned Mode() { return 0643; }", "constant"))

    def test_nothing_in_comments_strings_or_preprocessor_lines(self):
        found = planted(HEADER + textwrap.dedent(
            """
            #define LIMIT (1 + 2)
            // a < b + 1
            /* a && b */
            const char* Text() { return "a < b + 1 && !c"; }
            char Quote() { return '!'; }
            """))
        self.assertEqual(found, set())

    def test_each_operand_of_and_and_or_becomes_true_and_false(self):
        line = "bool F(int a, int b) { return a > 0 && (b > 0 || a == b); }"
        self.assertPlants(
            line,
            (line, "bool F(int a, int b) { return true && (b > 0 || a == b); }", "operand"),
            (line, "bool F(int a, int b) { return false && (b > 0 || a == b); }", "operand"),
            (line, "bool F(int a, int b) { return a > 0 && true; }", "operand"),
            (line, "bool F(int a, int b) { return a > 0 && (false || a == b); }", "operand"),
            (line, "bool F(int a, int b) { return a > 0 && (b > 0 || true); }", "operand"))

    def test_statements_deleted(self):
        self.assertPlants(
            """
            int F(int n) {
                int total = 0;
                for (int i = 0; i < n; ++i) {
                    if (i == 3) continue;
                    if (i == 7) break;
                    if (i == 9) return -1;
                    total += i;
                    ++total;
                    Use(i);
                }
                if (total == 0) Mark();
                return total;
            }
            """,
            ("if (i == 3) continue;", "if (i == 3) {}", "deleted"),
            ("if (i == 7) break;", "if (i == 7) {}", "deleted"),
            ("if (i == 9) return -1;", "if (i == 9) {}", "deleted"),
            ("total += i;", "{}", "deleted"),
            ("++total;", "{}", "deleted"),
            ("Use(i);", "{}", "deleted"),
            ("if (total == 0) Mark();", "if (total == 0) {}", "deleted"),
            # A declaration, the loop's own step and the function's last
            # return of a value would not build, or not end, without them.
            absent=[("int total = 0;", "{}"), ("return total;", "{}"),
                    ("for (int i = 0; i < n; ++i) {", "for (int i = 0; i < n; {}) {")])

    def test_only_widening_casts_are_removed(self):
        self.assertPlants(
            """
            int64_t F(int32_t a, int32_t b, uint32_t c) {
                int64_t wide = static_cast<int64_t>(a) + b;
                int16_t narrow = static_cast<int16_t>(a);
                uint32_t same = static_cast<uint32_t>(b);
                return wide + narrow + same + (int64_t)c;
            }
            """,
            ("int64_t wide = static_cast<int64_t>(a) + b;", "int64_t wide = (a) + b;", "cast"),
            ("return wide + narrow + same + (int64_t)c;", "return wide + narrow + same + (c);", "cast"),
            absent=[("int16_t narrow = static_cast<int16_t>(a);", "int16_t narrow = (a);"),
                    ("uint32_t same = static_cast<uint32_t>(b);", "uint32_t same = (b);")])

    def test_adjacent_calls_swapped_and_nothing_else(self):
        self.assertPlants(
            """
            void F(int a) {
                Mark(); Use(a);
                int b = a;
                Use(b);
            }
            """,
            ("Mark(); Use(a);", "Use(a); Mark();", "swapped"),
            absent=[("int b = a; Use(b);", "Use(b); int b = a;")])

    def test_a_loop_bound_one_less_and_one_more(self):
        self.assertPlants(
            """
            int F(int n, int low) {
                int total = 0;
                for (int i = 0; i < n; ++i) total += i;
                for (int i = n; low + 2 <= i; --i) total += i;
                while (total > 10) total -= 3;
                return total;
            }
            """,
            ("for (int i = 0; i < n; ++i) total += i;", "for (int i = 0; i < n - 1; ++i) total += i;", "bound"),
            ("for (int i = 0; i < n; ++i) total += i;", "for (int i = 0; i < n + 1; ++i) total += i;", "bound"),
            # The bound is the side the loop does not step.
            ("for (int i = n; low + 2 <= i; --i) total += i;",
             "for (int i = n; (low + 2) - 1 <= i; --i) total += i;", "bound"),
            ("for (int i = n; low + 2 <= i; --i) total += i;",
             "for (int i = n; (low + 2) + 1 <= i; --i) total += i;", "bound"),
            ("while (total > 10) total -= 3;", "while (total > 9) total -= 3;", "bound"),
            ("while (total > 10) total -= 3;", "while (total > 11) total -= 3;", "bound"))

    def test_an_argument_becomes_another_variable_of_its_type_in_scope(self):
        found = planted(HEADER + textwrap.dedent(
            """
            int global = 0;
            void Pair(int, int64_t*);
            void F(int first, int64_t wide, const int second) {
                { int sibling = 1; Use(sibling); }
                int before = 2;
                Pair(first, &wide);
                Use(global);
                int after = 3;
                Use(after);
            }
            """))
        arguments = {after for before, after, operator in found
                     if operator == "argument" and before == "Pair(first, &wide);"}
        # Parameters and earlier locals of the same type (top-level const
        # aside); not a later local, not one of a closed block, not a
        # variable of another type, not a global.
        self.assertEqual(arguments, {"Pair(second, &wide);", "Pair(before, &wide);"})
        self.assertFalse([f for f in found if f[0] == "Use(global);" and f[2] == "argument"])
        self.assertIn(("Use(after);", "Use(before);", "argument"), found)

    def test_a_fault_given_by_two_operators_is_planted_once(self):
        source = "int F() { int t = 0; for (int i = 0; i < 10; ++i) t += i; return t; }"
        found = planted(HEADER + source)
        nine = [f for f in found if f[1] == source.replace("i < 10", "i < 9")]
        self.assertEqual(len(nine), 1, nine)

    def test_the_tests_that_judge_each_folder(self):
        core = mutants.CORE
        for path, regex, dos, expected in [
            ("upgrade/archive.cpp", None, False, core),
            ("upgrade/archive.cpp", None, True, core + "|^dos\\."),
            ("platform/dos/handle.cpp", None, True, "^dos\\."),
            ("platform/posix/names.cpp", None, True, "^(posix|e2e)\\.|^dos\\."),
            ("tools/release/pack.cpp", None, True, "^(release|docs)\\."),
            ("tools/release/pack.cpp", "^release\\.", False, "^release\\."),
        ]:
            self.assertEqual(mutants.tests_for(path, regex, dos), expected, (path, dos))
        for path in ("platform/dos/handle.cpp", "README.md"):
            with self.assertRaises(SystemExit) as refused:
                mutants.tests_for(path)
            self.assertIn(path, str(refused.exception))


class Judging(unittest.TestCase):
    """What the test runs of one mutant make of it, with scripted exit codes."""

    def judge(self, codes, failed="3:unit.Some.Test", exclude=None):
        copy = tempfile.mkdtemp(prefix="mutants-copy.")
        self.addCleanup(shutil.rmtree, copy)
        log = os.path.join(copy, "build", "Testing", "Temporary", "LastTestsFailed.log")
        os.makedirs(os.path.dirname(log))
        with open(log, "w") as f:
            f.write("1:a stale failure of an earlier mutant\n")
        runs = []

        def run(where, args, limit):
            runs.append(args)
            code = codes[len(runs) - 1]
            if code != 0 and failed:
                with open(log, "w") as f:
                    f.write(failed + "\n")
            return code
        return mutants.judge(run, copy, "^unit\\.", 60, exclude), runs

    def test_each_sequence_of_runs(self):
        for codes, failed, outcome, runs in [
            ([0], "3:unit.Some.Test", ("survived", ""), 1),
            ([8, 8], "3:unit.Some.Test", ("killed", "unit.Some.Test"), 2),
            ([8, 0, 8], "3:unit.Some.Test",
             ("killed", "unit.Some.Test, then another test of a whole second run"), 3),
            ([8, 0, 0], "3:unit.Some.Test", ("survived", "flaky: unit.Some.Test"), 3),
            # A run ended at its deadline leaves no list of failed tests.
            ([-1], "", ("killed", "the whole run past its deadline"), 1),
        ]:
            judged, made = self.judge(codes, failed)
            self.assertEqual(judged, outcome, codes)
            self.assertEqual(len(made), runs, codes)
        _, made = self.judge([8, 0, 0])
        self.assertIn("--stop-on-failure", made[0])
        self.assertIn("--rerun-failed", made[1])
        self.assertNotIn("--stop-on-failure", made[2])
        self.assertIn("^unit\\.", made[2])
        # Tests left out stay out of the rerun and the second run too.
        _, made = self.judge([8, 0, 0], exclude="^unit\\.Slow")
        for args in made:
            self.assertEqual(args[args.index("-E") + 1], "^unit\\.Slow", args)


class Scoring(unittest.TestCase):
    """Whole runs of the script on a copy of tree/ made a repository."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="mutants-tree.")
        self.tree = os.path.join(self.folder, "tree")
        shutil.copytree(os.path.join(HERE, "tree"), self.tree)
        for command in (["init", "-q"], ["add", "."]):
            subprocess.run(["git"] + command, cwd=self.tree, check=True)
        self.scratch = os.path.join(self.folder, "scratch")
        os.mkdir(self.scratch)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def mutate(self, *options):
        environment = dict(os.environ, TMPDIR=self.scratch)
        return subprocess.run([sys.executable, SCRIPT, "--root", self.tree, "-k"] + list(options) + ["sum.cpp"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=environment,
                              stdin=subprocess.DEVNULL, timeout=600)

    def log(self):
        (kept,) = os.listdir(self.scratch)
        with open(os.path.join(self.scratch, kept, "mutants.log")) as f:
            return f.read()

    def test_scores_the_tree_and_prints_each_survivor(self):
        run = self.mutate("-j", "2", "-t", "2", "-R", "^sum$")
        self.assertEqual(run.returncode, 0, run.stderr)
        # The limit's seven mutants do not build; the three that make the
        # loop endless are killed at the deadline; the two that change
        # nothing for n >= 0 survive.
        self.assertIn("sum.cpp: 8 of 10 mutants killed (80%), 2 survived, 7 did not build\n", run.stdout)
        survivors = [line for line in run.stdout.split("\n") if line.startswith("  ")]
        self.assertEqual(survivors, ["  sum.cpp:10: while (n > 0) {  =>  while (n >= 0) {  [comparison]",
                                     "  sum.cpp:10: while (n > 0) {  =>  while (n > -1) {  [bound]"])
        log = self.log()
        for endless in ("n -= 1;  =>  {}", "n -= 1;  =>  n -= 0;"):
            self.assertRegex(log, r"sum\.cpp:12: killed \[\w+\]: " + re.escape(endless) + " sum\n")
        with open(os.path.join(self.tree, "sum.cpp")) as f:
            self.assertIn("n -= 1;", f.read(), "the working tree is never written")

    def test_refuses_to_score_when_the_unmutated_tests_fail(self):
        run = self.mutate("-j", "1", "-R", "^always_fails$")
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("mutants.py: the tests ^always_fails$ fail on the unmutated tree", run.stderr)
        self.assertNotIn("killed", run.stdout)

    def test_a_kill_that_does_not_repeat_is_a_flaky_survivor(self):
        run = self.mutate("-j", "1", "-R", "^flaky$")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("sum.cpp: 0 of 10 mutants killed (0%), 10 survived, 7 did not build\n", run.stdout)
        self.assertEqual(self.log().count(" flaky: flaky\n"), 10)


if __name__ == "__main__":
    unittest.main()
