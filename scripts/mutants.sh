#!/usr/bin/env bash
# Mutation testing by hand: plants one small fault at a time in the named
# source files, builds each mutant with the default preset and runs the
# tests that cover the file's folder; prints the score and every mutant the
# tests let through as a one-line diff. A developer's tool, not part of CI.
#
#   scripts/mutants.sh [-j N] [-t SECONDS] [-R REGEX] [-k] FILE...
#
# -j N        mutants built and tested side by side, each in its own copy of
#             the tree with its own build/ (default 4)
# -t SECONDS  deadline of each test of a mutant (default 60); a test past it
#             fails, which kills the mutant
# -R REGEX    the ctest regex to run instead of the folder's own
# -k          keep the scratch copies and mutants.log, each mutant with its
#             outcome and the test that killed it (the path is printed)
#
# The faults: a comparison swapped for its neighbours (< <=, > >=, == !=),
# + and - exchanged, an integer constant plus or minus one, && and ||
# exchanged, a ! dropped, a call statement removed; only on lines that hold
# code, never in comments, strings or preprocessor lines. A mutant that does
# not build is not counted. The working tree is never written: the copies
# are taken from it (uncommitted changes included) under a scratch folder.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=4
timeout=60
regex=
keep=0
while getopts 'j:t:R:kh' option; do
    case $option in
    j) jobs=$OPTARG ;;
    t) timeout=$OPTARG ;;
    R) regex=$OPTARG ;;
    k) keep=1 ;;
    *) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [ $# -eq 0 ]; then
    echo "usage: scripts/mutants.sh [-j N] [-t SECONDS] [-R REGEX] [-k] FILE..." >&2
    exit 2
fi
files=()
for file in "$@"; do
    [ -f "$file" ] || file=$root/$file
    [ -f "$file" ] || { echo "mutants.sh: no such file: $1" >&2; exit 2; }
    files+=("$(realpath --relative-to="$root" "$file")")
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zv-mutants.XXXXXX")
chmod 755 "$scratch"  # some tests run the programs again as an unprivileged user
if [ "$keep" = 0 ]; then trap 'rm -rf "$scratch"' EXIT; else echo "copies kept in $scratch" >&2; fi

# One copy of the tree per job, each configured and built once.
echo "building $jobs copies of the tree in $scratch ..." >&2
for ((n = 0; n < jobs; n++)); do
    mkdir -p "$scratch/copy$n"
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
        tar --null --ignore-failed-read -cf - -T - 2>/dev/null) | tar -xf - -C "$scratch/copy$n"
done
for ((n = 0; n < jobs; n++)); do
    (cd "$scratch/copy$n" && cmake --preset default >/dev/null &&
        cmake --build --preset default -j2 >"$scratch/build$n.log" 2>&1) ||
        { tail -20 "$scratch/build$n.log" >&2; echo "mutants.sh: the unmutated tree does not build" >&2; exit 1; } &
done
for ((n = 0; n < jobs; n++)); do wait -n || exit 1; done

export MUTANTS_JOBS=$jobs MUTANTS_TIMEOUT=$timeout MUTANTS_REGEX=$regex MUTANTS_SCRATCH=$scratch
python3 - "${files[@]}" </dev/null <<'PYTHON'
import os, re, subprocess, sys, threading, queue

scratch = os.environ["MUTANTS_SCRATCH"]
jobs = int(os.environ["MUTANTS_JOBS"])
timeout = int(os.environ["MUTANTS_TIMEOUT"])

# The tests that cover each folder. The core's unit tests run again under
# ASan and UBSan, which see a read past a buffer that changes no outcome.
CORE = r"^(unit|e2e)\.|^robustness\.sanitized\.core_tests$"
FOLDERS = [
    ("installer/", CORE),
    ("upgrade/", CORE),
    ("messages/", CORE),
    ("platform/posix/", r"^(posix|e2e)\."),
    ("platform/", r"^(unit|posix|e2e)\."),
    # The documents' examples pin what the producer prints for seed 0.
    ("tools/release/", r"^(release|docs)\."),
    ("tools/standins/", r"^(standins|e2e)\."),
]

def tests_for(path):
    if os.environ["MUTANTS_REGEX"]:
        return os.environ["MUTANTS_REGEX"]
    for folder, regex in FOLDERS:
        if path.startswith(folder):
            return regex
    sys.exit("mutants.sh: no tests are known for %s; name them with -R" % path)

