#!/usr/bin/env python3
"""Put every name of ours under namespace fendral::<subsystem>.

Usage: apply-namespaces.py REPO_ROOT [FILE ...]
Without FILE arguments every source under src/, localbackend/, tests/ and bench/ is
processed; with them only those files (names of ours are still collected from all of src/
and localbackend/). Needs clang-format on PATH to format the files it changes.
Idempotent: a second run changes nothing.

Phase 1 (older code without a namespace): top-level code of src/ is wrapped in
`namespace fendral { ... }`; includes, forward declarations of third-party types,
third-party namespaces (std, Ui, QKeychain, ...), main(), extern "C" and Qt/VTK
registration macros stay global. Tests and benchmarks get `using namespace fendral;`.

Phase 2: the subsystem of a file is the layer of its folder (cmake/Layers.cmake), or
`localbackend`. Code in namespace fendral moves into fendral::<subsystem>; inner namespaces
that only repeat a subsystem or are an old spelling of one (application, domain, geom,
infrastructure::logging, ...) collapse into it, other inner namespaces nest below it.
Forward declarations move to the namespace of the declared name. References to names of
another subsystem are qualified with that subsystem (mesh::Mesh), `fendral::X` becomes
`fendral::<subsystem>::X` (Qt registration macros, std specialisations). Test .cpp files
get `using namespace fendral::<subsystem>;` for the subsystem they test.
"""
import os
import re
import sys

THIRD_PARTY_NS = {"std", "Ui", "QKeychain", "boost", "CGAL", "Eigen", "testing",
                  "benchmark", "QtPrivate", "QTest", "Qt", "localbackend", "pmp"}
GLOBAL_MACROS = {"Q_DECLARE_METATYPE", "Q_DECLARE_OPAQUE_POINTER", "Q_DECLARE_INTERFACE",
                 "Q_DECLARE_TYPEINFO", "Q_IMPORT_PLUGIN", "VTK_MODULE_INIT",
                 "Q_DECLARE_SEQUENTIAL_CONTAINER_METATYPE",
                 "Q_DECLARE_ASSOCIATIVE_CONTAINER_METATYPE", "Q_DECLARE_SMART_POINTER_METATYPE",
                 "QT_BEGIN_NAMESPACE", "QT_END_NAMESPACE", "QT_FORWARD_DECLARE_CLASS",
                 "QT_FORWARD_DECLARE_STRUCT", "VTK_ABI_NAMESPACE_BEGIN", "VTK_ABI_NAMESPACE_END"}
SRC_EXT = (".h", ".hpp", ".cpp", ".cc", ".cxx")
USING_LINE = "using namespace fendral;"


def third_party_class(name):
    return bool(re.match(r"(vtk|Q[A-Z]|Ui_|QQ)", name)) or name in {"QWidget", "QObject"}


# ---------------------------------------------------------------- scanning

def skip_trivia(s, i):
    n = len(s)
    while i < n:
        if s[i] in " \t\r\n\f\v":
            i += 1
        elif s.startswith("//", i):
            j = s.find("\n", i)
            i = n if j < 0 else j + 1
        elif s.startswith("/*", i):
            j = s.find("*/", i + 2)
            i = n if j < 0 else j + 2
        else:
            break
    return i


def at_line_start(s, i):
    j = i - 1
    while j >= 0 and s[j] in " \t":
        j -= 1
    return j < 0 or s[j] == "\n"


def pp_end(s, i):
    """End (after newline) of the preprocessor directive starting at i."""
    n = len(s)
    while i < n:
        if s[i] == "\n":
            if i > 0 and s[i - 1] == "\\":
                i += 1
                continue
            return i + 1
        if s.startswith("/*", i):
            j = s.find("*/", i + 2)
            i = n if j < 0 else j + 2
            continue
        if s.startswith("//", i):
            j = s.find("\n", i)
            return n if j < 0 else j + 1
        i += 1
    return n


def skip_literal(s, i):
    """i at a quote (or R" raw string); return index after the literal."""
    n = len(s)
    if s[i] == "R" and s.startswith('R"', i):
        m = re.match(r'R"([^(\s]*)\(', s[i:])
        if m:
            term = ")" + m.group(1) + '"'
            j = s.find(term, i + m.end())
            return n if j < 0 else j + len(term)
    q = s[i]
    i += 1
    while i < n:
        if s[i] == "\\":
            i += 2
            continue
        if s[i] == q:
            return i + 1
        if s[i] == "\n":
            return i + 1
        i += 1
    return n


def scan_code(s, i, stop):
    """Advance over code from i, calling stop(ch, depth, pos) at significant chars.
    Returns the position where stop returned a value."""
    n = len(s)
    depth = 0
    while i < n:
        c = s[i]
        if s.startswith("//", i) or s.startswith("/*", i):
            i = skip_trivia(s, i)
            continue
        if c == "#" and at_line_start(s, i):
            i = pp_end(s, i)
            continue
        if c == '"' or c == "'" or (c == "R" and s.startswith('R"', i)
                                    and (i == 0 or not (s[i - 1].isalnum() or s[i - 1] == "_"))):
            if c == "'" and i > 0 and s[i - 1].isalnum():  # digit separator 1'000
                i += 1
                continue
            i = skip_literal(s, i)
            continue
        r = stop(c, depth, i)
        if r is not None:
            return r
        if c in "{([":
            depth += 1
        elif c in "})]":
            depth -= 1
        i += 1
    return n


class Item:
    def __init__(self, kind, start, end, text):
        self.kind, self.start, self.end, self.text = kind, start, end, text
        self.where = None  # 'in', 'out', 'fendral', 'neutral'

    def __repr__(self):
        return f"{self.kind}:{self.where}:{self.text[:40]!r}"


