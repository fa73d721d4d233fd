"""scripts/doc_figures.py on small fixtures: the DOS program's figures from
its MZ header and map, stack frames and chains, the release stamp as DIR
shows it, the shortened examples, and
the rewriting and checking of marked documents."""
import contextlib
import io
import os
import shutil
import struct
import tempfile
import unittest

import doc_figures


class DosProgramTest(unittest.TestCase):
    def test_figures_come_from_the_header_words_and_the_maps_stack(self):
        with tempfile.TemporaryDirectory() as scratch:
            path = os.path.join(scratch, "P.EXE")
            # MZ, last page, pages, relocations, 2 header paragraphs, minimum
            # 0x30 and maximum 0x31 paragraphs, SS 0x10, SP 0x400, the rest 0.
            header = struct.pack("<14H", 0x5A4D, 332, 1, 0, 2, 0x30, 0x31, 0x10, 0x400, 0, 0, 0, 0, 0)
            with open(path, "wb") as program:
                program.write(header + bytes(4) + bytes(300))
            with open(path + ".map", "w") as link_map:
                link_map.write(".data           0x0000000000000100 0x2c\n"
                               ".stack          0x0000000000000200 0x200\n")
            figures = doc_figures.dos_program(path)
        self.assertEqual(figures, dict(size=332, image=300, code=256, code_paragraphs=16, data=44,
                                       alloc_paragraphs=0x30, alloc=0x300, bss=1024 - 44 - 512, stack=512))

    def test_a_map_without_a_stack_is_refused_by_name(self):
        with tempfile.TemporaryDirectory() as scratch:
            path = os.path.join(scratch, "P.EXE")
            with open(path, "wb") as program:
                program.write(bytes(32))
            with open(path + ".map", "w") as link_map:
                link_map.write(".data 0x100 0x2c\n")
            with self.assertRaisesRegex(doc_figures.FigureError, r"no \.stack line in .*P\.EXE\.map"):
                doc_figures.dos_program(path)


class StackFramesTest(unittest.TestCase):
    LINES = [
        "installer/extract.cpp:40:6:bool ExtractFile(int, const Release&)\t120\tstatic",
        "platform/dos/handle.cpp:12:5:int OpenHandle(const char*, uint16_t)\t64\tstatic",
        "platform/dos/handle.cpp:30:5:int OpenHandle(const char*)\t48\tstatic",
        "installer/driver.cpp:7:6:void RunInstaller()\t32\tstatic",
    ]

    def test_each_function_keeps_its_largest_frame_and_a_chain_sums_them(self):
        frames = doc_figures.stack_frames(self.LINES)
        self.assertEqual(frames, {"ExtractFile": 120, "OpenHandle": 64, "RunInstaller": 32})
        self.assertEqual(doc_figures.chain(frames, "RunInstaller", "ExtractFile", "OpenHandle"), 216)

    def test_a_chain_through_an_unknown_function_names_every_missing_one(self):
        frames = doc_figures.stack_frames(self.LINES)
        with self.assertRaisesRegex(doc_figures.FigureError, "no stack usage for StampFile, CheckArchive$"):
            doc_figures.chain(frames, "RunInstaller", "StampFile", "CheckArchive")


class DirStampTest(unittest.TestCase):
    def test_the_stamp_is_shown_as_dosbox_x_dir_shows_it(self):
        cases = [(1, 1, "02/19/1992  1:01a"), (0, 5, "02/19/1992 12:05a"), (12, 0, "02/19/1992 12:00p"),
                 (23, 59, "02/19/1992 11:59p")]
        for hour, minute, shown in cases:
            limits = {"ReleaseStamp.year": 1992, "ReleaseStamp.month": 2, "ReleaseStamp.day": 19,
                      "ReleaseStamp.hour": hour, "ReleaseStamp.minute": minute}
            self.assertEqual(doc_figures.dir_stamp(limits), shown)


class ShortenedExamplesTest(unittest.TestCase):
    def test_rows_keeps_the_chosen_members_and_one_ellipsis_per_run_of_others(self):
        listing = ("release R: 9 bytes\n n  name\n"
                   + "".join("%2d  M%d\n" % (n, n) for n in range(1, 13)) + "release OK\n")
        self.assertEqual(doc_figures.rows(listing, {7, 12}),
                         "release R: 9 bytes\n n  name\n ...\n 7  M7\n ...\n12  M12\nrelease OK\n")

    def test_abbreviated_json_keeps_the_first_member_only(self):
        run = "\n".join(['$ zv-release list --json R', '{', '  "members": [',
                         '    {', '      "n": 1', '    },', '    {', '      "n": 2', '    }',
                         '  ],', '  "ok": true', '}', ''])
        self.assertEqual(doc_figures.abbreviated(run),
                         "\n".join(['$ zv-release list --json R', '{', '  "members": [',
                                    '    {', '      "n": 1', '    },', '    ...', '  ],', '  "ok": true', '}', '']))


