#!/usr/bin/env python3
"""The figures of the build that the documents quote, written from the build
itself: sizes, allocation and stack of the DOS programs, the named limits,
and the example runs of zv-release on the sample release.

    scripts/doc_figures.py [--check] [BUILD]

Rewrites in place, in README.md and docs/*.md, every marked figure
(<!-- figure:NAME -->VALUE<!-- /figure -->) and every marked example (the
lines between <!-- figures:NAME:begin --> and <!-- figures:NAME:end -->)
from BUILD (default build/, built with the default preset). With --check
nothing is written: each stale figure is named and the exit code is 1.
The test docs.figures_match_the_build runs the check.

The ceiling example packs a real release of 2 GiB in a scratch directory
and removes it. Where the disk has no room for it, that example alone is
left as it is, said so, and the exit code is 77 (a skip to CTest) instead
of 0.
"""
import argparse
import json
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SKIPPED = 77
RUN_SECONDS = 120
ROOM_TO_SPARE = 256 << 20  # beyond the ceiling release, as tests/release keeps


class FigureError(Exception):
    """A build or a document that the figures cannot be taken from."""


def grouped(n):
    return "{:,}".format(n)


def constants(build):
    """The named limits as the build compiled them (tests/docs/constants.cpp)."""
    printer = os.path.join(build, "tests/docs/doc_constants")
    try:
        done = subprocess.run([printer], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, check=True,
                              timeout=RUN_SECONDS)
    except (OSError, subprocess.SubprocessError) as error:
        raise FigureError("cannot run %s: %s" % (printer, error))
    return {name: int(value) for name, value in (line.split() for line in done.stdout.decode().splitlines())}


# ---- The DOS programs, read from their MZ headers and link maps as
# platform/dos/figures.cmake reads them.

def dos_program(path):
    with open(path, "rb") as program:
        data = program.read()
    words = struct.unpack("<14H", data[:28])
    header_paragraphs, min_alloc, ss, sp = words[4], words[5], words[7], words[8]
    with open(path + ".map") as link_map:
        found = re.search(r"^\.stack +0x[0-9a-f]+ +0x([0-9a-f]+)", link_map.read(), re.M)
    if not found:
        raise FigureError("no .stack line in %s.map" % path)
    stack = int(found.group(1), 16)
    size = len(data)
    image = size - header_paragraphs * 16
    code = ss * 16
    data_in_image = image - code
    return dict(size=size, image=image, code=code, code_paragraphs=ss, data=data_in_image,
                alloc_paragraphs=min_alloc, alloc=min_alloc * 16, bss=sp - data_in_image - stack, stack=stack)


def stack_frames(lines):
    """The largest frame of each function in g++ -fstack-usage lines."""
    found = {}
    for line in lines:
        where, size = line.split("\t")[:2]
        signature = re.search(r":\d+:\d+:(.*)$", where).group(1)
        function = re.sub(r"\(.*", "", signature).split()[-1]
        found[function] = max(found.get(function, 0), int(size))
    return found


def frames_under(dos_dir):
    lines = []
    for dirpath, _, names in os.walk(dos_dir):
        for name in names:
            if name.endswith(".su"):
                with open(os.path.join(dirpath, name)) as su:
                    lines += su.read().splitlines()
    return stack_frames(lines)


def chain(frames, *functions):
    """The stack of a chain of calls: the sum of its frames."""
    missing = [f for f in functions if f not in frames]
    if missing:
        raise FigureError("no stack usage for %s" % ", ".join(missing))
    return sum(frames[f] for f in functions)


def test_count(build, label):
    """How many tests CTest knows under the label in the build."""
    try:
        done = subprocess.run(["ctest", "--test-dir", build, "-N", "-L", label], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, check=True, timeout=RUN_SECONDS)
    except (OSError, subprocess.SubprocessError) as error:
        raise FigureError("cannot list the tests of %s: %s" % (build, error))
    found = re.search(r"^Total Tests: (\d+)$", done.stdout.decode(), re.M)
    if not found:
        raise FigureError("ctest -N in %s names no total" % build)
    return int(found.group(1))


