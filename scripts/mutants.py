#!/usr/bin/env python3
"""Plants one small fault at a time in the named source files, builds each
mutant with the default preset and runs the tests that cover the file's
folder; prints the score and every mutant the tests let through as a
one-line diff. A developer's tool, not part of the test run.

  scripts/mutants.py [-j N] [-t SECONDS] [-R REGEX] [-E REGEX] [--dos] [-k] [--list] FILE...

The faults, each on code alone (never in comments, strings or preprocessor
lines):
  comparison     < <= > >= == != swapped for a neighbour
  arithmetic     + and -, += and -= exchanged
  constant       an integer constant plus or minus one
  logical        && and || exchanged
  negation       a ! dropped
  operand        each operand of && and || replaced by true and by false
  deleted        a break, continue, return, assignment, increment or call
                 statement replaced by {}
  cast           a widening integer cast removed: static_cast<int64_t>(a) + b
                 becomes (a) + b
  swapped        two adjacent call statements exchanged
  bound          a loop's bound one less and one more
  argument       an argument that names a variable replaced by another local
                 variable or parameter of the same type in scope there
The last six read the file's syntax tree through libclang (Debian's
python3-clang). Mutants that give the same file are planted once.

A mutant that makes a test fail (or run past its deadline) is killed; one
that leaves every test passing survived. A mutant that does not build is
not counted. The tests must pass on the unmutated tree first, or nothing is
scored; a kill whose failed tests pass when run once more is a survivor of
a flaky test. The working tree is never written: each job builds in a copy
of it (uncommitted changes included) under a scratch folder.
"""
import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from typing import NamedTuple

# The tests that cover each folder. The core's unit tests run again under
# ASan and UBSan, which see a read past a buffer that changes no outcome.
CORE = r"^(unit|e2e)\.|^robustness\.sanitized\.core_tests$"
FOLDERS = [
    ("installer/", CORE),
    ("upgrade/", CORE),
    ("messages/", CORE),
    ("platform/posix/", r"^(posix|e2e)\."),
    ("platform/dos/", None),  # the DOS tests alone, with --dos
    ("platform/", r"^(unit|posix|e2e)\."),
    # The documents' examples pin what the producer prints for seed 0.
    ("tools/release/", r"^(release|docs)\."),
    ("tools/standins/", r"^(standins|e2e)\."),
]
# The code that the DOS program is built from, whose DOS tests --dos adds.
DOS_CODE = ("installer/", "upgrade/", "messages/", "platform/")
DOS_TESTS = r"^dos\."


def fail(message):
    sys.exit("mutants.py: " + message)


def tests_for(path, regex=None, dos=False):
    """The ctest regex of the tests that judge a mutant of path."""
    if regex:
        return regex
    for folder, own in FOLDERS:
        if path.startswith(folder):
            if dos and path.startswith(DOS_CODE):
                return DOS_TESTS if own is None else own + "|" + DOS_TESTS
            if own is None:
                fail("the tests of %s are the DOS tests: add --dos" % path)
            return own
    fail("no tests are known for %s; name them with -R" % path)


# ---- What a fault is ---------------------------------------------------------

class Mutant(NamedTuple):
    """One fault: text[start:end] of a file becomes replacement."""
    start: int
    end: int
    replacement: str
    operator: str

    def apply(self, text):
        return text[:self.start] + self.replacement + text[self.end:]

    def line(self, text):
        return text.count("\n", 0, self.start) + 1

    def diff(self, text):
        """The lines the fault touches, before and after, each on one line."""
        first = text.rfind("\n", 0, self.start) + 1
        last = text.find("\n", self.end)
        last = len(text) if last < 0 else last
        before = text[first:last]
        after = before[:self.start - first] + self.replacement + before[self.end - first:]
        return " ".join(before.split()), " ".join(after.split())


