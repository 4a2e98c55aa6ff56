"""The Windows build's delay() at each setting, and what a present of its
window costs filling a 1366x768 screen against whole scales there,
cross-built with mingw-w64 and run under wine in a private prefix, several
runs. wine is not Windows: its waits go through its server process and its
GDI draws in software, so these figures are wine's on this machine, not a
Windows PC's."""

import os
import subprocess

import programs
from harness import Xvfb
from measure import addrow, atmost, median, repeat, spread
from programs import keyvalues, quietenv, say
from sections.pause import delayrows, delayruns

TITLE = "Windows: delay() and the window's presents under wine (wine is not Windows)"
WINERUNS = 3
WINECALLS = 200  # as on Linux: the p99 is then not just the slowest
# The window full screen on a laptop's screen, which no whole scale fills;
# one demo frame a present (the slower speed keys) and sixteen (the fastest,
# at 60 presents a second).
PRESENTSCREEN = (1366, 768)
PRESENTS = 600
PERPRESENT = (1, 16)
FILLOVERWHOLE = 1.10  # a filled present costs at most 10% more than a whole one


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
    presentrows(sec, os.path.join(out, "bench_winpresent.exe"), env)


def presentrows(sec, exe, env):
    """A present's cost filled and at whole scales, each run in turn on one X
    server; the prefix's wine ended before and after, so that its desktop is
    made with this display."""
    w, h = PRESENTSCREEN
    with Xvfb(w, h) as xserver:
        shown = dict(env, DISPLAY=xserver.display)
        try:
            def once(mode, per):
                done = subprocess.run(["wine", exe, mode, str(per), str(PRESENTS)], env=shown,
                                      capture_output=True, text=True, timeout=300, check=True)
                return keyvalues(done.stdout.strip().splitlines()[-1])
            for per in PERPRESENT:
                runs = repeat(WINERUNS, lambda: {m: once(m, per) for m in ("fill", "whole")})
                fill = [r["fill"]["median_us"] for r in runs]
                whole = [r["whole"]["median_us"] for r in runs]
                ratio = median(fill) / median(whole)
                frames = "one frame" if per == 1 else f"{per} frames"
                addrow(sec, f"A present of the window full screen at {w}x{h}, {frames} a "
                       f"present: filled (1024x768 from 2x) against whole scales (1x), median "
                       f"us, {WINERUNS} runs of {PRESENTS} presents",
                       f"{spread(fill)} against {spread(whole)}: x{ratio:.2f}",
                       atmost(FILLOVERWHOLE, f"filled <= x{FILLOVERWHOLE:.2f} whole"), ratio)
        finally:
            subprocess.run(["wineserver", "-k"], env=shown, capture_output=True)