def parse_items(s):
    items = []
    i = 0
    n = len(s)
    while True:
        i = skip_trivia(s, i)
        if i >= n:
            break
        if s[i] == "#":
            e = pp_end(s, i)
            items.append(Item("pp", i, e, s[i:e]))
            i = e
            continue
        # macro line: ALL_CAPS identifier, optionally with (...), no following ; or {
        m = re.match(r"([A-Z][A-Z0-9_]+)\b", s[i:])
        if m and m.group(1) not in ("TEST", "TEST_F", "TEST_P"):
            j = i + m.end()
            k = j
            while k < n and s[k] in " \t":
                k += 1
            if k < n and s[k] == "(":
                def stop_paren(c, d, p):
                    if c == ")" and d == 1:
                        return p + 1
                    return None
                e = scan_code(s, k, stop_paren)
                nxt = skip_trivia(s, e)
                line_after = s[e:nxt]
                if nxt < n and s[nxt] == ";" and "\n" not in line_after:
                    e = nxt + 1
                    items.append(Item("macro", i, e, s[i:e]))
                    i = e
                    continue
                if nxt >= n or ("\n" in line_after and s[nxt] not in "{;:"):
                    items.append(Item("macro", i, e, s[i:e]))
                    i = e
                    continue
            elif k >= n or s[k] == "\n":
                items.append(Item("macro", i, k, s[i:k]))
                i = k
                continue
        # a statement
        state = {"head": None}

        def stop_stmt(c, d, p):
            if d == 0 and c == ";":
                return p + 1
            if d == 0 and c == "{" and state["head"] is None:
                state["head"] = s[i:p]
            if d == 1 and c == "}":
                head = (state["head"] or "").strip()
                if re.match(r"(inline\s+)?namespace\b|extern\s*\"C", head):
                    return p + 1
                nx = skip_trivia(s, p + 1)
                if nx < n and s[nx] == ";":
                    return None
                if re.search(r"\b(class|struct|enum|union|typedef)\b", head) and \
                        "(" not in head.split("{")[0] and nx < n and (s[nx].isalpha() or s[nx] in "*&_"):
                    return None
                if "=" in head and not re.search(r"\boperator\s*=", head):
                    return None
                return p + 1
            return None

        e = scan_code(s, i, stop_stmt)
        m2 = re.match(r"[ \t]*//[^\n]*", s[e:])
        if m2:
            e += m2.end()
        item = Item("stmt", i, e, s[i:e])
        item.head = state["head"] if state["head"] is not None else s[i:e]
        items.append(item)
        i = e
    return items


# ---------------------------------------------------------------- classification

def classify(item, known):
    t = item.text
    if item.kind == "pp":
        d = re.match(r"#\s*(\w+)", t)
        d = d.group(1) if d else ""
        if d in ("include", "import") or re.match(r"#\s*pragma\s+once", t):
            return "out"
        return "neutral"
    if item.kind == "macro":
        name = re.match(r"\w+", t).group(0)
        return "out" if name in GLOBAL_MACROS else "in"
    head = item.head.strip()
    head_nc = re.sub(r"//[^\n]*|/\*.*?\*/", " ", head, flags=re.S).strip()
    m = re.match(r"(inline\s+)?namespace\s*([\w:]*)\s*\{?", head_nc)
    if m and "=" not in head_nc.split("{")[0]:
        name = m.group(2)
        first = name.split("::")[0]
        if first == "fendral":
            return "fendral"
        if first in THIRD_PARTY_NS:
            return "out"
        return "in"
    if re.match(r"using\s+namespace\s+fendral(::\w+)*\s*;", head_nc):
        return "out"
    if re.match(r'extern\s*"C', head_nc):
        return "out"
    fm = re.match(r"(template\s*<[^;{]*>\s*)?(class|struct|union|enum(\s+class|\s+struct)?)\s+(\w+)\s*(:\s*[\w:]+\s*)?;$",
                  re.sub(r"\s+", " ", t.strip()))
    if fm:
        return "out" if third_party_class(fm.group(4)) else "in"
    if re.search(r"(^|\s)int\s+main\s*\(", head_nc) or re.match(r"(int|auto)\s+main\s*\(", head_nc):
        return "out"
    if re.match(r"template\s*<\s*>\s*(struct|class)\s+(::)?std::", head_nc):
        return "out"
    return "in"


QUAL_RE_CACHE = {}


def qualify(text, known):
    """Prefix our top-level names in text with fendral:: (not after :: . ->), outside strings."""
    parts = re.split(r'("(?:[^"\\\n]|\\.)*")', text)
    return "".join(p if p.startswith('"') else qualify_code(p, known) for p in parts)


def qualify_code(text, known):
    def rep(m):
        name = m.group(2)
        if name in known:
            return m.group(1) + "fendral::" + name
        return m.group(0)
    return re.sub(r"(^|[^\w:.>])(?<!->)([A-Za-z_]\w*)\b(?!\s*\()", rep, text) if False else \
        re.sub(r"(^|[^\w:.>])([A-Za-z_]\w*)\b", rep, text)


def qualify_global_refs(text, known):
    """`::Name` (global qualification) of one of our names becomes `fendral::Name`."""
    def rep(m):
        if m.group(2) in known or m.group(2) in FUNCTIONS:
            return m.group(1) + "fendral::" + m.group(2)
        return m.group(0)
    return re.sub(r"(^|[^\w:>)\]\s]|[\s(,<=])::([A-Za-z_]\w*)\b", rep, text)


def qualify_interfaces(text, known):
    """moc matches Q_INTERFACES against Q_DECLARE_INTERFACE by the spelled name."""
    return re.sub(r"\bQ_INTERFACES\(([^)]*)\)",
                  lambda m: "Q_INTERFACES(" + qualify(m.group(1), known) + ")", text)


FUNCTIONS = set()


