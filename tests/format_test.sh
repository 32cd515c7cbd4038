#!/usr/bin/env bash
# Every C++ source is as clang-format (.clang-format) would write it.
# usage: format_test.sh SOURCE_DIR
set -euo pipefail
cd "${1:?usage: format_test.sh SOURCE_DIR}"
command -v clang-format >/dev/null || { echo "FAIL: clang-format is not installed"; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.h')
else
    mapfile -t files < <(find launcher platform ui tests bench \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \))
fi
[ "${#files[@]}" -gt 0 ] || { echo "FAIL: no sources found"; exit 1; }
clang-format --dry-run --Werror "${files[@]}"
echo "${#files[@]} files formatted as .clang-format says"