def dir_stamp(limits):
    """The release stamp as DOSBox-X's DIR shows it: 02/19/1992  1:01a."""
    hour = limits["ReleaseStamp.hour"]
    return "%02d/%02d/%04d %2d:%02d%s" % (limits["ReleaseStamp.month"], limits["ReleaseStamp.day"],
                                         limits["ReleaseStamp.year"], (hour + 11) % 12 + 1,
                                         limits["ReleaseStamp.minute"], "a" if hour < 12 else "p")


def dos_figures(build, limits):
    figures = {}
    dos = dos_program(os.path.join(build, "dos/ZVINST.EXE"))
    for key, value in dos.items():
        figures["dos-" + key.replace("_", "-")] = grouped(value)
    memory = 256 + dos["image"] + dos["alloc"]  # the PSP, the image and the allocation
    figures["dos-memory"] = grouped(memory)
    figures["dos-memory-kib"] = "%.1f" % (memory / 1024)
    for name, path in [("pkzip", "dos/standins/PKZIP.EXE"), ("zv", "dos/standins/ZV.EXE"),
                       ("logger", "dos/test/LOGGER.EXE")]:
        figures["dos-%s-size" % name] = grouped(os.path.getsize(os.path.join(build, path)))
    for name in ["kDosProgramLimit", "kDosProgramGoal", "kStackSize", "kHeaderSize", "kArchiveTailMax"]:
        figures[name] = grouped(limits[name])
    figures["dos-x-dir-stamp"] = dir_stamp(limits)
    figures["dos-test-count"] = grouped(test_count(build, "dos"))
    frames = frames_under(os.path.join(build, "dos"))
    figures["stack-extract-frame"] = grouped(frames.get("ExtractFile", 0))
    figures["stack-archive-frame"] = grouped(frames.get("CheckOpenArchive", 0))
    figures["stack-deepest"] = grouped(chain(frames, "RunInstaller", "ExtractFile", "StampFile", "OpenHandle"))
    figures["stack-backup"] = grouped(chain(frames, "RunInstaller", "RunBackupPhase", "ArchiveFiles",
                                            "CheckArchive", "CheckOpenArchive"))
    return figures


# ---- The examples: zv-release run on the sample members in a scratch
# directory, shown with the paths the documents use.

class Tool:
    def __init__(self, build, cli):
        self.path = os.path.join(build, "zv-release")
        self.cli = cli  # the command as the documents show it

    def run(self, args, cwd, note=""):
        """"$ COMMAND" and what it printed, standard error where it fell."""
        try:
            done = subprocess.run([self.path] + args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=RUN_SECONDS)
        except (OSError, subprocess.SubprocessError) as error:
            raise FigureError("cannot run %s: %s" % (self.path, error))
        shown = " ".join([self.cli] + args) + (note and "   " + note)
        return "$ %s\n%s" % (shown, done.stdout.decode("utf-8", "replace"))


def work_directory(build, scratch, name, members, installer):
    """A scratch directory holding the sample members as `members` and the
    installer as `installer`, both relative to it."""
    work = os.path.join(scratch, name)
    os.makedirs(os.path.dirname(os.path.join(work, members)), exist_ok=True)
    shutil.copytree(os.path.join(build, "sample"), os.path.join(work, members))
    os.makedirs(os.path.dirname(os.path.join(work, installer)), exist_ok=True)
    shutil.copy(os.path.join(build, "zv-install"), os.path.join(work, installer))
    return work


