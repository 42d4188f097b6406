#!/usr/bin/env python3
"""Fails when two files under a source root define a class or struct of the same name at
namespace scope: one concept has one name, and one name one concept. Types nested in a class
or kept in an anonymous namespace of a .cpp are local to it and may repeat.

A clash already being worked away may be listed in a pending file, one name a line with the
reason after it ('#' starts a comment); a listed name that no longer clashes fails too, so
the list only shrinks.

Usage: check-class-names.py <source root> [<pending file>]"""
import collections
import os
import re
import sys

# A definition at namespace scope starts in column 0 (nested types are indented); a
# forward declaration ends with ';' before any '{'.
DEFINITION = re.compile(r'^(?:template\s*<[^>]*>\s*)?(?:class|struct)\s+(?:alignas\([^)]*\)\s*)?'
                        r'([A-Za-z_]\w*)\s*(?:final\b)?\s*(?::(?!:)[^;{]*)?\{', re.M)
ANONYMOUS_OPEN = re.compile(r'^\s*namespace\s*\{', re.M)
COMMENTS_AND_LITERALS = re.compile(r'//[^\n]*|/\*.*?\*/|R"(\w*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                                   re.S)


def blanked(match):
    """A comment or literal replaced by as many spaces, newlines kept, so braces inside it
    are not counted and column 0 stays column 0."""
    return re.sub(r'[^\n]', ' ', match.group(0))


def without_anonymous_namespaces(text):
    """The text with the bodies of its anonymous namespaces removed."""
    text = COMMENTS_AND_LITERALS.sub(blanked, text)
    out = []
    position = 0
    while True:
        opening = ANONYMOUS_OPEN.search(text, position)
        if not opening:
            out.append(text[position:])
            return ''.join(out)
        out.append(text[position:opening.start()])
        depth = 1
        position = opening.end()
        while depth and position < len(text):
            if text[position] == '{':
                depth += 1
            elif text[position] == '}':
                depth -= 1
            position += 1


def definitions(root):
    found = collections.defaultdict(set)
    for folder, _, files in os.walk(root):
        for name in files:
            if not name.endswith(('.h', '.hpp', '.cpp')):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding='utf-8', errors='replace') as source:
                text = source.read()
            if name.endswith('.cpp'):
                text = without_anonymous_namespaces(text)
            for match in DEFINITION.finditer(text):
                found[match.group(1)].add(os.path.relpath(path, root))
    return found


def pending_names(path):
    names = set()
    with open(path, encoding='utf-8') as listing:
        for line in listing:
            words = line.split('#', 1)[0].split()
            if words:
                names.add(words[0])
    return names


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    clashes = {name: sorted(paths) for name, paths in definitions(sys.argv[1]).items()
               if len(paths) > 1}
    pending = pending_names(sys.argv[2]) if len(sys.argv) == 3 else set()
    failures = 0
    for name in sorted(clashes):
        if name not in pending:
            print(f'{name} is defined in {" and ".join(clashes[name])}: rename one so it says what it is')
            failures += 1
    for name in sorted(pending - clashes.keys()):
        print(f'{name} no longer clashes: remove it from {sys.argv[2]}')
        failures += 1
    print(f'{len(clashes)} names defined in more than one file, {len(pending)} pending, {failures} failures')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