def collect_known(text):
    names = set()
    items = parse_items(text)
    for it in items:
        w = classify(it, None)
        if w not in ("in", "fendral"):
            continue
        if it.kind != "stmt":
            continue
        if w == "fendral":
            if re.match(r"\s*namespace\s+fendral(::[\w:]+)?\s*\{", it.text):
                body = it.text[it.text.index("{") + 1:it.text.rindex("}")]
                names |= collect_known(body)
            continue
        head = re.sub(r"//[^\n]*|/\*.*?\*/", " ", it.head, flags=re.S)
        head = re.sub(r"\s+", " ", head).strip()
        head = re.sub(r"^template ?<[^{;]*?> ?", "", head)
        m = re.match(r"(inline )?namespace ([\w:]+)", head)
        if m:
            if w == "in":
                names.add(m.group(2).split("::")[0])
            continue
        if w != "in":
            continue
        m = re.match(r"(class|struct|union|enum class|enum struct|enum) (\w+ )?(\w+)", head)
        if m:
            nm = m.group(3)
            if m.group(2) and re.match(r"[A-Z_]+_EXPORT|alignas", m.group(2)):
                pass
            names.add(nm)
            continue
        m = re.match(r"[\w:<>,*& ]*?\b(\w+) ?\(", head)
        if m and not re.match(r"[A-Z_0-9]+$", m.group(1)) and m.group(1) not in ("operator", "decltype"):
            FUNCTIONS.add(m.group(1))
        m = re.match(r"using (\w+) ?=", head)
        if m:
            names.add(m.group(1))
            continue
        m = re.match(r"typedef .*?(\w+) ?;$", head)
        if m:
            names.add(m.group(1))
    names -= {"fendral", "final", "override"}
    return names


# ---------------------------------------------------------------- rewriting

def comment_block_start(s, pos):
    """Start of the line where the comment lines directly above pos begin."""
    line_start = s.rfind("\n", 0, pos) + 1
    while line_start > 0:
        prev_start = s.rfind("\n", 0, line_start - 1) + 1
        prev = s[prev_start:line_start - 1].strip()
        if prev.startswith("//") or prev.startswith("/*") or prev.startswith("*") or prev.endswith("*/"):
            line_start = prev_start
        else:
            break
    return line_start


FWD_RE = re.compile(r"^(class|struct) (\w+);[ \t]*$")


def hoist_third_party_forwards(s):
    lines = s.split("\n")
    out = []
    i = 0
    while i < len(lines):
        if FWD_RE.match(lines[i]):
            j = i
            while j < len(lines) and FWD_RE.match(lines[j]):
                j += 1
            block = lines[i:j]
            theirs = [l for l in block if third_party_class(FWD_RE.match(l).group(2))]
            ours = [l for l in block if not third_party_class(FWD_RE.match(l).group(2))]
            if theirs and ours and block != theirs + [""] + ours:
                out.extend(theirs + [""] + ours)
            else:
                out.extend(block)
            i = j
        else:
            out.append(lines[i])
            i += 1
    return "\n".join(out)


def wrap_src(s, known):
    s = hoist_third_party_forwards(s)
    items = parse_items(s)
    if not items:
        return s
    for it in items:
        it.where = classify(it, known)
    # neutral preprocessor lines join the run they sit in
    for idx, it in enumerate(items):
        if it.where != "neutral":
            continue
        prev = next((x.where for x in reversed(items[:idx]) if x.where != "neutral"), None)
        nxt = next((x.where for x in items[idx + 1:] if x.where != "neutral"), None)
        it.where = "in" if prev == "in" and nxt == "in" else "out"
    out = []
    pos = 0
    inside = False
    edits = []  # (position, text) insertions
    for idx, it in enumerate(items):
        if it.where == "in" and not inside:
            at = comment_block_start(s, it.start)
            at = max(at, items[idx - 1].end if idx else 0)
            prefix = "" if at >= 2 and s[at - 2:at] == "\n\n" or at == 0 else "\n"
            edits.append((at, prefix + "namespace fendral {\n\n"))
            inside = True
        elif it.where != "in" and inside:
            last = items[idx - 1]
            edits.append((last.end, "\n\n} // namespace fendral" + ("" if s[last.end:last.end + 1] == "\n" else "\n")))
            inside = False
    if inside:
        last = items[-1]
        edits.append((last.end, "\n\n} // namespace fendral"))
    # rewrite text of items that stay global but name our types
    repl = []
    for it in items:
        if it.where == "out" and it.kind in ("macro", "stmt") and it.kind != "pp":
            if it.kind == "macro" or re.match(r"\s*(namespace\s+std|template)", it.text):
                new = qualify(it.text, known)
                if new != it.text:
                    repl.append((it.start, it.end, new))
    # check conditional balance of each wrapped run
    res = []
    last = 0
    ops = sorted([(p, 1, t) for p, t in edits] + [(a, 0, (b, t)) for a, b, t in repl],
                 key=lambda x: (x[0], -x[1]))
    for p, kind, payload in ops:
        if kind == 1:
            res.append(s[last:p])
            res.append(payload)
            last = p
        else:
            b, t = payload
            res.append(s[last:p])
            res.append(t)
            last = b
    res.append(s[last:])
    out = "".join(res)
    # a main() in a wrapped file sees our names through a using-directive
    if any(it.where == "out" and it.kind == "stmt" and re.search(r"\bmain\s*\(", it.head)
           for it in items) and USING_LINE not in out:
        m = re.search(r"^(int|auto)\s+main\s*\(", out, re.M)
        if m:
            out = out[:m.start()] + USING_LINE + "\n\n" + out[m.start():]
    return out


def wrap_our_forwards(s, known):
    """In tests: global forward declarations of our classes move into namespace fendral."""
    s = hoist_third_party_forwards(s)
    items = parse_items(s)
    groups = []
    for it in items:
        m = it.kind == "stmt" and FWD_RE.match(it.text.strip())
        if m and m.group(2) in known:
            if groups and groups[-1][-1] is prev:
                groups[-1].append(it)
            else:
                groups.append([it])
        prev = it
    for g in reversed(groups):
        a, b = g[0].start, g[-1].end
        s = s[:a] + "namespace fendral {\n" + s[a:b] + "\n} // namespace fendral" + s[b:]
    return s


def add_using(s):
    if re.search(r"^\s*using namespace fendral\s*;", s, re.M):
        return s
    if not re.search(r'^\s*#\s*include\s+"', s, re.M):
        return s
    items = parse_items(s)
    last_inc = None
    for it in items:
        if it.kind == "pp" and re.match(r"#\s*(include|pragma\s+once)", it.text):
            last_inc = it
        elif it.kind == "pp":
            continue
        else:
            break
    if last_inc is None:
        return s
    # the last include at the top level (skip an #endif closing an include group)
    end = last_inc.end
    for it in items:
        if it.start < end:
            continue
        if it.kind == "pp" and re.match(r"#\s*endif", it.text):
            end = it.end
            continue
        break
    return s[:end] + "\n" + USING_LINE + "\n" + s[end:]