def examples(build, scratch, name, prefix, default_output):
    """The runs of one document in the scratch directory `name`, the build's
    files under `prefix` ("" beside the release, "../" one folder up)."""
    members, installer = prefix + ("sample" if prefix else "members"), prefix + "zv-install"
    work = work_directory(build, scratch, name, members, installer)
    tool = Tool(build, prefix + "zv-release")
    out = {}
    output = [] if default_output else ["-o", "ZV-1057B.EXE"]
    out["pack"] = tool.run(["pack"] + output + ["--installer", installer, members], work)
    out["list"] = tool.run(["list", "ZV-1057B.EXE"], work)
    out["verify"] = tool.run(["verify", "ZV-1057B.EXE", members], work)
    out["extract"] = tool.run(["extract", "ZV-1057B.EXE", "unpacked"], work)
    out["json"] = tool.run(["list", "--json", "ZV-1057B.EXE"], work)
    # One byte of member 7 changed: its offset from the table, the byte
    # from the middle of the member.
    seventh = json.loads(out["json"].split("\n", 1)[1])["members"][6]
    at = seventh["length"] * 5 // 8 + 1
    release_path = os.path.join(work, "ZV-1057B.EXE")
    with open(release_path, "r+b") as release:
        release.seek(seventh["offset"] + at)
        byte = release.read(1)[0]
        release.seek(seventh["offset"] + at)
        release.write(bytes([byte ^ 0x5A]))
    out["damaged-list"] = tool.run(["list", "ZV-1057B.EXE"], work)
    out["damaged-verify"] = tool.run(["verify", "ZV-1057B.EXE", members], work,
                                     "   # member 7 changed at its byte %s" % grouped(at))
    with open(os.path.join(work, "random.bin"), "wb") as noise:
        noise.write(random.Random(1057).randbytes(40000))
    out["random"] = tool.run(["list", "random.bin"], work)
    return out


def free_bytes(path):
    disk = os.statvfs(path)
    return disk.f_bavail * disk.f_frsize


def ceiling_example(build, scratch, limits):
    """The ceiling: ZV.EXE made sparse so that the release has one byte
    more than any drive can hold free beside it, then one byte more than its
    fields describe. The first is a real release of 2 GiB, removed at once;
    the second is refused before anything is written. None where the disk
    has no room for the first."""
    warned = limits["kReleaseLimit"] - limits["kSpaceMargin"] + 1
    if free_bytes(scratch) < warned + ROOM_TO_SPARE:
        return None
    work = work_directory(build, scratch, "ceiling", "members", "zv-install")
    members = os.path.join(work, "members")
    others = sum(os.path.getsize(os.path.join(members, n)) for n in os.listdir(members) if n != "ZV.EXE")
    tool = Tool(build, "zv-release")
    args = ["pack", "-o", "big.exe", "--installer", "zv-install", "members"]
    runs = []
    for size, note in [(warned, ""),
                       (limits["kReleaseLimit"] + 1,
                        "# ZV.EXE %s bytes longer" % grouped(limits["kReleaseLimit"] + 1 - warned))]:
        os.truncate(os.path.join(members, "ZV.EXE"), size - limits["kHeaderSize"] - others)
        runs.append(tool.run(args, work, note))
        if os.path.exists(os.path.join(work, "big.exe")):
            os.remove(os.path.join(work, "big.exe"))
    return "".join(runs)


def fenced(*parts):
    return "```\n" + "".join(p if p.endswith("\n") else p + "\n" for p in parts) + "```\n"


def abbreviated(json_run):
    """The JSON example shows the first member and leaves the others out."""
    kept, skipping = [], False
    for line in json_run.split("\n"):
        if skipping:
            if line.startswith("  ]"):
                kept += ["    ...", line]
                skipping = False
            continue
        kept.append(line)
        skipping = line == "    },"
    return "\n".join(kept)


def rows(listing, numbers):
    """A listing with only the member rows `numbers`, each run of the
    others as one " ..." line."""
    kept = []
    for line in listing.rstrip("\n").split("\n"):
        m = re.match(r"^ ?(\d+)  ", line)
        if m and int(m.group(1)) not in numbers:
            if kept[-1] != " ...":
                kept.append(" ...")
            continue
        kept.append(line)
    return "\n".join(kept) + "\n"


# The README's example runs in a folder of its own inside the build, so
# that what it makes stays out of the sources.
README_SCRATCH = "$ mkdir -p build/example && cd build/example\n"


def example_blocks(build, scratch, limits):
    doc = examples(build, scratch, "plain", "", True)
    readme = examples(build, scratch, "readme/example", "../", False)
    blocks = {
        "readme-release": fenced(README_SCRATCH, readme["pack"], readme["list"], readme["verify"],
                                 readme["extract"]),
        "release-list": fenced(doc["pack"], doc["list"]),
        "release-damaged": fenced(rows(doc["damaged-list"], {7})),
        "release-not-a-release": fenced(doc["random"]),
        "release-json": fenced(abbreviated(doc["json"])),
        "release-verify": fenced(doc["verify"], doc["damaged-verify"]),
        "release-extract": fenced(doc["extract"]),
    }
    ceiling = ceiling_example(build, scratch, limits)
    if ceiling is not None:
        blocks["release-ceiling"] = fenced(ceiling)
    return blocks