def code_mask(text):
    """The text with comments, strings and character literals blanked, so
    that faults are planted in code alone; offsets stay the same."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j, n - 1)
            out.append(c + " " * (j - i - 1) + text[j])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


# ---- The faults found in the text ----------------------------------------------

BINARY = {"<": ["<="], "<=": ["<"], ">": [">="], ">=": [">"], "==": ["!="], "!=": ["=="],
          "&&": ["||"], "||": ["&&"], "+": ["-"], "-": ["+"], "+=": ["-="], "-=": ["+="]}
KIND = {"&&": "logical", "||": "logical", "+": "arithmetic", "-": "arithmetic",
        "+=": "arithmetic", "-=": "arithmetic"}


def token_mutants(masked):
    """The operators, constants and negations of each code line."""
    offset = 0
    for line in masked.split("\n"):
        if line.strip() and not line.lstrip().startswith("#"):
            # Binary operators written with a space on each side, as the
            # sources do; that leaves template brackets, unary minus and
            # shifts alone.
            for m in re.finditer(r"(?<= )(<=|>=|==|!=|&&|\|\||\+=|-=|<|>|\+|-)(?= )", line):
                for other in BINARY[m.group(1)]:
                    yield Mutant(offset + m.start(), offset + m.end(), other, KIND.get(m.group(1), "comparison"))
            for m in re.finditer(r"(?<![\w.])(0[xX][0-9A-Fa-f]+|\d+)([uUlL]*)(?![\w.'])", line):
                digits = m.group(1)
                hexa = digits.lower().startswith("0x")
                # A leading zero makes C++ read the digits as octal (a file mode).
                octal = not hexa and len(digits) > 1 and digits.startswith("0")
                value = int(digits, 16 if hexa else 8 if octal else 10)
                for v in (value + 1, value - 1):
                    if v >= 0:
                        text = "0x%0*X" % (len(digits) - 2, v) if hexa else "0%o" % v if octal else str(v)
                        yield Mutant(offset + m.start(1), offset + m.end(1), text, "constant")
            for m in re.finditer(r"!(?!=)", line):
                yield Mutant(offset + m.start(), offset + m.end(), "", "negation")
        offset += len(line) + 1


# ---- The faults found in the syntax tree ---------------------------------------

def load_clang():
    try:
        import clang.cindex as cindex
    except ImportError:
        # Debian's python3-clang installs for the system's Python; another
        # python3 ahead of it on PATH finds it there.
        sys.path.append("/usr/lib/python3/dist-packages")
        try:
            import clang.cindex as cindex
        except ImportError:
            fail("needs libclang's Python module: Debian's python3-clang (scripts/setup.sh installs it)")
    return cindex


def compile_flags(root, build, path):
    """The include paths, definitions and language of path's compile in
    build/compile_commands.json, or of the project's usual compile."""
    flags = ["-x", "c++", "-std=c++17", "-I" + root]
    database = os.path.join(build, "compile_commands.json")
    if not os.path.exists(database):
        return flags
    import json
    target = os.path.realpath(os.path.join(root, path))
    for entry in json.load(open(database)):
        source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        # The copies share the working tree's relative paths.
        if not source.endswith(os.sep + path) and source != target:
            continue
        words = entry.get("arguments") or shlex.split(entry["command"])
        keep, i = [], 1
        while i < len(words):
            w = words[i]
            if w in ("-I", "-isystem", "-D", "-include") and i + 1 < len(words):
                keep += [w, os.path.join(entry["directory"], words[i + 1]) if w != "-D" else words[i + 1]]
                i += 2
                continue
            if w.startswith("-I"):
                keep.append("-I" + os.path.join(entry["directory"], w[2:]))
            elif w.startswith(("-D", "-std=", "-isystem")):
                keep.append(w)
            i += 1
        return ["-x", "c++"] + keep
    return flags


SCOPES = ("COMPOUND_STMT", "FOR_STMT", "IF_STMT", "WHILE_STMT", "SWITCH_STMT", "CXX_FOR_RANGE_STMT",
          "CXX_CATCH_STMT")
FUNCTIONS = ("FUNCTION_DECL", "CXX_METHOD", "CONSTRUCTOR", "DESTRUCTOR", "FUNCTION_TEMPLATE",
             "LAMBDA_EXPR", "CONVERSION_FUNCTION")
LOOPS = ("FOR_STMT", "WHILE_STMT", "DO_STMT")
WITH_PARENS = ("IF_STMT", "FOR_STMT", "WHILE_STMT", "SWITCH_STMT")
RELATIONAL = ("<", "<=", ">", ">=")
PRIMARY = ("DECL_REF_EXPR", "INTEGER_LITERAL", "MEMBER_REF_EXPR", "CALL_EXPR", "ARRAY_SUBSCRIPT_EXPR",
           "PAREN_EXPR", "CXX_BOOL_LITERAL_EXPR")


