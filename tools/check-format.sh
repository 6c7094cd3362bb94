#!/usr/bin/env bash
# Fails, naming each file, when a C++ source of the project does not read as
# the project's .clang-format writes it. Build folders are left out.
#
# Usage: tools/check-format.sh [project root]
#        tools/check-format.sh --fix [project root]   rewrites the files
set -euo pipefail
fix=0
if [ "${1:-}" = "--fix" ]; then
  fix=1
  shift
fi
cd "${1:-$(dirname "$0")/..}"
if ! command -v clang-format >/dev/null; then
  echo "check-format: clang-format is missing (bash tools/install-deps.sh installs it)" >&2
  exit 1
fi
# The sources git tracks; without git (or outside a clone) every .cpp and .h
# of the tree outside the build folders.
if command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
else
  mapfile -d '' files < <(find . \( -path './build*' -o -path './.*' \) -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
fi
# No source found is a broken check, not a clean tree.
if [ ${#files[@]} -eq 0 ]; then
  echo "check-format: found no .cpp or .h file to check in $(pwd)" >&2
  exit 1
fi
if [ "$fix" -eq 1 ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "check-format: these files differ from what .clang-format writes (bash tools/check-format.sh --fix rewrites them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format checked: ${#files[@]} files"
