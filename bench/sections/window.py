"""The window as a person runs it: the real binary's peak memory and its CPU
per wall second at the speed keys on X and on weston, how soon Esc at "0"
ends it, and what filling a full screen costs the frame loop beside whole
scales."""

import ctypes
import os
import random
import select
import time
import unittest

import harness
import programs
from harness import Xvfb
from loop import frameloop
from measure import addrow, atleast, atmost, below, median, repeat, spread
from programs import ESC, IDLESECONDS, quietenv, realbinary, say

TITLE = "The window at the speed keys: CPU, memory, Esc"
WAYLANDRUNS = 3
XRUNS = 3  # launches on X at each size
ESCRUNS = 12  # Esc at "0", from each source

# Xlib's own error handler ends the process. The program may close its
# window between an Esc's press and its release, which then finds no
# window: that error is of no account here.
XERRORHANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
IGNOREXERRORS = XERRORHANDLER(lambda display, error: 0)


def waylandcpu():
    """CPU per wall second at "1", "5" and "0" of draxum in a window on
    weston (nested on a private Xvfb, 1920x1080: the window at 2x), and
    weston's own meanwhile, WAYLANDRUNS launches; None without weston."""
    try:
        with harness.Weston(1920, 1080) as weston:
            return [realbinary(None, idle=True, env=weston.env(), beside=weston.proc.pid)
                    for _ in range(WAYLANDRUNS)]
    except unittest.SkipTest as e:
        say(f"no Wayland figures: {e}")
        return None


def escatzero(source):
    """ms from an Esc to the end of draxum after "0", ESCRUNS runs in a window
    on a private X server, the Esc typed in the window or in the terminal at
    a random point of the pause each time."""
    rng = random.Random(11)
    harness.BINARY = programs.draxum()
    took = []
    with Xvfb(800, 600) as xserver, harness.XConnection(xserver) as x:
        x.x11.XSetErrorHandler(IGNOREXERRORS)
        for _ in range(ESCRUNS):
            with harness.Program(xserver.env()) as prog:
                prog.start()
                wid = prog.findwindow(xserver)
                harness.waitdrawn(xserver, wid)
                x.presskey(wid, "0")
                harness.waitslow(xserver, wid)
                ended = os.pidfd_open(prog.proc.pid)
                try:
                    time.sleep(rng.uniform(0, 0.064))
                    if source == "window":
                        x.presskey(wid, "Escape")
                    else:
                        prog.type(ESC)
                    sent = time.monotonic()
                    if not select.select([ended], [], [], 10)[0]:
                        raise RuntimeError(f"Esc from the {source} did not end draxum")
                    took.append((time.monotonic() - sent) * 1e3)
                finally:
                    os.close(ended)
                if prog.wait() != 0:
                    raise RuntimeError(f"draxum ended with {prog.proc.returncode}")
    return took


# A laptop's screen: no whole multiple of 640x480, so full screen fills it.
FILLSCREEN = (1366, 768)


def fillcost(sec):
    """The frame loop at full speed in full screen on FILLSCREEN, filled (the
    default) and at whole scales (Alt+W): a present's cost to the loop, the
    loop against the raster alone, the display thread's CPU a picture."""
    with Xvfb(*FILLSCREEN) as xserver:
        env = quietenv(xserver.display)
        fill = frameloop(env, full=True)
        whole = frameloop(env, full=True, keys=("alt+w",))
    name = f"{FILLSCREEN[0]}x{FILLSCREEN[1]} full screen"
    most = median(whole["handover_uss"]) * 1.1
    addrow(sec, f"Frame loop, window {name}: a hand-over's cost to the loop, filled (scale "
           f"{fill['scale']}, {fill['path']}; us, the median of the rounds)",
           f"{spread(fill['handover_uss'], '{:.1f}')} (whole scale {whole['scale']}: "
           f"{spread(whole['handover_uss'], '{:.1f}')})",
           atmost(most, f"within 10% of whole scale (<= {most:.1f})"),
           median(fill["handover_uss"]))
    least = whole["ratio"] * 0.9
    addrow(sec, f"Frame loop, window {name}: against the raster alone, filled (the median round)",
           f"{spread(fill['ratios'], '{:.3f}')} rounds (whole scale "
           f"{spread(whole['ratios'], '{:.3f}')})",
           atleast(least, f"within 10% of whole scale (>= {least:.3f})"), fill["ratio"])
    addrow(sec, f"Frame loop, window {name}: the display thread's CPU a picture, filled (ms; the "
           "median round)", f"{spread(fill['picture_mss'], '{:.2f}')} (whole scale "
           f"{spread(whole['picture_mss'], '{:.2f}')})")


