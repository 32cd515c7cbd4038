#!/usr/bin/env bash
# clang-tidy (.clang-tidy) finds nothing in the sources of one build: the
# Linux build's, or with "windows" the Windows build's, cross-compiled ones
# read with the cross compiler's own C++ library.
# usage: tidy_test.sh SOURCE_DIR BUILD_DIR [windows]
set -euo pipefail
usage="usage: tidy_test.sh SOURCE_DIR BUILD_DIR [windows]"
source_dir=${1:?$usage}
build_dir=${2:?$usage}
system=${3:-linux}
command -v clang-tidy >/dev/null || { echo "FAIL: clang-tidy is not installed"; exit 1; }
[ -f "$build_dir/compile_commands.json" ] || { echo "FAIL: no compile_commands.json in $build_dir"; exit 1; }
cd "$source_dir"
extra=()
if [ "$system" = windows ]; then
    mapfile -t files < <(ls platform/win/*.cpp ui/win32/*.cpp tests/win/*.cpp)
    compiler=$(grep -m 1 -o '"command": "[^ ]*' "$build_dir/compile_commands.json" | cut -d'"' -f4)
    # Its C++ headers and the system's, but not its own builtins' headers,
    # which only it understands.
    mapfile -t includes < <(echo | "$compiler" -xc++ -E -v - 2>&1 |
        sed -n '/#include <...> search starts here/,/End of search list/p' | sed '1d;$d;s/^ //' |
        grep -v -e '/include$' -e '/include-fixed$')
    extra=(--extra-arg=--target=x86_64-w64-mingw32)
    for dir in "${includes[@]}" "/usr/$("$compiler" -dumpmachine)/include"; do extra+=("--extra-arg=-isystem$dir"); done
else
    mapfile -t files < <(ls launcher/*.cpp platform/*.cpp platform/posix/*.cpp ui/qt/*.cpp help_reader/*.cpp \
        tests/*.cpp tests/posix/*.cpp tests/qt/*.cpp)
fi
# As many at once as the tests may run at once.
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
report=$(printf '%s\n' "${files[@]}" | xargs -P "$jobs" -n 4 clang-tidy -p "$build_dir" --quiet "${extra[@]}" 2>/dev/null) || {
    printf '%s\n' "$report" | grep -E 'warning:|error:' || printf '%s\n' "$report"
    echo "FAIL: clang-tidy found the above"
    exit 1
}
echo "${#files[@]} files as .clang-tidy asks"