class Node:
    """A cursor of the file with its parent, offsets and children."""

    def __init__(self, cursor, parent):
        self.cursor = cursor
        self.kind = cursor.kind.name
        self.parent = parent
        self.start = cursor.extent.start.offset
        self.end = cursor.extent.end.offset
        self.children = []


class Tree:
    def __init__(self, cindex, path, text, flags):
        self.text = text
        self.masked = code_mask(text)
        index = cindex.Index.create()
        unit = index.parse(path, args=flags)
        self.errors = [str(d) for d in unit.diagnostics if d.severity >= cindex.Diagnostic.Error]
        self.root = Node(unit.cursor, None)
        self.nodes = []
        own = os.path.realpath(path)
        stack = [(self.root, c) for c in unit.cursor.get_children()
                 if c.location.file and os.path.realpath(c.location.file.name) == own]
        stack.reverse()
        while stack:
            parent, cursor = stack.pop()
            node = Node(cursor, parent)
            parent.children.append(node)
            self.nodes.append(node)
            stack.extend(reversed([(node, c) for c in cursor.get_children()]))

    def source(self, node):
        return self.text[node.start:node.end]

    def closing_paren(self, node):
        """Where the parenthesis after the statement's keyword closes."""
        depth, i = 0, self.masked.index("(", node.start)
        while i < node.end:
            c = self.masked[i]
            depth += c == "("
            depth -= c == ")"
            if depth == 0:
                return i
            i += 1
        return node.end

    def semicolon_after(self, end):
        """The offset past the ; that ends a statement whose text ends at
        end, or None when something else follows."""
        m = re.compile(r"\s*;").match(self.masked, end)
        return m.end() if m else None

    def operator(self, node):
        """The spelling of a binary operator: the text between its operands."""
        if len(node.children) != 2:
            return None
        return self.masked[node.children[0].end:node.children[1].start].strip()


def bare(node):
    """The expression under implicit conversions and parentheses."""
    while node.kind in ("UNEXPOSED_EXPR", "PAREN_EXPR") and len(node.children) == 1:
        node = node.children[0]
    return node


def in_statement_position(tree, node):
    parent = node.parent
    if parent is None:
        return False
    if parent.kind == "COMPOUND_STMT":
        return True
    if parent.kind in WITH_PARENS:
        return node.start > tree.closing_paren(parent)
    if parent.kind == "DO_STMT":
        return node is parent.children[0]
    if parent.kind in ("CASE_STMT", "DEFAULT_STMT", "LABEL_STMT"):
        return node is parent.children[-1]
    return False


def is_call(node):
    return bare(node).kind == "CALL_EXPR"


def is_assignment(tree, node):
    if node.kind == "COMPOUND_ASSIGNMENT_OPERATOR":
        return True
    if node.kind == "BINARY_OPERATOR":
        return tree.operator(node) == "="
    if node.kind == "UNARY_OPERATOR":
        spelled = tree.masked[node.start:node.end].replace(" ", "")
        return spelled.startswith(("++", "--")) or spelled.endswith(("++", "--"))
    return False


def plain_type(type_):
    """A type's canonical spelling without its top-level const."""
    spelling = type_.get_canonical().spelling
    spelling = re.sub(r"\s*&+$", "", spelling)
    spelling = re.sub(r"\s+const$", "", spelling)
    return re.sub(r"^const\s+", "", spelling) if "*" not in spelling else spelling


def integer_size(type_):
    canonical = type_.get_canonical()
    name = canonical.kind.name
    integers = ("CHAR_S", "CHAR_U", "SCHAR", "UCHAR", "SHORT", "USHORT", "INT", "UINT", "LONG", "ULONG",
                "LONGLONG", "ULONGLONG", "WCHAR", "CHAR16", "CHAR32", "INT128", "UINT128")
    return canonical.get_size() if name in integers else None


def final_return(node):
    """A return of a value that ends a function, which cannot go and
    leave a mutant that builds."""
    body = node.parent
    return node.kind == "RETURN_STMT" and node.children and body.kind == "COMPOUND_STMT" and \
        body.children[-1] is node and body.parent is not None and body.parent.kind in FUNCTIONS


