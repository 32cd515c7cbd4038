#!/usr/bin/env bash
# clang-tidy (.clang-tidy) finds nothing in the program's own sources.
# usage: tidy_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=${1:?usage: tidy_test.sh SOURCE_DIR BUILD_DIR}
build_dir=${2:?usage: tidy_test.sh SOURCE_DIR BUILD_DIR}
command -v clang-tidy >/dev/null || { echo "FAIL: clang-tidy is not installed"; exit 1; }
[ -f "$build_dir/compile_commands.json" ] || { echo "FAIL: no compile_commands.json in $build_dir"; exit 1; }
cd "$source_dir"
mapfile -t files < <(ls launcher/*.cpp platform/*.cpp platform/posix/*.cpp ui/qt/*.cpp help_reader/*.cpp)
report=$(printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build_dir" --quiet 2>/dev/null) || {
    printf '%s\n' "$report" | grep -E 'warning:|error:' || printf '%s\n' "$report"
    echo "FAIL: clang-tidy found the above"
    exit 1
}
echo "${#files[@]} files as .clang-tidy asks"