def files_under(root, sub):
    base = os.path.join(root, sub)
    for d, _, fs in os.walk(base):
        for f in sorted(fs):
            if f.endswith(SRC_EXT):
                yield os.path.join(d, f)


# ================================================================ phase 2: fendral::<subsystem>
#
# Every name of ours lives in fendral::<subsystem>, the subsystem being the layer of the
# folder the file is in (cmake/Layers.cmake), `localbackend` for the local backend program.
# Old spellings that only repeat a subsystem (application, domain, geom,
# infrastructure::logging, ...) collapse into the file's subsystem; other inner namespaces
# (Lang, Theme, measure, tools::overlays, core::constants, ...) stay nested below it.
# Forward declarations move to the namespace of the declared name. References to names of
# another subsystem are qualified with it (mesh::Mesh); names of the file's own subsystem
# stay unqualified. Test .cpp files get `using namespace fendral::<subsystem>;` for the
# subsystem they test; test headers and benchmarks qualify every name with its subsystem.

OLD_SPELLINGS = ["infrastructure::connections", "infrastructure::logging", "infrastructure::diagnostics",
                 "application", "domain", "geom"]
LOCALBACKEND = "localbackend"
KEYWORDS = {"return", "new", "delete", "else", "case", "throw", "co_return", "co_yield", "goto", "sizeof",
            "alignof", "decltype", "typeid", "not", "and", "or", "operator", "emit", "Q_EMIT", "using",
            "namespace", "class", "struct", "enum", "union", "public", "private", "protected", "template",
            "typename", "friend", "const", "constexpr", "static", "inline", "virtual", "explicit", "extern",
            "mutable", "volatile", "if", "while", "for", "switch", "do", "co_await",
            "noexcept", "override", "final", "this", "nullptr", "true", "false", "typedef",
            "static_assert", "default", "break", "continue", "try", "catch"}


def read_layers(root):
    text = open(os.path.join(root, "cmake", "Layers.cmake"), encoding="utf-8").read()
    layers = re.search(r"set\(FENDRAL_LAYERS\s+([^)]*)\)", text).group(1).split()
    dirs = {}
    for layer in layers:
        m = re.search(r"set\(FENDRAL_LAYER_%s_DIRS\s+([^)]*)\)" % re.escape(layer), text)
        for d in m.group(1).split():
            dirs[d] = layer
    return layers, dirs


class Ctx:
    pass


CTX = Ctx()


def layer_of(rel_under_src):
    best, best_len = None, 0
    for d, layer in CTX.dirs.items():
        if rel_under_src.startswith(d + "/") and len(d) > best_len:
            best, best_len = layer, len(d)
    return best


def subsystem_of(rel):
    """(subsystem, kind) of a file relative to the repository root; kind: src, test, testheader,
    bench or None (not ours to change)."""
    rel = rel.replace(os.sep, "/")
    if rel.startswith("src/"):
        return layer_of(rel[4:]), "src"
    if rel.startswith(LOCALBACKEND + "/"):
        return LOCALBACKEND, "src"
    if rel.startswith("tests/data/"):
        return None, None
    if rel.startswith("tests/"):
        sub = rel[len("tests/"):]
        s = LOCALBACKEND if sub.startswith(LOCALBACKEND + "/") else layer_of(sub)
        return s, ("testheader" if rel.endswith((".h", ".hpp")) else "test")
    if rel.startswith("bench/"):
        return None, "bench"
    return None, None


def collapsible(comps, start=0):
    """Number of leading components (from start) that name a subsystem or an old spelling."""
    i = start
    while i < len(comps):
        for old in OLD_SPELLINGS:
            oc = old.split("::")
            if comps[i:i + len(oc)] == oc:
                i += len(oc)
                break
        else:
            if comps[i] in CTX.subsystems:
                i += 1
                continue
            break
    return i - start


def map_path(old, sub):
    """New path (below fendral) of code written inside namespace fendral::<old...> in a file
    of subsystem sub."""
    n = collapsible(old)
    rest = old[n:]
    if n == 0 and rest and sub is None:
        return rest
    if n and old[0] in CTX.subsystems and old[0] != sub and sub is None:
        return [old[0]] + rest
    return ([sub] if sub else []) + rest


NS_HEAD_RE = re.compile(r"^\s*(inline\s+)?namespace\s+([\w:]+)\s*\{", re.S)
FWD_DECL_RE = re.compile(r"^(template ?<[^;{]*> ?)?(class|struct|union|enum class|enum struct|enum) (\w+)( ?: ?[\w:]+)? ?;$")


def strip_comments(t):
    return re.sub(r"//[^\n]*|/\*.*?\*/", " ", t, flags=re.S)


def ns_item(it):
    """(components, body start, body end) when the item is a named namespace block."""
    if it.kind != "stmt":
        return None
    m = NS_HEAD_RE.match(strip_comments(it.head) + "{") if "{" in it.text else None
    if not m or "=" in it.head:
        return None
    head_len = it.text.index("{") + 1
    close = it.text.rindex("}")
    return m.group(2).split("::"), it.start + head_len, it.start + close


def fwd_decl_name(it):
    if it.kind != "stmt":
        return None
    t = re.sub(r"\s+", " ", strip_comments(it.text)).strip()
    m = FWD_DECL_RE.match(t)
    return m.group(3) if m else None


# ---------------------------------------------------------------- symbol table

