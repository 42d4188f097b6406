#!/usr/bin/env python3
"""Fails when a file under a source root creates a VTK picker other than through
mesh::newViewCellPicker(): VTK's pickers convert the pick point through the renderer's
world, view and display points, which marks the renderer modified, so a hover that picks
with one made the 3D view draw its whole scene again. mesh/ViewCellPicker.cpp, which builds
the one picker that leaves the renderer alone, is the exception.

A creation is vtkCellPicker, vtkPointPicker, vtkPropPicker, vtkWorldPointPicker or vtkPicker
with ::New(), vtkNew<...> or vtkSmartPointer<...>::New(); comments and string literals do
not count.

Usage: check-view-pickers.py <source root>"""
import os
import re
import sys

EXCEPTION = os.path.join('mesh', 'ViewCellPicker.cpp')
PICKER = r'vtk(?:Cell|Point|Prop|WorldPoint)?Picker'
CREATION = re.compile(rf'\b({PICKER})\s*::\s*New\b|\bvtkNew\s*<\s*({PICKER})\s*>|'
                      rf'\bvtkSmartPointer\s*<\s*({PICKER})\s*>\s*::\s*New\b')
COMMENTS_AND_LITERALS = re.compile(r'//[^\n]*|/\*.*?\*/|R"(\w*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                                   re.S)


def blanked(match):
    """A comment or literal replaced by as many spaces, newlines kept, so line numbers hold."""
    return re.sub(r'[^\n]', ' ', match.group(0))


def creations(root):
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith(('.h', '.hpp', '.cpp')):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            if relative == EXCEPTION:
                continue
            with open(path, encoding='utf-8', errors='replace') as source:
                text = COMMENTS_AND_LITERALS.sub(blanked, source.read())
            for match in CREATION.finditer(text):
                line = text.count('\n', 0, match.start()) + 1
                picker = next(group for group in match.groups() if group)
                yield relative, line, picker


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    found = sorted(creations(sys.argv[1]))
    for path, line, picker in found:
        print(f'{path}:{line} creates a {picker}: pick through mesh::newViewCellPicker() so the view is not drawn again')
    print(f'{len(found)} pickers created outside mesh/ViewCellPicker.cpp')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
