"""The demo's frame loop at full speed on the real platform: in the window
at every screen size, each round against the raster alone in the same
process just before it; in the terminal view on a pty; its allocations and
its system calls."""

from harness import Xvfb
from loop import frameloop, tracedloop, windowscales
from measure import addrow, atleast, atmost, below, equal, spread
from programs import quietenv

TITLE = "The frame loop at full speed: the window at every scale, the terminal view"

def run(sec):
    scales = windowscales()
    for sc in scales:
        lp, name = sc["loop"], f"{sc['screen']} (scale {sc['loop']['scale']}, {sc['loop']['path']})"
        addrow(sec, f"Frame loop, window {name}: frames/s (raster alone in the same run)",
               f"{lp['fps'] / 1e6:.2f} M ({lp['mem'] / 1e6:.2f} M)")
        addrow(sec, f"Frame loop, window {name}: against the raster alone (the median round)",
               spread(lp["ratios"], "{:.3f}") + " rounds", atleast(0.98), lp["ratio"])
        addrow(sec, f"Frame loop, window {name}: pictures/s shown (the median round)",
               spread(lp["picturess"]), atleast(55), lp["pictures"])
        addrow(sec, f"Frame loop, window {name}: a hand-over's cost to the loop (us; the median "
               "round)", spread(lp["handover_uss"], "{:.1f}"), atmost(20), lp["handover_us"])
        addrow(sec, f"Frame loop, window {name}: the hand-overs' share of the loop's time",
               spread([x * 100 for x in lp["handover_shares"]], "{:.2f}") + " %")
        fourk = sc["screen"].startswith("3840x2160")
        addrow(sec, f"Frame loop, window {name}: the display thread's CPU a picture (ms; the "
               "median round)", spread(lp["picture_mss"], "{:.2f}"),
               atmost(4, "<= 4 at 4K") if fourk else None, lp["picture_ms"])
        mb = sc["hwm_kb"] / 1024
        addrow(sec, f"Peak resident memory, draxum, window {name} (VmHWM, one run)", f"{mb:.1f} MB",
               atmost(30, "<= 30 MB"), mb)
        addrow(sec, f"Window {sc['screen']}: the picture's scale", str(lp["scale"]),
               equal(sc["want"]), lp["scale"])

    loopterm = frameloop(quietenv(), pty=(80, 24))
    addrow(sec, "Frame loop, terminal view on an 80x24 pty: against the raster alone",
           f"{spread(loopterm['ratios'], '{:.3f}')} rounds ({loopterm['fps'] / 1e6:.2f} M "
           f"frames/s, {loopterm['ptybytes'] / 1e3:.0f} kB/s to the pty)"
           if loopterm["view"] == "terminal" else f"view was {loopterm['view']}")

    # libxcb allocates every event it reads, the display thread's completion
    # events included: that is the library's, counted apart.
    for name, lp in (("window 1x", scales[0]["loop"]), ("window 2x", scales[1]["loop"]),
                     ("terminal 80x24", loopterm)):
        addrow(sec, f"Allocations in the process during the frame loop, {name}: ours and every "
               "library's but libxcb's (libxcb's own, reading the server's events, beside)",
               f"{lp['allallocs']} in {lp['allframes'] / 1e6:.1f} M frames of every round "
               f"(libxcb {lp['allxcballocs']}, "
               f"{lp['allxcballocs'] / max(lp['allpictures'], 1):.1f} a picture)",
               equal(0), lp["allallocs"])

    with Xvfb(800, 600) as small:
        traced1 = tracedloop(quietenv(small.display))
    top = ", ".join(f"{name} {calls}" for calls, name in traced1["top"])
    addrow(sec, "System calls a frame at framedelay 0, window 1x (strace -f -c, ~1 s)",
           f"{traced1['perframe']:.5f} ({traced1['calls']} calls in "
           f"{traced1['frames'] / 1e6:.2f} M frames: {top})",
           below(0.5, "most frames none (< 0.5)"), traced1["perframe"])