def declared_names(text, path, out):
    """Walk namespace-scope items of text at namespace path (new spelling); record
    out[name] -> set of paths."""
    for it in parse_items(text):
        ns = ns_item(it)
        if ns:
            comps, a, b = ns
            full = path + comps
            n = collapsible(full)
            if n < len(full):
                out.setdefault(full[n], set()).add(tuple(full[:n]))
                NS_NAMES.add(full[n])
            declared_names(text[a:b], full, out)
            continue
        if it.kind != "stmt":
            continue
        if fwd_decl_name(it):
            continue
        head = re.sub(r"\s+", " ", strip_comments(it.head)).strip()
        if re.match(r"namespace ?\{|extern \"C", head) or head.startswith("namespace {"):
            continue
        head = strip_template(head)
        m = re.match(r"(class|struct|union|enum class|enum struct|enum)( \[\[[^\]]*\]\]| alignas\([^)]*\)| [A-Z_]+_EXPORT)? (\w+)", head)
        if m:
            out.setdefault(m.group(3), set()).add(tuple(path))
            if m.group(1) == "enum" and "{" in it.text:
                body = strip_comments(it.text[it.text.index("{") + 1:it.text.rindex("}")])
                for e in re.findall(r"(?:^|,)\s*([A-Za-z_]\w*)", body):
                    out.setdefault(e, set()).add(tuple(path))
            continue
        m = re.match(r"(using) (\w+) ?=", head) or re.match(r"(typedef) .*?(\w+) ?;$", head)
        if m:
            out.setdefault(m.group(2), set()).add(tuple(path))
            continue
        if head.startswith(("using ", "static_assert", "friend ")):
            continue
        before = re.split(r"[=({;\[]", head, 1)[0]
        m = re.search(r"(\w+)\s*$", before.replace("operator", " operator "))
        if m:
            name = m.group(1)
            if name in ("operator", "main") or re.match(r"[A-Z0-9_]+$", name) or name in KEYWORDS:
                continue
            if re.search(r"\boperator\b", before):
                continue
            if "::" in before.split(name)[-1] or re.search(r"::\s*" + name + r"\s*$", before):
                continue
            out.setdefault(name, set()).add(tuple(path))


def strip_template(head):
    if not head.startswith("template"):
        return head
    i = head.find("<")
    depth = 0
    for j in range(i, len(head)):
        if head[j] == "<":
            depth += 1
        elif head[j] == ">":
            depth -= 1
            if depth == 0:
                return head[j + 1:].strip()
    return head


def build_table(root, files):
    """name -> {subsystem: set(full paths)} from the headers of src/ and localbackend/."""
    table = {}
    for f in files:
        rel = os.path.relpath(f, root)
        sub, kind = subsystem_of(rel)
        if kind != "src" or not f.endswith((".h", ".hpp")) or not sub:
            continue
        s = open(f, encoding="utf-8").read()
        for path, text in top_blocks(s):
            found = {}
            n = collapsible(list(path))
            if n < len(path):
                newp = map_path(list(path[:n]), sub)
                table.setdefault(path[n], {}).setdefault(newp[0], set()).add(tuple(newp))
                NS_NAMES.add(path[n])
            declared_names(text, [], found)
            for name, paths in found.items():
                for p in paths:
                    newp = map_path(list(path) + list(p), sub)
                    table.setdefault(name, {}).setdefault(newp[0], set()).add(tuple(newp))
    for s in CTX.subsystems:
        table.pop(s, None)
    for old in OLD_SPELLINGS:
        table.pop(old.split("::")[0], None)
    for k in ("fendral", "std", "test"):
        table.pop(k, None)
    return table


def top_blocks(s):
    """(old path below fendral, body text) of each top-level namespace block of ours."""
    for it in parse_items(s):
        ns = ns_item(it)
        if not ns:
            continue
        comps, a, b = ns
        if comps[0] == "fendral":
            yield comps[1:], s[a:b]
        elif comps[0] == LOCALBACKEND:
            yield comps, s[a:b]


# ---------------------------------------------------------------- rewriting structure

OLD_SPELLING_TARGETS = {"application": "app", "domain": "services", "geom": "tools",
                        "infrastructure::logging": "diagnostics", "infrastructure::diagnostics": "diagnostics",
                        "infrastructure::connections": "app"}


def relocate_target(name, path, sub, old=()):
    """Path a forward declaration of name belongs to."""
    owners = CTX.table.get(name)
    if not owners:
        # declared nowhere (an opaque type): it stays in the subsystem it was spelled in
        old = list(old)
        n = collapsible(old)
        if n:
            for spelling, target in OLD_SPELLING_TARGETS.items():
                sc = spelling.split("::")
                if old[:len(sc)] == sc:
                    return [target] + old[n:]
            return [old[0]] + old[n:]
        return path
    if sub in owners and tuple(path) in owners[sub]:
        return path
    all_paths = sorted({p for ps in owners.values() for p in ps})
    # a nested class name declared in several places: keep the one in the file's own
    # subsystem when it has one
    own = [p for p in all_paths if p[0] == sub]
    if own:
        return list(own[0]) if tuple(path) not in own else path
    return list(all_paths[0])


def body_chunks(s, a, b, old, sub, is_test, chunks):
    """Append (new path, text) chunks for the items of the namespace body s[a:b] written
    inside old path."""
    body = s[a:b]
    items = parse_items(body)
    prev = 0
    for it in items:
        chunk_start = prev
        text = body[chunk_start:it.end]
        prev = it.end
        ns = ns_item(it)
        if ns and collapsible(ns[0]) > 0:
            comps, na, nb = ns
            lead = body[chunk_start:it.start]
            if lead.strip():
                chunks.append((cur_path(old, sub, is_test), lead))
            body_chunks(body, na, nb, old + comps, sub, is_test, chunks)
            continue
        name = fwd_decl_name(it)
        path = cur_path(old, sub, is_test)
        if name:
            path = relocate_target(name, path, sub, old)
            FWD_CHUNKS.add(id(text))
            text = FwdText(text)
        chunks.append((path, text))
    tail = body[prev:]
    if tail.strip():
        chunks.append((cur_path(old, sub, is_test), tail))


def cur_path(old, sub, is_test):
    if is_test:
        n = collapsible(old)
        if n == 0:
            return old if old else ([sub] if sub else [])
        first = old[0] if old[0] in CTX.subsystems else sub
        return map_path(old, first)
    return map_path(old, sub)


class FwdText(str):
    pass


FWD_CHUNKS = set()


