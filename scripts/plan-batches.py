#!/usr/bin/env python3
"""Groups a library's source files into batches that compile as one unit each.

A batch includes its files one after another, so two files may share a batch only when nothing one
of them declares at namespace scope can meet a declaration of the other: the same helper name in two
anonymous namespaces, two file-level constants, a macro, a `using namespace`. This reads each file
roughly (comments and strings removed, braces followed, project includes followed) and keeps apart
any two files whose namespace-scope names meet. Reading too much only costs a smaller batch, never a
wrong one.

Some files change what the files after them would see, and may only come last, or be followed only
by files that already do the same:
- a file that defines a macro or includes a system C header (X11's macros, for one) ends its batch;
- a file with a `using namespace X` at namespace scope is followed only by files that use X too, and
  joins a batch only when no earlier file declares a helper that X also declares;
- a file whose helper has the name of something a project header declares joins a batch only when no
  other file of the batch sees that header (where it does not see it itself).

Membership is stable: the files go in path order, each into the first batch that admits it among
those opened since the last boundary, and a file whose name hashes to a boundary closes them all,
whatever the files hold. A file added, removed or edited so that it no longer fits regroups only the
files between two such boundaries, so an edit recompiles one batch or a few and the others stay in
the compiler cache.

Usage: plan-batches.py <size> <headers-root> <source>...
Prints one batch per line, its files separated by commas.
"""
import glob
import os
import re
import sys
import hashlib

KEYWORDS = {
    "if", "for", "while", "switch", "return", "sizeof", "decltype", "static_assert", "alignas",
    "alignof", "noexcept", "operator", "const", "constexpr", "static", "inline", "auto", "void",
    "int", "float", "double", "bool", "char", "long", "short", "unsigned", "signed", "template",
    "typename", "struct", "class", "enum", "union", "namespace", "using", "extern", "thread_local",
    "volatile", "mutable", "explicit", "virtual", "override", "final", "new", "delete", "this",
    "true", "false", "nullptr", "default", "public", "private", "protected", "friend", "typedef",
    "consteval", "constinit", "size_t", "std", "juce",
}
SAFE_SYSTEM = re.compile(r"^(juce_\w+/|nlohmann/|Eigen/|[a-z_]+>?$)")
# The C library's POSIX headers declare functions and upper-case constants only; a file that includes
# them may be followed by others (X11, ALSA, GLib and the like define macros that may not).
POSIX_SYSTEM = re.compile(r"^(unistd|fcntl|poll|pwd|dirent|sys/\w+)\.h>$")


