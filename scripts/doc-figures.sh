#!/usr/bin/env bash
# The figures of the build that the documents quote, written from the build
# itself: sizes, allocation and stack of the DOS programs, and the example
# runs of zv-release on the sample release.
#
#   scripts/doc-figures.sh [--check] [BUILD]
#
# Rewrites in place, in README.md and docs/*.md, every marked figure
# (<!-- figure:NAME -->VALUE<!-- /figure -->) and every marked example
# (the lines between <!-- figures:NAME:begin --> and <!-- figures:NAME:end -->)
# from BUILD (default build/, built with the default preset). With --check
# nothing is written: each stale figure is named and the exit code is 1.
# The test docs.figures_match_the_build runs the check.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
check=0
if [ "${1:-}" = --check ]; then check=1; shift; fi
case ${1:-} in -h | --help) sed -n '2,13s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
build=$(cd "${1:-$root/build}" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zv-doc-figures.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

export DOC_ROOT=$root DOC_BUILD=$build DOC_SCRATCH=$scratch DOC_CHECK=$check
exec python3 - </dev/null <<'PYTHON'
import json, os, random, re, shutil, struct, subprocess, sys

root, build, scratch = os.environ["DOC_ROOT"], os.environ["DOC_BUILD"], os.environ["DOC_SCRATCH"]
check = os.environ["DOC_CHECK"] == "1"

def grouped(n):
    return "{:,}".format(n)

def limit(name):
    for header in ("platform/sizes.h", "installer/release_format.h"):
        found = re.search(r"\b%s = (\d+);" % name, open(os.path.join(root, header)).read())
        if found:
            return int(found.group(1))
    raise KeyError(name)

# ---- The DOS programs, read from their MZ headers and link maps as
# platform/dos/figures.cmake reads them.
def dos_program(path):
    data = open(path, "rb").read()
    words = struct.unpack("<14H", data[:28])
    header_paragraphs, min_alloc, ss, sp = words[4], words[5], words[7], words[8]
    size = len(data)
    image = size - header_paragraphs * 16
    code = ss * 16
    data_in_image = image - code
    stack = int(re.search(r"^\.stack +0x[0-9a-f]+ +0x([0-9a-f]+)", open(path + ".map").read(), re.M).group(1), 16)
    return dict(size=size, image=image, code=code, code_paragraphs=ss, data=data_in_image,
                alloc_paragraphs=min_alloc, alloc=min_alloc * 16, bss=sp - data_in_image - stack, stack=stack)

# Frame sizes that g++ -fstack-usage wrote beside the DOS objects.
def frames():
    found = {}
    for dirpath, _, names in os.walk(os.path.join(build, "dos")):
        for name in names:
            if name.endswith(".su"):
                for line in open(os.path.join(dirpath, name)):
                    where, size = line.split("\t")[:2]
                    signature = re.search(r":\d+:\d+:(.*)$", where).group(1)
                    function = re.sub(r"\(.*", "", signature).split()[-1]
                    found[function] = max(found.get(function, 0), int(size))
    return found

figures = {}
dos = dos_program(os.path.join(build, "dos/ZVINST.EXE"))
for key, value in dos.items():
    figures["dos-" + key.replace("_", "-")] = grouped(value)
memory = 256 + dos["image"] + dos["alloc"]
figures["dos-memory"] = grouped(memory)
figures["dos-memory-kib"] = "%.1f" % (memory / 1024)
for name, path in [("pkzip", "dos/standins/PKZIP.EXE"), ("zv", "dos/standins/ZV.EXE"), ("logger", "dos/test/LOGGER.EXE")]:
    figures["dos-%s-size" % name] = grouped(os.path.getsize(os.path.join(build, path)))
for name in ["kDosProgramLimit", "kDosProgramGoal", "kStackSize", "kHeaderSize", "kArchiveTailMax"]:
    figures[name] = grouped(limit(name))
su = frames()
def chain(*functions):
    missing = [f for f in functions if f not in su]
    if missing:
        sys.exit("doc-figures: no stack usage for %s under %s/dos" % (", ".join(missing), build))
    return sum(su[f] for f in functions)
figures["stack-extract-frame"] = grouped(su.get("ExtractFile", 0))
figures["stack-archive-frame"] = grouped(su.get("ArchiveIsWhole", 0))
figures["stack-deepest"] = grouped(chain("RunInstaller", "ExtractFile", "StampFile", "OpenHandle"))
figures["stack-backup"] = grouped(chain("RunInstaller", "RunBackupPhase", "ArchiveFiles", "ArchiveIsWhole"))

# ---- The examples: zv-release run on the sample members in a scratch
# directory, shown with the paths the documents use.
tool = os.path.join(build, "zv-release")
def run(args, cwd, show):
    done = subprocess.run([tool] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    return "$ %s\n%s" % (show, done.stdout.decode("utf-8", "replace"))

def examples(prefix, installer):
    work = os.path.join(scratch, prefix or "plain")
    shutil.copytree(os.path.join(build, "sample"), os.path.join(work, prefix + "members"))
    shutil.copy(os.path.join(build, "zv-install"), os.path.join(work, installer))
    members = prefix + ("sample" if prefix else "members")
    if prefix:
        os.rename(os.path.join(work, prefix + "members"), os.path.join(work, members))
    cli = prefix + "zv-release"
    out = {}
    out["pack"] = run(["pack", "-o", "ZV-1057B.EXE", "--installer", installer, members], work,
                      "%s pack -o ZV-1057B.EXE --installer %s %s" % (cli, installer, members)) if prefix else \
        run(["pack", "--installer", installer, members], work, "%s pack --installer %s %s" % (cli, installer, members))
    out["list"] = run(["list", "ZV-1057B.EXE"], work, cli + " list ZV-1057B.EXE")
    out["verify"] = run(["verify", "ZV-1057B.EXE", members], work, "%s verify ZV-1057B.EXE %s" % (cli, members))
    out["extract"] = run(["extract", "ZV-1057B.EXE", "unpacked"], work, cli + " extract ZV-1057B.EXE unpacked")
    json_run = run(["list", "--json", "ZV-1057B.EXE"], work, cli + " list --json ZV-1057B.EXE")
    out["json"] = json_run
    # One byte of member 7 changed: its offset from the table, the byte
    # from the middle of the member.
    table = json.loads(json_run.split("\n", 1)[1])
    seventh = table["members"][6]
    at = seventh["length"] * 5 // 8 + 1
    release = bytearray(open(os.path.join(work, "ZV-1057B.EXE"), "rb").read())
    release[seventh["offset"] + at] ^= 0x5A
    open(os.path.join(work, "ZV-1057B.EXE"), "wb").write(release)
    out["changed-at"] = grouped(at)
    out["damaged-list"] = run(["list", "ZV-1057B.EXE"], work, cli + " list ZV-1057B.EXE")
    out["damaged-verify"] = run(["verify", "ZV-1057B.EXE", members], work,
                                "%s verify ZV-1057B.EXE %s      # member 7 changed at its byte %s"
                                % (cli, members, grouped(at)))
    open(os.path.join(work, "random.bin"), "wb").write(random.Random(1057).randbytes(40000))
    out["random"] = run(["list", "random.bin"], work, cli + " list random.bin")
    # The ceiling: ZV.EXE made sparse so that the release has one byte
    # more than any drive can hold free beside it, then one byte more than
    # its fields describe. The second is refused before anything is
    # written; the first would write 2 GiB, so its lines are the ones the
    # program prints for that size (tests/release/ceiling_test.cpp sees
    # their words on a real release).
    big = os.path.join(work, "big")
    shutil.copytree(os.path.join(work, members), big)
    others = sum(os.path.getsize(os.path.join(big, n)) for n in os.listdir(big) if n != "ZV.EXE")
    header = limit("kHeaderSize")
    warned = limit("kReleaseLimit") - limit("kSpaceMargin") + 1
    os.truncate(os.path.join(big, "ZV.EXE"), limit("kReleaseLimit") + 1 - header - others)
    refused = run(["pack", "-o", "big.exe", "--installer", installer, "big"], work,
                  cli + " pack -o big.exe --installer %s %s   # ZV.EXE 65,536 bytes longer" % (installer, members))
    refused = refused.replace(" big/ZV.EXE", " %s/ZV.EXE" % members)
    installer_size = os.path.getsize(os.path.join(work, installer))
    shortfall = warned + limit("kSpaceMargin") - limit("kReleaseLimit")
    out["ceiling"] = ("$ %s pack -o big.exe --installer %s %s\n" % (cli, installer, members) +
                      "big.exe: %d bytes, installer %d bytes, seed 0\n" % (warned, installer_size) +
                      "zv-release: warning: big.exe has %d bytes: a new installation needs %d bytes of free space "
                      "more than any drive reports; only an upgrade that replaces %d or more bytes can install it\n"
                      % (warned, shortfall, shortfall) + refused)
    return out

def fenced(*parts):
    return "```\n" + "".join(p if p.endswith("\n") else p + "\n" for p in parts) + "```\n"

# The JSON example shows the first member and leaves the others out.
def abbreviated(json_run):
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
    kept = []
    for line in listing.rstrip("\n").split("\n"):
        m = re.match(r"^ ?(\d+)  ", line)
        if m and int(m.group(1)) not in numbers:
            if kept[-1] != " ...":
                kept.append(" ...")
            continue
        kept.append(line)
    return "\n".join(kept) + "\n"

doc = examples("", "zv-install")
readme = examples("build/", "build/zv-install")
blocks = {
    "readme-release": fenced(readme["pack"], readme["list"], readme["verify"], readme["extract"]),
    "release-ceiling": fenced(doc["ceiling"]),
    "release-list": fenced(doc["pack"], doc["list"]),
    "release-damaged": fenced(rows(doc["damaged-list"], {7})),
    "release-not-a-release": fenced(doc["random"]),
    "release-json": fenced(abbreviated(doc["json"])),
    "release-verify": fenced(doc["verify"], doc["damaged-verify"]),
    "release-extract": fenced(doc["extract"]),
}

# ---- Rewriting, or checking, the documents.
inline = re.compile(r"<!-- figure:([\w-]+) -->(.*?)<!-- /figure -->")
block = re.compile(r"(<!-- figures:([\w-]+):begin -->\n)(.*?)(<!-- figures:\2:end -->)", re.S)
stale, used = [], set()
paths = [os.path.join(root, "README.md")] + sorted(
    os.path.join(root, "docs", n) for n in os.listdir(os.path.join(root, "docs")) if n.endswith(".md"))
def known(table, kind, key, name):
    if key not in table:
        sys.exit("doc-figures: %s names the unknown %s %s" % (name, kind, key))
    used.add(key)
    return table[key]

for path in paths:
    text = open(path).read()
    name = os.path.relpath(path, root)
    def figure(m):
        key, old = m.group(1), m.group(2)
        value = known(figures, "figure", key, name)
        if old != value:
            stale.append("%s: %s is %s, the build gives %s" % (name, key, old, value))
        return "<!-- figure:%s -->%s<!-- /figure -->" % (key, value)
    def example(m):
        key, old = m.group(2), m.group(3)
        value = known(blocks, "example", key, name)
        if old != value:
            first = next((a + "  /  " + b for a, b in zip(old.split("\n"), value.split("\n")) if a != b),
                         "its length differs")
            stale.append("%s: example %s differs from the build: %s" % (name, key, first.strip()))
        return m.group(1) + value + m.group(4)
    new = block.sub(example, inline.sub(figure, text))
    if new != text and not check:
        open(path, "w").write(new)

if check:
    if stale:
        print("\n".join(stale))
        print("%d figure(s) of the documents disagree with the build; run scripts/doc-figures.sh to rewrite them"
              % len(stale))
        sys.exit(1)
    print("every marked figure (%d) agrees with the build" % len(used))
else:
    print("rewrote %d stale figure(s); %d marked in all" % (len(stale), len(used)))
PYTHON