def deleted_statement(tree, node):
    """{} in place of a statement and its ;."""
    if not in_statement_position(tree, node) or final_return(node):
        return None
    end = tree.semicolon_after(node.end)
    return Mutant(node.start, end, "{}", "deleted") if end else None


def tree_mutants(tree):
    text = tree.text
    for node in tree.nodes:
        kind = node.kind
        if kind == "BINARY_OPERATOR" and tree.operator(node) in ("&&", "||"):
            for operand in node.children:
                for value in ("true", "false"):
                    yield Mutant(operand.start, operand.end, value, "operand")
        if kind in ("BREAK_STMT", "CONTINUE_STMT", "RETURN_STMT") or \
                (is_assignment(tree, node) or is_call(node)) and in_statement_position(tree, node):
            mutant = deleted_statement(tree, node)
            if mutant:
                yield mutant
        if kind in ("CXX_STATIC_CAST_EXPR", "CSTYLE_CAST_EXPR", "CXX_FUNCTIONAL_CAST_EXPR"):
            operand = [c for c in node.children if c.kind != "TYPE_REF"]
            if len(operand) == 1:
                inner = bare(operand[0])
                wide, narrow = integer_size(node.cursor.type), integer_size(inner.cursor.type)
                if wide and narrow and wide > narrow:
                    yield Mutant(node.start, node.end, "(" + tree.source(operand[0]) + ")", "cast")
        if kind == "COMPOUND_STMT":
            for first, second in zip(node.children, node.children[1:]):
                if is_call(first) and is_call(second):
                    first_end = tree.semicolon_after(first.end)
                    second_end = tree.semicolon_after(second.end)
                    if first_end and second_end:
                        swapped = (text[second.start:second_end] + text[first_end:second.start] +
                                   text[first.start:first_end])
                        yield Mutant(first.start, second_end, swapped, "swapped")
        if kind in LOOPS:
            yield from bound_mutants(tree, node)
        if kind == "CALL_EXPR":
            yield from argument_mutants(tree, node)


def changed_in(tree, loop):
    """The variables that a loop assigns or steps."""
    names = set()
    stack = list(loop.children)
    while stack:
        node = stack.pop()
        stack.extend(node.children)
        if is_assignment(tree, node) and node.children:
            target = bare(node.children[0])
            if target.kind == "DECL_REF_EXPR":
                names.add(target.cursor.spelling)
        if node.kind == "VAR_DECL":
            names.add(node.cursor.spelling)
    return names


def bound_mutants(tree, loop):
    if loop.kind == "DO_STMT":
        condition = loop.children[-1] if len(loop.children) == 2 else None
    else:
        close = tree.closing_paren(loop)
        inside = [c for c in loop.children if c.end <= close and c.kind not in ("DECL_STMT", "VAR_DECL")]
        # for (init; condition; step): the condition is the part between
        # the two semicolons; while (condition): the whole.
        condition = None
        if loop.kind == "FOR_STMT":
            semis = [i for i in range(tree.masked.index("(", loop.start), close) if tree.masked[i] == ";"]
            if len(semis) >= 2:
                for c in inside:
                    if c.start > semis[0] and c.end <= semis[1]:
                        condition = c
        elif inside:
            condition = inside[0]
    if condition is None:
        return
    changed = changed_in(tree, loop)
    stack = [condition]
    while stack:
        node = bare(stack.pop())
        op = tree.operator(node) if node.kind == "BINARY_OPERATOR" else None
        if op in ("&&", "||"):
            stack.extend(node.children)
            continue
        if op not in RELATIONAL:
            continue
        left, right = node.children
        moves = [bare(side).kind == "DECL_REF_EXPR" and bare(side).cursor.spelling in changed
                 for side in (left, right)]
        bound = left if moves == [False, True] else right
        spelled = tree.source(bound)
        if re.fullmatch(r"\d+", spelled):
            changes = [str(int(spelled) - 1), str(int(spelled) + 1)]
        elif bare(bound).kind in PRIMARY:
            changes = [spelled + " - 1", spelled + " + 1"]
        else:
            changes = ["(" + spelled + ") - 1", "(" + spelled + ") + 1"]
        for change in changes:
            yield Mutant(bound.start, bound.end, change, "bound")