def run(sec):
    fillcost(sec)
    with Xvfb(800, 600) as small, Xvfb(1920, 1200) as big:
        reals = {"1x": repeat(XRUNS, lambda: realbinary(small.display, idle=True)),
                 "2x": repeat(XRUNS, lambda: realbinary(big.display, idle=True))}
    for name, runs in reals.items():
        mbs = [r["hwm_kb"] / 1024 for r in runs]
        addrow(sec, f"Peak resident memory, draxum, window {name} (VmHWM)", f"{spread(mbs)} MB",
               below(30, "< 30 MB, every run"), max(mbs))
    for key, want in (("1", 0.03), ("5", 0.015), ("0", 0.01)):
        for name, most in (("1x", None), ("2x", want)):
            shares = [r[key]["share"] * 100 for r in reals[name]]
            ticks = [r[key]["ticks_share"] * 100 for r in reals[name]]
            addrow(sec, f'CPU per wall second, draxum at "{key}" ({IDLESECONDS:.0f} s, window '
                   f"{name})", f"{spread(shares, '{:.2f}')}% (utime+stime {median(ticks):.1f}%)",
                   atmost(most * 100, f"<= {most * 100:g}%") if most else None, median(shares))
    wayland = waylandcpu()
    # SDL's Wayland window loads EGL and Mesa, drawn into or not: the
    # compositor's part of the figure that X does not have.
    if wayland:
        mbs = [r["hwm_kb"] / 1024 for r in wayland]
        addrow(sec, "Peak resident memory, draxum, window 2x on weston (VmHWM)", f"{spread(mbs)} MB",
               atmost(40, "<= 40 MB, every run"), max(mbs))
    else:
        addrow(sec, "Peak resident memory, draxum, window 2x on weston (VmHWM)",
               "not measured (weston could not start)")
    for key, want in (("1", 0.03), ("5", 0.015), ("0", 0.01)):
        if not wayland:
            addrow(sec, f'CPU per wall second, draxum at "{key}", window 2x on weston',
                   "not measured (weston could not start)")
            continue
        shares = [r[key]["share"] * 100 for r in wayland]
        addrow(sec, f'CPU per wall second, draxum at "{key}" ({IDLESECONDS:.0f} s, window 2x on '
               f"weston; weston's own beside)", f"{spread(shares, '{:.2f}')}% (weston "
               f"{spread([r[key]['beside'] * 100 for r in wayland])}%)",
               atmost(want * 100, f"<= {want * 100:g}%"), median(shares))

    # Esc waits out the pause under way, then the program closes the window
    # and ends (20 ms allowed). From the terminal it is a key only once the
    # 25 ms for a sequence to follow are over, which can take it past that
    # frame's poll into the next pause.
    for source, most, why in (("window", 64 + 20, "the pause and 20"),
                              ("terminal", 64 + 25 + 20, "and the 25 ms Esc wait")):
        ms = escatzero(source)
        addrow(sec, f'Esc at "0" typed in the {source}, to the end of draxum (ms; window 1x, '
               "at a random point of the pause)", spread(ms),
               atmost(most, f"all <= {most} ({why})"), max(ms))
