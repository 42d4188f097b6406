#!/usr/bin/env python3
"""Fails when src/tools still holds a pure geometry kernel: a header (with its .cpp, if any)
that reaches no Qt header, no event bus, no event or command header and no header of the
layers that show or wire things (ui, viewport, workspace, reports, services, tutorial,
infrastructure, app), directly or through the headers it includes, and uses no other pair of tools that does. Such
a pair belongs in src/geometry/<family>, where it is tested alone.

Pairs that are Qt-free but are no kernels stay: event structs (named ...Events), a tool's
dependencies (...Deps), what a tool draws (...Overlay, ...Overlays, ...Visual, ...Visuals,
...Actors, ...Highlight, ...Painter) and a product's tool behaviour (...Strategy,
...Strategies). Any other pair that may stay is listed in the kept file, one path under src/
(without .h) a line with the reason after it ('#' starts a comment); a listed pair that is no
longer Qt-free, or is gone, fails too, so the list stays true.

Usage: check-tool-kernels.py <source root> [<kept file>]"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)
SHOWING_LAYERS = ('ui/', 'viewport/', 'workspace/', 'app/', 'infrastructure/', 'reports/',
                  'services/', 'tutorial/')
NOT_KERNELS = re.compile(r'(Events|Deps|Overlays?|Visuals?|Actors|Highlight|Painter|Strateg(y|ies))$')


def main():
    root = sys.argv[1]
    kept_file = sys.argv[2] if len(sys.argv) > 2 else None
    includes_of = {}

    def includes(path):
        if path not in includes_of:
            try:
                with open(path, encoding='utf-8', errors='replace') as source:
                    includes_of[path] = INCLUDE.findall(source.read())
            except FileNotFoundError:
                includes_of[path] = []
        return includes_of[path]

    reason_of = {}

    def binding_header(spelling):
        """The first header reached through `spelling` that ties it to Qt, the bus or a
        showing layer, or None."""
        if spelling in reason_of:
            return reason_of[spelling]
        name = os.path.basename(spelling)
        if (re.match(r'Q[A-Za-z]', spelling) or spelling.startswith(SHOWING_LAYERS) or 'EventBus' in name
                or name.endswith('Events.h') or 'Command' in name):
            reason_of[spelling] = spelling
            return spelling
        reason_of[spelling] = None  # a cycle reaches nothing new
        for inner in includes(os.path.join(root, spelling)):
            found = binding_header(inner)
            if found:
                reason_of[spelling] = found
                return found
        return None

    sources_of = {}
    for folder, _, files in os.walk(os.path.join(root, 'tools')):
        for name in files:
            if name.endswith('.h'):
                stem = os.path.join(folder, name[:-2])
                sources_of[os.path.relpath(stem, root)] = [stem + '.h'] + (
                    [stem + '.cpp'] if os.path.exists(stem + '.cpp') else [])
    free = {pair for pair, sources in sources_of.items()
            if not any(binding_header(h) for s in sources for h in includes(s) if h != pair + '.h')}
    # A pair that uses another pair of tools which is tied to Qt or the bus moves only with it.
    shrinking = True
    while shrinking:
        shrinking = False
        for pair in sorted(free):
            used = {h[:-2] for s in sources_of[pair] for h in includes(s) if h.startswith('tools/') and h.endswith('.h')}
            if any(other in sources_of and other not in free for other in used):
                free.discard(pair)
                shrinking = True

    kept = {}
    if kept_file:
        with open(kept_file, encoding='utf-8') as listed:
            for line in listed:
                line = line.split('#', 1)[0].strip()
                if line:
                    kept[line.split()[0]] = line
    failures = 0
    for pair in sorted(free):
        if NOT_KERNELS.search(os.path.basename(pair)) or pair in kept:
            continue
        print(f'{pair} reaches no Qt, bus or showing layer: move it to src/geometry/<family>')
        failures += 1
    for pair in sorted(kept):
        if pair not in free:
            print(f'{pair} is listed as kept but is no Qt-free pair of src/tools any more: take it off the list')
            failures += 1
    print(f'{len(free)} Qt-free pairs in tools, {len(kept)} kept by the list, {failures} failures')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
