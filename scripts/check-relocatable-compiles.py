#!/usr/bin/env python3
"""Fails when a compile command names the checkout's absolute path where ccache keeps it.

ccache (with CCACHE_BASEDIR, scripts/env.sh) rewrites the paths of the source file, the
output, the dependency file, -I/-isystem and a precompiled header to relative ones, and hashes
only the new half of -ffile-prefix-map. Anywhere else (a -D value, an -Xclang argument) the
checkout's path makes every clone at another path compile that file afresh, and an object
taken from the cache would carry another clone's path. The same holds for a generated unity
batch that includes its files by absolute paths.

Usage: check-relocatable-compiles.py <compile_commands.json> <source dir> <build dir>
Exempt: the precompiled headers themselves (clang writes the checkout's paths into them, so
each clone builds its own) and TestEnvironment.cpp, the one file that knows the test folders.
"""

import json
import shlex
import sys

PATH_OPTIONS = {"-o", "-c", "-MF", "-MT", "-MQ", "-I", "-isystem", "-iquote"}
JOINED_PATH_OPTIONS = ("-I", "-isystem", "-iquote")
EXEMPT_FILES = ("/tests/support/TestEnvironment.cpp",)


def faults_of(entry, roots):
    args = shlex.split(entry["command"])
    if "-emit-pch" in args or entry["file"].endswith(EXEMPT_FILES):
        return []
    faults = []
    previous = ""
    for index, arg in enumerate(args[1:], start=1):
        allowed = (
            previous in PATH_OPTIONS
            or arg == entry["file"]
            or (previous == "-Xclang" and index >= 3 and args[index - 2] == "-include-pch")
            or arg.startswith(JOINED_PATH_OPTIONS)
            or (arg.startswith("-ffile-prefix-map=") and arg.endswith("="))
        )
        if not allowed and any(root in arg for root in roots):
            faults.append(arg)
        previous = arg
    # A unity batch is hashed by its content: it includes its files relative to itself.
    if "/UnityBatches/" in entry["file"]:
        with open(entry["file"], encoding="utf-8") as stream:
            faults += [line.strip() for line in stream if any(root in line for root in roots)]
    return faults


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    with open(sys.argv[1], encoding="utf-8") as stream:
        entries = json.load(stream)
    roots = [sys.argv[2].rstrip("/"), sys.argv[3].rstrip("/")]
    failed = 0
    for entry in entries:
        for fault in faults_of(entry, roots):
            print(f"{entry['file']}: {fault}")
            failed += 1
    if failed:
        print(f"{failed} arguments name the checkout's path outside what ccache rewrites")
        return 1
    print(f"{len(entries)} compile commands name the checkout only where ccache rewrites it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
