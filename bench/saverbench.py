"""make bench's figures of the screen saver (draxum --root): its CPU at its
defaults in a full-HD window of another program, beside the 2% target, and
how long it takes to end after SIGTERM (how xscreensaver stops it), beside
the second it may take. Several runs; the median and the spread."""

import os
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402
from test_saver import Host  # noqa: E402

RUNS = 3
SECONDS = 10.0
CPUTARGET = 0.02
ENDTARGETMS = 1000


def cpuns(pid):
    """CPU time of all the process's threads so far, ns."""
    return sum(int(open(f"/proc/{pid}/task/{t}/schedstat").read().split()[0])
               for t in os.listdir(f"/proc/{pid}/task"))


def onerun(draxum, xserver, w, h):
    """(CPU share over SECONDS, ms from SIGTERM to its end)."""
    host = Host(xserver, w, h)
    env = dict(xserver.env(), XSCREENSAVER_WINDOW=hex(host.wid))
    proc = subprocess.Popen([draxum, "--root"], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        harness.waitdrawn(xserver, host.wid)
        c0, t0 = cpuns(proc.pid), time.monotonic()
        time.sleep(SECONDS)
        c1, t1 = cpuns(proc.pid), time.monotonic()
        sent = time.monotonic()
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=harness.HANG)
        endms = (time.monotonic() - sent) * 1000
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        host.close()
    return (c1 - c0) / ((t1 - t0) * 1e9), endms


def spread(values, fmt):
    return (fmt.format(statistics.median(values)) +
            f" ({fmt.format(min(values))}-{fmt.format(max(values))})")


def rows(row, draxum):
    """Into the table, each as row(item, figure, value, target, ok)."""
    with harness.Xvfb(1920, 1080) as xserver:
        for w, h in ((1920, 1080), (300, 200)):
            runs = [onerun(draxum, xserver, w, h) for _ in range(RUNS)]
            shares = [r[0] * 100 for r in runs]
            ends = [r[1] for r in runs]
            row("6", f"The saver at its defaults in a {w}x{h} window: CPU per wall second "
                f"({RUNS} runs of {SECONDS:.0f} s)", spread(shares, "{:.2f}") + "%",
                f"<= {CPUTARGET * 100:g}%", statistics.median(shares) <= CPUTARGET * 100)
            row("6", f"The saver in a {w}x{h} window: SIGTERM to its end (ms)",
                spread(ends, "{:.1f}"), f"<= {ENDTARGETMS}", max(ends) <= ENDTARGETMS)


if __name__ == "__main__":
    harness.BINARY = os.path.abspath(sys.argv[1])
    rows(lambda *r: print(" | ".join(map(str, r))), harness.BINARY)