def sort_forward_runs(chunks):
    """Consecutive forward declarations are grouped by their namespace (order kept within)."""
    out = []
    i = 0
    while i < len(chunks):
        if isinstance(chunks[i][1], FwdText):
            j = i
            while j < len(chunks) and isinstance(chunks[j][1], FwdText):
                j += 1
            run = chunks[i:j]
            lead = run[0][1][:len(run[0][1]) - len(run[0][1].lstrip("\n"))]
            run = [(p, t.lstrip("\n")) for p, t in run]
            run.sort(key=lambda c: c[0])
            out.append((run[0][0], lead + run[0][1]))
            for p, t in run[1:]:
                out.append((p, "\n" + t))
            i = j
        else:
            out.append(chunks[i])
            i += 1
    return out


def emit_blocks(chunks):
    chunks = sort_forward_runs(chunks)
    groups = []
    for path, text in chunks:
        if groups and groups[-1][0] == path:
            groups[-1][1].append(text)
        else:
            groups.append((path, [text]))
    out = []
    for path, texts in groups:
        name = "::".join(["fendral"] + list(path))
        body = "".join(texts).strip("\n")
        body = re.sub(r"^[ \t]*\n", "", body)
        lines = [l for l in body.split("\n") if l.strip()]
        only_fwd = all(re.match(r"\s*(class|struct|enum( class| struct)?|union) \w+( ?: ?[\w:]+)?;\s*$", l) for l in lines)
        if only_fwd:
            out.append("namespace %s {\n%s\n} // namespace %s" % (name, "\n".join(l.strip() for l in lines), name))
        else:
            out.append("namespace %s {\n\n%s\n\n} // namespace %s" % (name, body.rstrip(), name))
    return "\n\n".join(out)


def restructure(s, sub, is_test):
    """Rewrite the top-level namespace blocks of ours; returns (text, spans) where spans are
    (start, end, subsystem of the code in it) of the rewritten blocks."""
    items = parse_items(s)
    res = []
    pos = 0
    for it in items:
        ns = ns_item(it)
        if not ns:
            continue
        comps, a, b = ns
        if comps[0] == "fendral":
            old = comps[1:]
        elif comps[0] == LOCALBACKEND:
            old = comps
        else:
            continue
        if not old and is_operator_lift(s[a:b]):
            continue
        chunks = []
        body_chunks(s, a, b, old, sub, is_test, chunks)
        # nothing inside: keep the block as it is
        if not chunks:
            continue
        res.append(s[pos:it.start])
        res.append(emit_blocks(chunks))
        # keep a trailing comment on the closing line (the old "// namespace ..." is replaced)
        end = it.end
        m = re.match(r"[ \t]*//[^\n]*", s[end:])
        pos = end + (m.end() if m else 0)
    res.append(s[pos:])
    out = "".join(res)
    out = re.sub(r"^using namespace localbackend;", "using namespace fendral::localbackend;", out, flags=re.M)
    return out


OPERATOR_USING_RE = re.compile(r"using\s+[\w:]+::operator\s*\S+?\s*;")


def is_operator_lift(body):
    items = [it for it in parse_items(body)]
    return bool(items) and all(it.kind == "stmt" and OPERATOR_USING_RE.fullmatch(
        re.sub(r"\s+", " ", strip_comments(it.text)).strip()) for it in items)


def lift_std_alias_operators(s, sub):
    """Operators on an alias of a standard type (Vec3 = std::array) are found by no
    argument-dependent lookup: from another subsystem only ordinary lookup reaches them, so
    they are brought into fendral, where every subsystem's lookup passes."""
    aliases = set(re.findall(r"^\s*using\s+(\w+)\s*=\s*std::", s, re.M))
    if not aliases or not sub:
        return s
    ops = []
    for m in re.finditer(r"^(?:inline\s+|constexpr\s+)*[\w:<>]+\s+operator\s*([^\s(]+)\s*\(([^)]*)\)", s, re.M):
        params = m.group(2)
        if any(re.search(r"\b%s\b" % a, params) for a in aliases) and m.group(1) not in ops:
            ops.append(m.group(1))
    if not ops:
        return s
    block = ("// %s is an alias of a standard type: argument-dependent lookup does not find its operators\n"
             "// from another subsystem, ordinary lookup through fendral does.\n"
             "namespace fendral {\n%s\n} // namespace fendral\n") % (
        " and ".join(sorted(aliases)), "\n".join("using %s::operator%s;" % (sub, o) for o in ops))
    if "using %s::operator%s;" % (sub, ops[0]) in s:
        return s
    return s.rstrip("\n") + "\n\n" + block


# ---------------------------------------------------------------- rewriting references

IDENT_RE = re.compile(r"[A-Za-z_]\w*")


def code_spans(s):
    """Spans of s that are code (not comments, strings, char literals or #include lines)."""
    spans = []
    i = 0
    n = len(s)
    start = 0
    while i < n:
        c = s[i]
        if s.startswith("//", i) or s.startswith("/*", i):
            spans.append((start, i))
            i = skip_trivia(s, i)
            start = i
            continue
        if c == "#" and at_line_start(s, i):
            e = pp_end(s, i)
            if re.match(r"#\s*(include|import|pragma|if|ifdef|ifndef|elif|else|endif|error|warning|line)\b", s[i:e]):
                spans.append((start, i))
                i = e
                start = i
                continue
            i += 1
            continue
        if c == '"' or (c == "'" and not (i > 0 and s[i - 1].isalnum())) or (
                c == "R" and s.startswith('R"', i) and (i == 0 or not (s[i - 1].isalnum() or s[i - 1] == "_"))):
            spans.append((start, i))
            i = skip_literal(s, i)
            start = i
            continue
        i += 1
    spans.append((start, n))
    return [(a, b) for a, b in spans if b > a]


