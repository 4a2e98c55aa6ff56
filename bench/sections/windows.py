"""The Windows build's delay() at each setting, cross-built with mingw-w64
and run under wine in a private prefix, several runs. wine is not Windows:
its waits go through its server process, so these figures are wine's on
this machine, not a Windows PC's."""

import os
import subprocess

import programs
from measure import addrow
from programs import quietenv, say
from sections.pause import delayrows, delayruns

TITLE = "Windows: delay() under wine (wine is not Windows)"
WINERUNS = 3
WINECALLS = 200  # as on Linux: the p99 is then not just the slowest


def run(sec):
    src = programs.SOURCE
    out = os.path.abspath(os.path.join(programs.BUILD, "windows"))  # wine takes no relative prefix
    prefix = os.path.join(out, "wineprefix")
    try:
        subprocess.run(["sh", os.path.join(src, "tests", "wine", "build.sh"), src, out],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["sh", os.path.join(src, "tests", "wine", "prefix.sh"), prefix],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except (OSError, subprocess.CalledProcessError) as e:
        say(f"skipped: no Windows build or wine here ({e})")
        addrow(sec, "delay() under wine", f"not measured (no Windows build or wine here: {e})")
        return
    env = quietenv()
    env.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    try:
        runs = delayruns(["wine", os.path.join(out, "bench_delay.exe"), str(WINECALLS), "rows"],
                         WINERUNS, env)
    finally:
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
    delayrows(sec, runs, " under wine")