DOCUMENT = ("Size <!-- figure:size -->%s<!-- /figure --> bytes.\n\n"
            "<!-- figures:run:begin -->\n%s<!-- figures:run:end -->\n")


class MarksTest(unittest.TestCase):
    def marks(self, **options):
        return doc_figures.Marks({"size": "1,024"}, {"run": "```\n$ new\n```\n"}, **options)

    def test_current_marks_are_left_as_they_are_and_not_stale(self):
        marks = self.marks()
        text = DOCUMENT % ("1,024", "```\n$ new\n```\n")
        self.assertEqual(marks.rewrite(text, "A.md"), text)
        self.assertEqual((marks.stale, marks.used), ([], {"size", "run"}))

    def test_stale_marks_are_named_and_rewritten_between_their_markers_only(self):
        marks = self.marks()
        new = marks.rewrite(DOCUMENT % ("1,000", "```\n$ old\n```\n"), "A.md")
        self.assertEqual(new, DOCUMENT % ("1,024", "```\n$ new\n```\n"))
        self.assertEqual(marks.stale, ["A.md: size is 1,000, the build gives 1,024",
                                       "A.md: example run differs from the build: $ old  /  $ new"])

    def test_an_unknown_mark_is_refused_with_its_document(self):
        for text, message in [("<!-- figure:weight -->1<!-- /figure -->", "B.md names the unknown figure weight"),
                              ("<!-- figures:walk:begin -->\nx\n<!-- figures:walk:end -->",
                               "B.md names the unknown example walk")]:
            with self.subTest(message), self.assertRaisesRegex(doc_figures.FigureError, message):
                self.marks().rewrite(text, "B.md")

    def test_an_example_the_build_could_not_give_stays_and_is_noted(self):
        marks = doc_figures.Marks({"size": "1,024"}, {}, unavailable={"run"})
        text = DOCUMENT % ("1,024", "```\n$ old\n```\n")
        self.assertEqual(marks.rewrite(text, "A.md"), text)
        self.assertEqual((marks.stale, marks.unchecked), ([], {"run"}))


class UpdateTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.root)
        os.mkdir(os.path.join(self.root, "docs"))
        self.write("README.md", DOCUMENT % ("1,000", "```\n$ new\n```\n"))
        self.write("docs/a.md", "no marks\n")

    def write(self, name, text):
        with open(os.path.join(self.root, name), "w") as document:
            document.write(text)

    def read(self, name):
        with open(os.path.join(self.root, name)) as document:
            return document.read()

    def update(self, check, blocks=None, unavailable=()):
        marks = doc_figures.Marks({"size": "1,024"}, {"run": "```\n$ new\n```\n"} if blocks is None else blocks,
                                  unavailable=unavailable)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = doc_figures.update(self.root, marks, check)
        return code, out.getvalue()

    def test_check_writes_nothing_and_fails_then_a_rewrite_makes_it_pass(self):
        code, said = self.update(check=True)
        self.assertEqual(code, 1)
        self.assertIn("README.md: size is 1,000, the build gives 1,024", said)
        self.assertEqual(self.read("README.md"), DOCUMENT % ("1,000", "```\n$ new\n```\n"))
        self.assertEqual(self.update(check=False)[0], 0)
        self.assertEqual(self.read("README.md"), DOCUMENT % ("1,024", "```\n$ new\n```\n"))
        self.assertEqual(self.update(check=True), (0, "every marked figure (2) agrees with the build\n"))

    def test_an_example_left_unchecked_makes_an_otherwise_clean_check_a_skip(self):
        self.write("README.md", DOCUMENT % ("1,024", "```\n$ old\n```\n"))
        code, said = self.update(check=True, blocks={}, unavailable={"run"})
        self.assertEqual(code, doc_figures.SKIPPED)
        self.assertIn("example run left as it is", said)
        self.write("README.md", DOCUMENT % ("1,000", "```\n$ old\n```\n"))
        self.assertEqual(self.update(check=True, blocks={}, unavailable={"run"})[0], 1)


if __name__ == "__main__":
    unittest.main()
