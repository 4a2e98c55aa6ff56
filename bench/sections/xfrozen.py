"""make bench's section on a frozen X server (SIGSTOP, as a stalled ssh -X
link or a hung Xwayland): how long Esc typed on the terminal, and SIGTERM,
take to end the program, which gives up on a server that does not answer.

Self-contained (the harness's X server and pty only), so it can move with
the rest of the suite: xfrozen(build) measures, xfrozenrows(row, figures)
adds the table's rows.
"""

import os
import signal
import statistics
import time

import harness
import programs
from harness import Program, Xvfb
from measure import rowadder

RUNS = 5
MOSTMS = 1000  # the most either may take


def _once(how):
    """ms from Esc typed (or SIGTERM sent) to the program's end, the server
    stopped meanwhile."""
    with Xvfb(800, 600) as xserver, Program(xserver.env()) as prog:
        prog.start()
        harness.waitdrawn(xserver, prog.findwindow(xserver))
        xserver.proc.send_signal(signal.SIGSTOP)
        try:
            start = time.monotonic()
            if how == "Esc":
                prog.type(b"\x1b")
            else:
                prog.proc.send_signal(signal.SIGTERM)
            while prog.proc.poll() is None:
                if time.monotonic() - start > harness.HANG:
                    prog.kill()
                    return None
                time.sleep(0.001)
            return (time.monotonic() - start) * 1e3
        finally:
            xserver.proc.send_signal(signal.SIGCONT)


def xfrozen(build):
    harness.BINARY = os.path.join(os.path.abspath(build), "draxum")
    return {how: [_once(how) for _ in range(RUNS)] for how in ("Esc", "SIGTERM")}


def xfrozenrows(row, figures):
    for how, ms in figures.items():
        ended = [m for m in ms if m is not None]
        value = (f"{statistics.median(ended):.0f} ({min(ended):.0f}-{max(ended):.0f})"
                 if ended else "none") + f", {len(ended)} of {len(ms)} runs ended"
        what = "Esc typed on the terminal" if how == "Esc" else "SIGTERM sent"
        row("15", f"X server frozen (SIGSTOP): {what}, to the end of draxum (ms)", value,
            f"all <= {MOSTMS}",
            len(ended) == len(ms) and max(ended) <= MOSTMS)


TITLE = "A frozen X server"


def run(sec):
    xfrozenrows(rowadder(sec), xfrozen(programs.BUILD))