def enclosing(node, kinds):
    node = node.parent
    while node is not None and node.kind not in kinds:
        node = node.parent
    return node


def argument_mutants(tree, call):
    function = enclosing(call, FUNCTIONS)
    if function is None:
        return
    # The variables in scope at the call: the function's parameters, and
    # the locals declared before it in a block that holds it.
    candidates = []
    stack = list(function.children)
    while stack:
        node = stack.pop()
        if node.kind in FUNCTIONS:
            continue  # a nested lambda's own names are not in scope here
        stack.extend(node.children)
        if node.kind == "PARM_DECL" and node.parent is function:
            candidates.append(node)
        elif node.kind == "VAR_DECL" and node.end <= call.start:
            scope = enclosing(node, SCOPES)
            if scope is not None and scope.start <= call.start and call.end <= scope.end:
                candidates.append(node)
    arguments = call.children[1:] if call.children else []
    for argument in arguments:
        target = bare(argument)
        while target.kind in ("UNARY_OPERATOR", "CXX_STATIC_CAST_EXPR", "CSTYLE_CAST_EXPR") and target.children:
            target = bare(target.children[-1])
        if target.kind != "DECL_REF_EXPR":
            continue
        declared = target.cursor.referenced
        if declared is None or declared.kind.name not in ("VAR_DECL", "PARM_DECL"):
            continue
        if not any(c.cursor == declared for c in candidates):
            continue  # a global, left alone
        wanted = plain_type(declared.type)
        seen = set()
        for other in candidates:
            name = other.cursor.spelling
            if other.cursor == declared or not name or name in seen or plain_type(other.cursor.type) != wanted:
                continue
            seen.add(name)
            yield Mutant(target.start, target.end, name, "argument")


# ---- The plan ------------------------------------------------------------------

def plan(path, text, flags, cindex=None):
    """Every mutant of one file, in the order of the text, each result once."""
    mutants = list(token_mutants(code_mask(text)))
    tree = Tree(cindex or load_clang(), path, text, flags)
    if tree.errors:
        sys.stderr.write("mutants.py: %s does not parse cleanly, some faults may be missed:\n  %s\n"
                         % (path, "\n  ".join(tree.errors[:5])))
    mutants += tree_mutants(tree)
    unique, seen = [], {text}
    for mutant in sorted(mutants, key=lambda m: (m.start, m.end, m.operator, m.replacement)):
        result = mutant.apply(text)
        if result not in seen:
            seen.add(result)
            unique.append(mutant)
    return unique


def read(path):
    # Latin-1 maps every byte to one character, so offsets are bytes, as
    # libclang counts them, and a file is written back byte for byte.
    with open(path, encoding="latin-1", newline="") as f:
        return f.read()


def write(path, text):
    with open(path, "w", encoding="latin-1", newline="") as f:
        f.write(text)


def shown(text):
    return text.encode("latin-1").decode("utf-8", "replace")


# ---- Running -------------------------------------------------------------------

def run(copy, args, limit):
    try:
        return subprocess.run(args, cwd=copy, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              stdin=subprocess.DEVNULL, timeout=limit).returncode
    except subprocess.TimeoutExpired:
        return -1


