#!/bin/sh
# make deb: the Debian package of the tree as it is, built by debhelper in a
# copy under OUT (the package lands in OUT, as dpkg-buildpackage puts it
# beside the tree it builds), so nothing is written outside OUT.
#   makedeb.sh SOURCE OUT
set -eu
src=$(cd "$1" && pwd)
out=$2
rm -rf "$out"
mkdir -p "$out/draxum"
out=$(cd "$out" && pwd)
# The tracked and new files, not the ignored ones (the build trees).
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$src" && git ls-files -z --cached --others --exclude-standard |
        tar --null --files-from=- --ignore-failed-read -cf -) | tar -xf - -C "$out/draxum"
else
    (cd "$src" && tar --exclude='./build*' --exclude=./node_modules -cf - .) |
        tar -xf - -C "$out/draxum"
fi
cp -R "$out/draxum/packaging/debian" "$out/draxum/debian"
cd "$out/draxum"
DEB_BUILD_OPTIONS="parallel=$(nproc) noddebs" dpkg-buildpackage -b -us -uc
ls "$out"/*.deb