def local_names(text):
    """Names the file declares itself (classes, aliases, functions, variables, parameters)."""
    code = "".join(text[a:b] if True else "" for a, b in code_spans(text))
    names = set()
    for m in re.finditer(r"\b(?:class|struct|union|enum(?: class| struct)?|typename|namespace)\s+(\w+)\s*(?![\s\w]*;)", code):
        names.add(m.group(1))
    for m in re.finditer(r"\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?[:{]", code):
        names.add(m.group(1))
    for m in re.finditer(r"\busing\s+(\w+)\s*=", code):
        names.add(m.group(1))
    for m in re.finditer(r"(\w+|>)([*&]+\s*|\s+)([a-z_]\w*)\s*([(;={,)\[:])", code):
        if m.group(1) in KEYWORDS:
            continue
        if re.match(r"[A-Z_0-9]+$", m.group(1)) and m.group(1) not in ("Q_INVOKABLE",):
            continue
        # a variable only hides the name where it is not called
        names.add(m.group(3) if m.group(4) == "(" else "var:" + m.group(3))
    # enumerators of enums nested in classes of this file
    for m in re.finditer(r"\benum\s+(?:class\s+|struct\s+)?\w*\s*(?::\s*[\w:]+\s*)?\{([^}]*)\}", code):
        for e in re.findall(r"(?:^|,)\s*([A-Za-z_]\w*)", m.group(1)):
            names.add(e)
    return names


def owner_of(name, sub, includes):
    owners = CTX.table.get(name)
    if not owners:
        return None
    owners = {o for o, paths in owners.items() if any(len(p) == 1 for p in paths)}
    if not owners:
        return None
    if sub in owners:
        return sub
    cands = sorted(owners)
    if len(cands) > 1 and LOCALBACKEND in cands and LOCALBACKEND not in includes:
        cands.remove(LOCALBACKEND)
    if len(cands) > 1:
        inc = [c for c in cands if c in includes]
        if inc:
            cands = inc
        if len(cands) > 1:
            WARNINGS.append("ambiguous %s: %s" % (name, cands))
    return cands[0]


WARNINGS = []
NS_NAMES = set()


def requalify(text, sub, local, includes, qualify_own):
    """Rewrite references in code text written in subsystem sub (None: global code that sees
    fendral through a using-directive, every name qualified)."""
    out = []
    last = 0
    for a, b in code_spans(text):
        out.append(text[last:a])
        out.append(requalify_code(text[a:b], sub, local, includes, qualify_own, text, a))
        last = b
    out.append(text[last:])
    return "".join(out)


CHAIN_RE = re.compile(r"(?<![\w.])(?<!::)(?<!->)(?<!~)\s*\b([A-Za-z_]\w*(?:\s*::\s*[A-Za-z_]\w*)*)")


def requalify_code(code, sub, local, includes, qualify_own, whole, offset):
    res = []
    i = 0
    n = len(code)
    for m in re.finditer(r"[A-Za-z_]\w*(?:::[A-Za-z_]\w*)*", code):
        a, b = m.start(), m.end()
        if a < i:
            continue
        # preceded by . -> :: or a digit (1e5)?
        j = a - 1
        while j >= 0 and code[j] in " \t\n":
            j -= 1
        prevc = code[max(0, j - 1):j + 1]
        if prevc == "->" and trailing_return_type(code, j - 1, b):
            pass
        elif j >= 0 and (code[j] == "." or prevc == "->" or prevc.endswith("::") or code[j] == "~"):
            continue
        if j < 0 and offset > 0:
            k = offset - 1
            while k >= 0 and whole[k] in " \t\n":
                k -= 1
            if k >= 1 and whole[k - 1:k + 1] == "::":
                continue
        if a > 0 and (code[a - 1].isdigit()):
            continue
        comps = m.group(0).split("::")
        new = rewrite_chain(comps, sub, local, includes, qualify_own, code, b)
        if new is not None and new != comps:
            res.append(code[i:a])
            res.append("::".join(new))
            i = b
    res.append(code[i:])
    return "".join(res)


def trailing_return_type(code, arrow, end):
    """`) -> Type*` of a lambda or function, not a member access."""
    k = arrow - 1
    while k >= 0 and code[k] in " \t\n":
        k -= 1
    return k >= 0 and code[k] == ")" and code[arrow + 2:end].strip()[:1].isupper() and \
        re.match(r"\s*(::|[*&{<])", code[end:]) is not None


def after_using(code, start):
    return re.search(r"\busing\s+$", code[:start]) is not None


def rewrite_chain(comps, sub, local, includes, qualify_own, code, end):
    first = comps[0]
    if first == "fendral":
        if len(comps) < 2:
            return None
        rest = comps[1:]
        n = collapsible(rest)
        if n == len(rest):
            return None
        name = rest[n]
        owner = owner_of(name, None, includes)
        if owner is None:
            if n and rest[0] in CTX.subsystems:
                return None
            return None
        return ["fendral", owner] + rest[n:]
    n = collapsible(comps)
    if n:
        if n == len(comps):
            return None
        # a subsystem's name used as something else (a member called `mesh`) is no
        # namespace: only chains continue with ::
        name = comps[n]
        owner = owner_of(name, sub, includes)
        if owner is None:
            if comps[0] in CTX.subsystems:
                return None
            # an old spelling of the file's own subsystem
            return ([sub] if sub else []) + comps[n:] if sub else None
        if owner == sub and not qualify_own:
            # keep an explicit own qualification when the code wrote one
            if comps[0] == sub:
                return None
            if comps[0] in CTX.subsystems or after_using(code, end - len("::".join(comps))):
                return [owner] + comps[n:]
            return comps[n:]
        return [owner] + comps[n:]
    if first not in CTX.table:
        return None
    if first in local and first not in NS_NAMES:
        called = re.match(r"\s*\(", code[end:]) is not None
        if not (called and len(comps) == 1 and first in CTX.vars_only):
            return None
    if first in NS_NAMES and len(comps) == 1:
        return None
    owner = owner_of(first, sub, includes)
    if owner is None:
        return None
    if owner == sub and not qualify_own:
        return None
    # a function-like name only when it is called or taken (not a member declaration)
    return [owner] + comps


def include_subsystems(root, text):
    subs = set()
    for inc in re.findall(r'^\s*#\s*include\s+"([^"]+)"', text, re.M):
        s, kind = subsystem_of("src/" + inc)
        if kind == "src" and s and os.path.isfile(os.path.join(root, "src", inc)):
            subs.add(s)
        if inc.startswith(LOCALBACKEND + "/"):
            subs.add(LOCALBACKEND)
    return subs