# ---- Rewriting, or checking, the documents.

INLINE = re.compile(r"<!-- figure:([\w-]+) -->(.*?)<!-- /figure -->")
BLOCK = re.compile(r"(<!-- figures:([\w-]+):begin -->\n)(.*?)(<!-- figures:\2:end -->)", re.S)


class Marks:
    """The marked figures of the documents against what the build gives:
    `stale` names each one that differs, `used` every key met, `unchecked`
    the examples the build could not give this time (left as they are)."""

    def __init__(self, figures, blocks, unavailable=()):
        self.figures, self.blocks, self.unavailable = figures, blocks, set(unavailable)
        self.stale, self.used, self.unchecked = [], set(), set()

    def _known(self, table, kind, key, name, unavailable=()):
        if key not in table and key not in unavailable:
            raise FigureError("%s names the unknown %s %s" % (name, kind, key))
        self.used.add(key)

    def rewrite(self, text, name):
        """`text` with every mark as the build gives it."""
        def figure(m):
            key, old = m.group(1), m.group(2)
            self._known(self.figures, "figure", key, name)
            value = self.figures[key]
            if old != value:
                self.stale.append("%s: %s is %s, the build gives %s" % (name, key, old, value))
            return "<!-- figure:%s -->%s<!-- /figure -->" % (key, value)

        def example(m):
            key, old = m.group(2), m.group(3)
            self._known(self.blocks, "example", key, name, self.unavailable)
            if key not in self.blocks:
                self.unchecked.add(key)
                return m.group(0)
            value = self.blocks[key]
            if old != value:
                first = next((a + "  /  " + b for a, b in zip(old.split("\n"), value.split("\n")) if a != b),
                             "its length differs")
                self.stale.append("%s: example %s differs from the build: %s" % (name, key, first.strip()))
            return m.group(1) + value + m.group(4)

        return BLOCK.sub(example, INLINE.sub(figure, text))


def documents(root):
    docs = os.path.join(root, "docs")
    return [os.path.join(root, "README.md")] + sorted(
        os.path.join(docs, n) for n in os.listdir(docs) if n.endswith(".md"))


def update(root, marks, check):
    """Rewrites (or with `check` only reads) every document; the exit code."""
    for path in documents(root):
        with open(path) as document:
            text = document.read()
        new = marks.rewrite(text, os.path.relpath(path, root))
        if new != text and not check:
            with open(path, "w") as document:
                document.write(new)
    for key in sorted(marks.unchecked):
        print("doc_figures: example %s left as it is: the disk has no room for its 2 GiB release" % key)
    if check and marks.stale:
        print("\n".join(marks.stale))
        print("%d figure(s) of the documents disagree with the build; run scripts/doc_figures.py to rewrite them"
              % len(marks.stale))
        return 1
    if check:
        print("every marked figure (%d) agrees with the build" % (len(marks.used) - len(marks.unchecked)))
    else:
        print("rewrote %d stale figure(s); %d marked in all" % (len(marks.stale), len(marks.used)))
    return SKIPPED if marks.unchecked else 0


def main(argv):
    paragraphs = __doc__.split("\n\n")
    parser = argparse.ArgumentParser(prog="doc_figures.py", description=paragraphs[0],
                                     epilog="\n\n".join(paragraphs[2:]),
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="name each stale figure and write nothing")
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"), help="the build (default build/)")
    args = parser.parse_args(argv)
    build = os.path.abspath(args.build)
    try:
        limits = constants(build)
        figures = dos_figures(build, limits)
        with tempfile.TemporaryDirectory(prefix="zv-doc-figures.") as scratch:
            blocks = example_blocks(build, scratch, limits)
        return update(ROOT, Marks(figures, blocks, unavailable={"release-ceiling"}), args.check)
    except (FigureError, OSError) as error:
        print("doc_figures: %s" % error, file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