def make_copies(root, scratch, jobs):
    files = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                           cwd=root, stdout=subprocess.PIPE, check=True).stdout.split(b"\0")
    copies = []
    for n in range(jobs):
        copy = os.path.join(scratch, "copy%d" % n)
        for name in files:
            if not name:
                continue
            source = os.path.join(root.encode(), name)
            if not os.path.lexists(source) or os.path.isdir(source) and not os.path.islink(source):
                continue  # deleted but not yet staged, or a submodule
            target = os.path.join(copy.encode(), name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(source, target, follow_symlinks=False)
        copies.append(copy)
    return copies


def build_copies(copies, scratch):
    def build(n, copy):
        log = os.path.join(scratch, "build%d.log" % n)
        with open(log, "w") as out:
            ok = subprocess.run(["cmake", "--preset", "default", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"],
                                cwd=copy, stdout=out, stderr=out, stdin=subprocess.DEVNULL).returncode == 0 and \
                subprocess.run(["cmake", "--build", "--preset", "default", "-j2"], cwd=copy, stdout=out,
                               stderr=out, stdin=subprocess.DEVNULL).returncode == 0
        outcome[n] = ok
    outcome = [False] * len(copies)
    threads = [threading.Thread(target=build, args=(n, c)) for n, c in enumerate(copies)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if not all(outcome):
        n = outcome.index(False)
        sys.stderr.write("".join(open(os.path.join(scratch, "build%d.log" % n)).readlines()[-20:]))
        fail("the unmutated tree does not build")


class Job(NamedTuple):
    path: str
    text: str
    mutant: Mutant


def judge(run, copy, tests, timeout, exclude=None):
    """("killed" or "survived", the test that failed) for a mutant that
    built in copy; run(copy, args, limit) gives a command's exit code.
    Tests matching exclude are left out of every run."""
    limit = 20 * timeout + 600
    ctest = ["ctest", "--preset", "default", "-j2", "--no-tests=error", "--timeout", str(timeout)]
    if exclude:
        ctest += ["-E", exclude]
    failed = os.path.join(copy, "build", "Testing", "Temporary", "LastTestsFailed.log")
    if os.path.exists(failed):
        os.remove(failed)  # an earlier mutant's
    if run(copy, ctest + ["--stop-on-failure", "-R", tests], limit) == 0:
        return "survived", ""
    if not os.path.exists(failed):
        return "killed", "the whole run past its deadline"
    with open(failed) as f:
        killer = f.read().split("\n")[0].split(":", 1)[-1]
    # A test that fails only now and then (a deadline on a busy machine)
    # must not count as a kill: the failed tests run once more. When they
    # pass, every test runs once more, since the first run stopped at that
    # failure before tests that may see the mutant every time (the
    # sanitizers); only a clean second run makes the mutant a survivor.
    if run(copy, ctest + ["--rerun-failed"], limit) != 0:
        return "killed", killer
    if run(copy, ctest + ["-R", tests], limit) != 0:
        return "killed", killer + ", then another test of a whole second run"
    return "survived", "flaky: " + killer


def score(options, work, copies, log):
    """Runs every job in the copies side by side; (job, outcome) for each."""
    results, lock = [], threading.Lock()
    timeout = options.timeout
    pending = list(reversed(work))

    def worker(copy):
        while True:
            with lock:
                if not pending:
                    return
                job = pending.pop()
            target = os.path.join(copy, job.path)
            write(target, job.mutant.apply(job.text))
            killer = ""
            # The build runs programs of the tree (the sample release is
            # packed by zv-release), which a mutant can make loop for ever;
            # a build of one changed file takes a minute or two, so ten is
            # a hang.
            if run(copy, ["cmake", "--build", "--preset", "default", "-j2"], 600) != 0:
                outcome = "stillborn"
            else:
                outcome, killer = judge(run, copy, tests_for(job.path, options.regex, options.dos), timeout,
                                        options.exclude)
            write(target, job.text)
            before, after = job.mutant.diff(job.text)
            with lock:
                results.append((job, outcome))
                log.write("%s:%d: %s [%s]: %s  =>  %s %s\n" % (job.path, job.mutant.line(job.text), outcome,
                                                              job.mutant.operator, shown(before), shown(after),
                                                              killer))
                log.flush()
                sys.stderr.write("\r%d/%d mutants" % (len(results), len(work)))
                sys.stderr.flush()

    threads = [threading.Thread(target=worker, args=(c,)) for c in copies]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    sys.stderr.write("\n")
    return results


def report(paths, texts, results, out):
    for path in paths:
        mine = sorted(((job.mutant.start, job.mutant.end, job.mutant.replacement), job, outcome)
                      for job, outcome in ((j, o) for j, o in results if j.path == path))
        killed = sum(o == "killed" for _, _, o in mine)
        survived = [j for _, j, o in mine if o == "survived"]
        stillborn = sum(o == "stillborn" for _, _, o in mine)
        counted = killed + len(survived)
        percent = 100.0 * killed / counted if counted else 100.0
        out.write("%s: %d of %d mutants killed (%.0f%%), %d survived, %d did not build\n"
                  % (path, killed, counted, percent, len(survived), stillborn))
        for job in survived:
            before, after = job.mutant.diff(texts[path])
            out.write("  %s:%d: %s  =>  %s  [%s]\n" % (path, job.mutant.line(texts[path]), shown(before),
                                                       shown(after), job.mutant.operator))


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="scripts/mutants.py", description=__doc__.split("\n\n")[0],
        formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__.split("\n\n", 1)[1])
    parser.add_argument("-j", dest="jobs", type=int, default=4,
                        help="mutants built and tested side by side, each in its own copy of the tree "
                             "with its own build/ (default 4)")
    parser.add_argument("-t", dest="timeout", type=int, default=60,
                        help="deadline of each test of a mutant in seconds (default 60); a test past it "
                             "fails, which kills the mutant")
    parser.add_argument("-R", dest="regex", help="the ctest regex to run instead of the folder's own")
    parser.add_argument("-E", dest="exclude",
                        help="the ctest regex of tests to leave out (a quicker first pass: judge its survivors "
                             "against those tests afterwards)")
    parser.add_argument("--dos", action="store_true",
                        help="also run the DOS tests for code the DOS program is built from (slower)")
    parser.add_argument("-k", dest="keep", action="store_true",
                        help="keep the scratch copies and mutants.log, each mutant with its outcome and the "
                             "test that killed it (the path is printed)")
    parser.add_argument("--list", action="store_true", help="print the mutants that would be planted, and stop")
    parser.add_argument("--root", help="the tree to copy (default: the one this script is in)")
    parser.add_argument("files", nargs="+", metavar="FILE")
    options = parser.parse_args(argv)
    if options.jobs < 1:
        parser.error("-j needs at least one job")

    root = os.path.realpath(options.root or os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    paths = []
    for name in options.files:
        full = name if os.path.isfile(name) else os.path.join(root, name)
        if not os.path.isfile(full):
            fail("no such file: " + name)
        path = os.path.relpath(os.path.realpath(full), root)
        if path.startswith(".."):
            fail("%s is not in %s" % (name, root))
        paths.append(path)
    if not options.list:
        for path in paths:
            tests_for(path, options.regex, options.dos)  # fails early when none are known
    cindex = load_clang()

    if options.list:
        for path in paths:
            text = read(os.path.join(root, path))
            flags = compile_flags(root, os.path.join(root, "build"), path)
            for mutant in plan(os.path.join(root, path), text, flags, cindex):
                before, after = mutant.diff(text)
                print("%s:%d: %s  =>  %s  [%s]" % (path, mutant.line(text), shown(before), shown(after),
                                                   mutant.operator))
        return 0

    started = time.monotonic()
    scratch = tempfile.mkdtemp(prefix="zv-mutants.", dir=os.environ.get("TMPDIR"))
    os.chmod(scratch, 0o755)  # some tests run the programs again as an unprivileged user
    try:
        sys.stderr.write("building %d copies of the tree in %s ...\n" % (options.jobs, scratch))
        copies = make_copies(root, scratch, options.jobs)
        build_copies(copies, scratch)
        texts, work = {}, []
        for path in paths:
            texts[path] = read(os.path.join(copies[0], path))
            full = os.path.join(copies[0], path)
            for mutant in plan(full, texts[path], compile_flags(copies[0], os.path.join(copies[0], "build"), path),
                               cindex):
                work.append(Job(path, texts[path], mutant))
        # The tests must pass on the unmutated tree, or every mutant would
        # count as killed.
        for regex in sorted(set(tests_for(p, options.regex, options.dos) for p in paths)):
            left_out = ["-E", options.exclude] if options.exclude else []
            if run(copies[0], ["ctest", "--preset", "default", "-j4", "--no-tests=error", "--timeout",
                               str(options.timeout), "-R", regex] + left_out, 20 * options.timeout + 600) != 0:
                fail("the tests %s fail on the unmutated tree" % regex)
        with open(os.path.join(scratch, "mutants.log"), "w") as log:
            results = score(options, work, copies, log)
        report(paths, texts, results, sys.stdout)
        print("%d mutants in %.0f s with -j %d" % (len(work), time.monotonic() - started, options.jobs))
    finally:
        if options.keep:
            sys.stderr.write("copies and mutants.log kept in %s\n" % scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