def add_sub_using(s, sub):
    line = "using namespace fendral::%s;" % sub
    if re.search(r"^\s*" + re.escape(line), s, re.M):
        return s
    m = re.search(r"^using namespace fendral;[ \t]*\n", s, re.M)
    if not m:
        return s
    return s[:m.end()] + line + "\n" + s[m.end():]


def phase2_file(root, f, s):
    rel = os.path.relpath(f, root)
    sub, kind = subsystem_of(rel)
    if kind is None:
        return s
    if kind == "src" and sub is None:
        return s
    is_test = kind in ("test", "testheader", "bench")
    code_sub = sub if kind in ("src", "test") else None
    if kind == "test" and sub and sub not in include_subsystems(root, s):
        code_sub = None  # a test that includes nothing of its subsystem qualifies every name
    out = restructure(s, code_sub if kind != "bench" else None, is_test)
    local = local_names(out)
    companion = os.path.splitext(f)[0] + ".h"
    if f.endswith(".cpp") and os.path.exists(companion):
        local |= local_names(open(companion, encoding="utf-8").read())
    if is_test:
        # helpers of the test folders the file includes
        for inc in re.findall(r'^\s*#\s*include\s+"([^"]+)"', out, re.M):
            for cand in (os.path.join(os.path.dirname(f), inc), os.path.join(root, "tests", inc)):
                if os.path.isfile(cand) and os.path.relpath(cand, root).startswith("tests" + os.sep):
                    local |= local_names(open(cand, encoding="utf-8").read())
                    break
    plain = {n for n in local if not n.startswith("var:")}
    CTX.vars_only = {n[4:] for n in local if n.startswith("var:")} - plain
    local = plain | CTX.vars_only
    includes = include_subsystems(root, out)
    # rewrite each region with the subsystem of the code in it
    items = parse_items(out)
    m = re.search(r"^using namespace fendral::(\w+);", out, re.M)
    using_sub = m.group(1) if m and kind == "src" else None
    res = []
    last = 0
    for it in items:
        ns = ns_item(it)
        if ns and ns[0][0] == "fendral" and len(ns[0]) > 1:
            region_sub = ns[0][1] if ns[0][1] in CTX.subsystems else code_sub
            if is_test and ns[0][1] not in CTX.subsystems:
                region_sub = code_sub
        elif kind == "src":
            # global code in src: macros, std specialisations, main(); it sees its own
            # subsystem's names where it says `using namespace fendral::<subsystem>;`
            region_sub = using_sub
        else:
            region_sub = code_sub
        res.append(out[last:it.start])
        res.append(requalify(out[it.start:it.end], region_sub, local, includes,
                             qualify_own=(region_sub is None)))
        last = it.end
    res.append(out[last:])
    out = "".join(res)
    if kind == "test" and code_sub:
        out = add_sub_using(out, code_sub)
    if kind == "src" and f.endswith(".h"):
        out = lift_std_alias_operators(out, sub)
    return out


def all_files(root):
    files = []
    for sub in ("src", LOCALBACKEND, "tests", "bench"):
        files += list(files_under(root, sub))
    return files


# Edits of single spots no general rule covers; each is idempotent.
SPECIAL_EDITS = [
    # moc reports the qualified class name; the product table keeps the plain one.
    ("tests/workspace/ProductWorkspacesTest.cpp",
     'EXPECT_EQ(std::string(workspace->metaObject()->className()), std::string("fendral::") + c.className)',
     'EXPECT_EQ(QString::fromLatin1(workspace->metaObject()->className()).section(QStringLiteral("::"), -1),\n'
     '                  QString::fromLatin1(c.className))'),
]


def clang_format(files):
    import shutil
    import subprocess
    if not files or not shutil.which("clang-format"):
        return
    for k in range(0, len(files), 50):
        subprocess.run(["clang-format", "-i"] + files[k:k + 50], check=True)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    targets = [os.path.abspath(p) for p in sys.argv[2:]]
    src_files = list(files_under(root, "src"))
    everything = all_files(root)
    if not targets:
        targets = everything
    before = {}
    for f in targets:
        with open(f, encoding="utf-8") as fh:
            before[f] = fh.read()

    # phase 1: everything of ours inside namespace fendral
    known = set()
    for f in src_files:
        with open(f, encoding="utf-8") as fh:
            known |= collect_known(fh.read())
    for f in targets:
        rel = os.path.relpath(f, root)
        with open(f, encoding="utf-8") as fh:
            s = fh.read()
        if rel.startswith("src" + os.sep):
            new = qualify_interfaces(qualify_global_refs(wrap_src(s, known), known), known)
        elif rel.startswith(("tests" + os.sep, "bench" + os.sep)) and not rel.startswith(
                os.path.join("tests", "data")):
            if rel.startswith(os.path.join("tests", "localbackend")) and not re.search(r'#include "(?!Local)', s):
                continue
            new = wrap_our_forwards(qualify_global_refs(s, known), known)
            new = add_using(new)
        else:
            continue
        if new != s:
            with open(f, "w", encoding="utf-8") as fh:
                fh.write(new)

    # phase 2: fendral::<subsystem>
    CTX.layers, CTX.dirs = read_layers(root)
    CTX.subsystems = set(CTX.layers) | {LOCALBACKEND}
    CTX.table = build_table(root, everything)
    for f in targets:
        with open(f, encoding="utf-8") as fh:
            s = fh.read()
        new = phase2_file(root, f, s)
        rel = os.path.relpath(f, root).replace(os.sep, "/")
        for path, old, repl in SPECIAL_EDITS:
            if rel == path:
                new = new.replace(old, repl)
        if new != s:
            with open(f, "w", encoding="utf-8") as fh:
                fh.write(new)
    changed = []
    for f in targets:
        with open(f, encoding="utf-8") as fh:
            if fh.read() != before[f]:
                changed.append(f)
    clang_format(changed)
    changed = [f for f in changed if open(f, encoding="utf-8").read() != before[f]]
    for w in sorted(set(WARNINGS)):
        print("warning:", w, file=sys.stderr)
    print(f"{len(changed)} files changed, {len(CTX.table)} names of ours known")


if __name__ == "__main__":
    main()
