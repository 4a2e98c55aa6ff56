#!/bin/sh
# A private wine prefix for the tests, made once: the first start of a prefix
# takes tens of seconds, later ones a fraction of one. No display, and no
# offer to install wine's .NET or browser engine.
set -eu
prefix=$1
if [ -f "$prefix/.draxum-ready" ]; then exit 0; fi
rm -rf "$prefix"
mkdir -p "$prefix"
unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i
wineserver -w
touch "$prefix/.draxum-ready"