def strip(text):
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r'R"(\w*)\(.*?\)\1"', '""', text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(\\.|[^'\\\n])*'", "''", text)
    return text


def declared(head):
    """The unqualified name a namespace-scope statement declares, if any."""
    head = re.sub(r"\btemplate\s*<[^;{}]*?>\s*(?=(struct|class|union|using|[\w:]))", "", head).strip()
    if not head:
        return None
    m = re.match(r"(?:namespace|using)\s+(\w+)\s*=", head)
    if m:
        return m.group(1), "type"
    m = re.search(r"\b(?:struct|class|union|enum(?:\s+(?:class|struct))?)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)\s*(?::[^:]|$|final)", head)
    if m and not re.search(r"\(", head[: m.start()]):
        return m.group(1), "type"
    left = re.split(r"(?<![=!<>])=(?!=)", head, maxsplit=1)[0]
    if "(" in left:
        m = re.search(r"(?<!::)(?<![\w~])(~?\w+)\s*(?:<[^()]*>)?\s*\($", left[: left.index("(") + 1].rstrip())
        if m and m.group(1) not in KEYWORDS:
            return m.group(1), "function"
        return None
    m = re.search(r"(?<!::)\b(\w+)\s*(?:\[[^\]]*\])?\s*$", left)
    if m and m.group(1) not in KEYWORDS and not re.match(r"^\s*(using|friend)\b", left):
        return m.group(1), ("type" if re.match(r"^\s*typedef\b", left) else "variable")
    return None


def scan(path):
    """One file's namespace-scope declarations and what it does to the files after it.

    Returns (internal names, other names, ends its batch, namespaces it brings in). Internal: what
    another file of the batch could collide with or be misled by (anything in an anonymous
    namespace, static or constant variables, types and aliases). Other: functions and variables with
    external linkage, which may be declared again elsewhere without harm."""
    raw = open(path, encoding="utf-8", errors="replace").read()
    ends = False
    for m in re.finditer(r"^\s*#\s*(define|include)\s*(.*)$", raw, flags=re.M):
        if m.group(1) == "define":
            ends = True
        else:
            inc = m.group(2).strip()
            if inc.startswith("<") and not SAFE_SYSTEM.match(inc[1:]) and not POSIX_SYSTEM.match(inc[1:]):
                ends = True
    text = strip(raw)
    text = re.sub(r"^\s*#[^\n]*", "", text, flags=re.M)
    internal, other, usings = set(), set(), set()
    stack = []  # "ns", "anon", "enum", "other"
    head = []
    enum_body = None

    def note(h):
        found = declared(h)
        if not found:
            return
        name, kind = found
        hidden = "anon" in stack or kind == "type" or re.match(r"^\s*(static|inline\s+static)\b", h) \
            or (kind == "variable" and re.search(r"\b(const|constexpr)\b", h))
        (internal if hidden else other).add(name)

    for ch in text:
        at_ns = all(k in ("ns", "anon") for k in stack)
        if ch == "{":
            h = "".join(head).strip()
            if at_ns:
                m = re.search(r"(?:^|\s)(namespace(\s+[\w:]+)?|extern\s*\"\")\s*$", h)
                if m:
                    stack.append("anon" if m.group(1) == "namespace" else "ns")
                else:
                    note(h)
                    is_enum = re.search(r"\benum\b(?!\s+(class|struct))", h)
                    stack.append("enum" if is_enum else "other")
                    if is_enum:
                        enum_body = []
            else:
                stack.append("other")
                if enum_body is not None:
                    enum_body.append(ch)
            head = []
        elif ch == "}":
            if stack:
                kind = stack.pop()
                if kind == "enum" and enum_body is not None:
                    internal.update(re.findall(r"(?:^|,)\s*(\w+)", "".join(enum_body)))
                    enum_body = None
            head = []
        elif ch == ";":
            if at_ns:
                h = "".join(head).strip()
                m = re.match(r"using\s+namespace\s+([\w:]+)\s*$", h)
                if m:
                    usings.add(m.group(1).split("::")[-1])
                elif re.match(r"using\s+namespace\b", h):
                    ends = True
                else:
                    note(h)
            head = []
        elif at_ns:
            head.append(ch)
        elif enum_body is not None and stack and stack[-1] == "enum":
            enum_body.append(ch)
    return internal, other, ends, usings


class Project:
    """The project's headers: what each declares, which namespaces it opens, what it includes."""

    def __init__(self, root):
        self.root = root
        self.names = {}  # header -> names it declares at namespace scope
        self.opens = {}  # header -> namespaces it opens
        self.includes = {}
        self.closures = {}
        for h in glob.glob(os.path.join(root, "**", "*.h"), recursive=True):
            h = os.path.normpath(h)
            internal, other, _, _ = scan(h)
            self.names[h] = internal | other
            text = strip(open(h, encoding="utf-8", errors="replace").read())
            self.opens[h] = {n.split("::")[-1] for n in re.findall(r"\bnamespace\s+([\w:]+)\s*\{", text)}
        self.all_names = set().union(*self.names.values()) if self.names else set()

    def direct(self, path):
        if path not in self.includes:
            found = []
            text = open(path, encoding="utf-8", errors="replace").read()
            for inc in re.findall(r'^\s*#\s*include\s*"([^"]+)"', text, flags=re.M):
                for base in (os.path.dirname(path), self.root):
                    candidate = os.path.normpath(os.path.join(base, inc))
                    if os.path.isfile(candidate):
                        found.append(candidate)
                        break
            self.includes[path] = found
        return self.includes[path]

    def closure(self, path):
        """Every project header the file sees, directly or through other headers."""
        if path not in self.closures:
            seen, todo = set(), list(self.direct(path))
            while todo:
                h = todo.pop()
                if h not in seen:
                    seen.add(h)
                    todo.extend(self.direct(h))
            self.closures[path] = seen
        return self.closures[path]

    def declaring(self, names):
        return {h for h, declared_names in self.names.items() if declared_names & names}

    def names_of_namespaces(self, namespaces):
        found = set()
        for h, opened in self.opens.items():
            if opened & namespaces:
                found |= self.names[h]
        return found


class Source:
    def __init__(self, path, project):
        self.path = os.path.normpath(path)
        self.internal, self.other, self.ends, self.usings = scan(self.path)
        self.names = self.internal | self.other
        self.sees = project.closure(self.path)
        clashes = self.internal & project.all_names
        # Headers whose declarations a helper of this file could meet in another file of the batch.
        self.clash_headers = project.declaring(clashes)


class Batch:
    def __init__(self):
        self.files = []
        self.internal, self.names, self.usings = set(), set(), set()
        self.sees, self.clash_headers = set(), set()
        self.sealed = False

    def admits(self, src, size, project):
        if self.sealed or len(self.files) >= size:
            return False
        if src.internal & self.names or src.names & self.internal:
            return False
        # A using-directive stays in force for the rest of the batch: every later file brings in the
        # same namespaces, and a namespace new to the batch must not meet an earlier file's helper.
        if not src.usings >= self.usings:
            return False
        added = src.usings - self.usings
        if added and self.internal & project.names_of_namespaces(added):
            return False
        # A helper named like a header's declaration meets that declaration only in a batch where
        # another file sees the header (and this file does not, or would see it alone too).
        if src.sees & self.clash_headers:
            return False
        if (src.clash_headers - src.sees) & self.sees:
            return False
        return True

    def add(self, src):
        self.files.append(src.path)
        self.internal |= src.internal
        self.names |= src.names
        self.usings |= src.usings
        self.sees |= src.sees
        self.clash_headers |= src.clash_headers
        self.sealed = src.ends


def boundary_after(path, size):
    """Whether a batch always ends after this file: a property of its path alone."""
    return int(hashlib.sha1(os.path.basename(path).encode()).hexdigest()[:6], 16) % (2 * size) == 0


def main():
    size = int(sys.argv[1])
    project = Project(os.path.normpath(sys.argv[2]))
    sources = sorted((os.path.normpath(p) for p in sys.argv[3:]), key=lambda p: (os.path.dirname(p), os.path.basename(p)))
    batches = []
    segment = []  # the batches opened since the last boundary: a file joins the first that admits it
    for path in sources:
        src = Source(path, project)
        batch = next((b for b in segment if size > 1 and b.admits(src, size, project)), None)
        if batch is None:
            batch = Batch()
            batches.append(batch)
            segment.append(batch)
        batch.add(src)
        if boundary_after(path, size):
            segment = []
    for batch in batches:
        print(",".join(batch.files))


if __name__ == "__main__":
    main()
