#!/bin/sh
# Before the wine tests: the Windows build of this tree, cross-built with
# mingw-w64, its unit tests with it.
#   build.sh SOURCEDIR WINDOWSBUILDDIR
set -eu
src=$1
out=$2

for tool in x86_64-w64-mingw32-g++-posix wine; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool not found: 'make test-deps' installs what the wine tests need" >&2
        exit 1
    fi
done

if [ ! -f "$out/CMakeCache.txt" ]; then
    cmake -S "$src" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$out" -j "$(nproc)"
