#!/bin/sh
# Before the page's end-to-end test: the web build of this tree (Debian's
# emscripten) and the test's node packages (playwright-core, from the lock).
#   build.sh SOURCEDIR WEBBUILDDIR
set -eu
src=$1
out=$2

for tool in emcmake node npm; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool not found: 'make test-deps' installs what the web test needs" >&2
        exit 1
    fi
done

if [ ! -f "$out/CMakeCache.txt" ]; then
    emcmake cmake -S "$src" -B "$out" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$out" -j "$(nproc)"

cd "$src/web/test"
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund
fi