def code_mask(text):
    """The text with comments, strings and character literals blanked, so
    that faults are planted in code alone; lengths stay the same."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i)); i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j])); i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (j - i - 1) + c); i = j + 1
        else:
            out.append(c); i += 1
    return "".join(out)

BINARY = {"<": ["<="], "<=": ["<"], ">": [">="], ">=": [">"], "==": ["!="], "!=": ["=="],
          "&&": ["||"], "||": ["&&"], "+": ["-"], "-": ["+"], "+=": ["-="], "-=": ["+="]}
CALL = re.compile(r"^(\s*)((?:[A-Za-z_]\w*(?:::|\.|->))*[A-Za-z_]\w*\(.*\);)\s*$")
NOT_CALLS = ("return", "if", "while", "for", "switch", "case", "sizeof", "delete", "throw")

def mutants(line, masked):
    """(start, end, replacement) for each fault of one line."""
    if masked.lstrip().startswith("#") or not masked.strip():
        return
    # Binary operators written with a space on each side, as the sources do;
    # that leaves template brackets, unary minus and shifts alone.
    for m in re.finditer(r"(?<= )(<=|>=|==|!=|&&|\|\||\+=|-=|<|>|\+|-)(?= )", masked):
        for other in BINARY[m.group(1)]:
            yield m.start(), m.end(), other
    for m in re.finditer(r"(?<![\w.])(0[xX][0-9A-Fa-f]+|\d+)([uUlL]*)(?![\w.])", masked):
        text = m.group(1)
        hexa = text.lower().startswith("0x")
        octal = not hexa and len(text) > 1 and text.startswith("0")  # a mode such as 0666
        value = int(text, 8 if octal else 0)
        for v in (value + 1, value - 1):
            if v >= 0:
                yield m.start(1), m.end(1), ("0x%0*X" % (len(text) - 2, v) if hexa
                                             else "0%o" % v if octal else str(v))
    for m in re.finditer(r"!(?!=)", masked):
        yield m.start(), m.end(), ""
    call = CALL.match(masked)
    if call and not call.group(2).startswith(NOT_CALLS) and " = " not in call.group(2):
        yield call.start(2), call.end(2), ";"

def plan(path):
    text = open(os.path.join(scratch, "copy0", path)).read()
    masked = code_mask(text)
    lines, mlines = text.split("\n"), masked.split("\n")
    for number, (line, mline) in enumerate(zip(lines, mlines), 1):
        for start, end, replacement in mutants(line, mline):
            mutant = line[:start] + replacement + line[end:]
            yield path, number, line, mutant, text

work = queue.Queue()
for path in sys.argv[1:]:
    for item in plan(path):
        work.put(item)
total = work.qsize()
results, lock = [], threading.Lock()
log = open(os.path.join(scratch, "mutants.log"), "w")  # each mutant, its outcome and the test that killed it

def run(copy, args, limit):
    try:
        return subprocess.run(args, cwd=copy, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              stdin=subprocess.DEVNULL, timeout=limit).returncode
    except subprocess.TimeoutExpired:
        return -1

def worker(n):
    copy = os.path.join(scratch, "copy%d" % n)
    while True:
        try:
            path, number, line, mutant, text = work.get_nowait()
        except queue.Empty:
            return
        target = os.path.join(copy, path)
        lines = text.split("\n")
        lines[number - 1] = mutant
        with open(target, "w") as f:
            f.write("\n".join(lines))
        killer = ""
        # The build runs programs of the tree (the sample release is packed
        # by zv-release), which a mutant can make loop for ever; a build of
        # one changed file takes a minute or two, so ten is a hang.
        if run(copy, ["cmake", "--build", "--preset", "default", "-j2"], 600) != 0:
            outcome = "stillborn"
        else:
            code = run(copy, ["ctest", "--preset", "default", "-j2", "--stop-on-failure",
                              "--timeout", str(timeout), "-R", tests_for(path)], 20 * timeout + 600)
            outcome = "killed" if code != 0 else "survived"
            if code != 0:
                # A test that fails only now and then (a deadline on a busy
                # machine) must not count as a kill: the failed tests run
                # once more, and the mutant is killed only if they fail again.
                failed = os.path.join(copy, "build/Testing/Temporary/LastTestsFailed.log")
                killer = open(failed).read().split("\n")[0].split(":", 1)[-1] if os.path.exists(failed) else "?"
                if run(copy, ["ctest", "--preset", "default", "--rerun-failed", "--timeout", str(timeout)],
                       20 * timeout + 600) == 0:
                    outcome = "survived"
                    killer = "flaky: " + killer
        with open(target, "w") as f:
            f.write(text)
        with lock:
            results.append((path, number, line, mutant, outcome))
            log.write("%s:%d: %s: %s %s\n" % (path, number, outcome, mutant.strip(), killer))
            log.flush()
            sys.stderr.write("\r%d/%d mutants" % (len(results), total))
            sys.stderr.flush()

# The tests must pass on the unmutated tree, or every mutant would count
# as killed.
for regex in sorted(set(tests_for(path) for path in sys.argv[1:])):
    if run(os.path.join(scratch, "copy0"), ["ctest", "--preset", "default", "-j4", "--timeout", str(timeout),
                                            "-R", regex], 20 * timeout + 600) != 0:
        sys.exit("mutants.sh: the tests %s fail on the unmutated tree" % regex)

threads = [threading.Thread(target=worker, args=(n,)) for n in range(jobs)]
for t in threads: t.start()
for t in threads: t.join()
sys.stderr.write("\n")

for path in sys.argv[1:]:
    mine = sorted(r for r in results if r[0] == path)
    killed = sum(r[4] == "killed" for r in mine)
    survived = [r for r in mine if r[4] == "survived"]
    stillborn = sum(r[4] == "stillborn" for r in mine)
    counted = killed + len(survived)
    score = 100.0 * killed / counted if counted else 100.0
    print("%s: %d of %d mutants killed (%.0f%%), %d survived, %d did not build"
          % (path, killed, counted, score, len(survived), stillborn))
    for _, number, line, mutant, _ in survived:
        print("  %s:%d: %s  =>  %s" % (path, number, line.strip(), mutant.strip()))
PYTHON
