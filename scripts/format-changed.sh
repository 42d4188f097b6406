#!/usr/bin/env bash
# Formats, with the project's .clang-format, the C++ files a change touches: those that
# differ from the given base (default: HEAD, i.e. the uncommitted changes) plus new files
# not yet added. Usage: scripts/format-changed.sh [base-commit]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
base="${1:-HEAD}"
mapfile -t files < <(
  { git diff --name-only --diff-filter=ACMR "$base" -- '*.h' '*.cpp'
    git ls-files --others --exclude-standard -- '*.h' '*.cpp'; } | grep -v '^tests/data/' | sort -u)
if [ ${#files[@]} -eq 0 ]; then
  echo "No changed C++ files."
  exit 0
fi
clang-format -i "${files[@]}"
echo "Formatted ${#files[@]} files."
