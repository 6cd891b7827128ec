#!/usr/bin/env python3
"""Groups a library's source files into batches that compile as one unit each.

A batch includes its files one after another, so two files may share a batch only when nothing one
of them declares at namespace scope can meet a declaration of the other: the same helper name in two
anonymous namespaces, two file-level constants, a macro, a `using namespace`. This reads each file
roughly (comments and strings removed, braces followed) and keeps apart any two files whose
namespace-scope names meet; a file that defines a macro, brings in a namespace, includes a system C
header or declares a name that a project header also declares compiles alone. Reading too much only
costs a smaller batch, never a wrong one.

Usage: plan-batches.py <size> <headers-root> <source>...
Prints one batch per line, its files separated by commas.
"""
import glob
import os
import re
import sys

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
    """(internal names, other names, compiles alone) of one file's namespace-scope declarations.

    Internal: what another file of the batch could collide with or be misled by (anything in an
    anonymous namespace, static or constant variables, types and aliases). Other: functions and
    variables with external linkage, which may be declared again elsewhere without harm."""
    raw = open(path, encoding="utf-8", errors="replace").read()
    alone = False
    for m in re.finditer(r"^\s*#\s*(define|include)\s*(.*)$", raw, flags=re.M):
        if m.group(1) == "define":
            alone = True
        else:
            inc = m.group(2).strip()
            if inc.startswith("<") and not SAFE_SYSTEM.match(inc[1:]):
                alone = True
    text = strip(raw)
    text = re.sub(r"^\s*#[^\n]*", "", text, flags=re.M)
    internal, other = set(), set()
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
                if re.match(r"using\s+namespace\b", h):
                    alone = True
                else:
                    note(h)
            head = []
        elif at_ns:
            head.append(ch)
        elif enum_body is not None and stack and stack[-1] == "enum":
            enum_body.append(ch)
    return internal, other, alone


def main():
    size = int(sys.argv[1])
    headers_root = sys.argv[2]
    sources = sorted(sys.argv[3:])
    header_names = set()
    for h in glob.glob(os.path.join(headers_root, "**", "*.h"), recursive=True):
        internal, other, _ = scan(h)
        header_names |= internal | other
    batches = []  # [files, internal names, all names]; names None: the file compiles alone
    for src in sources:
        internal, other, alone = scan(src)
        if alone or (internal & header_names) or size <= 1:
            batches.append([[src], None, None])
            continue
        names = internal | other
        for batch in batches:
            files, taken_internal, taken_all = batch
            if taken_all is None or len(files) >= size:
                continue
            if internal & taken_all or names & taken_internal:
                continue
            files.append(src)
            taken_internal |= internal
            taken_all |= names
            break
        else:
            batches.append([[src], set(internal), set(names)])
    for files, _, _ in batches:
        print(",".join(files))


if __name__ == "__main__":
    main()
