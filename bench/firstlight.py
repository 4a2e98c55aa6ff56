"""The start key to the first picture, seen from outside as a person sees
it: the key typed on the program's terminal, the window's MapNotify to an X
client watching the root, and the first pixel of the window that is not
black, read back from the server as fast as it answers (xwatch.py)."""

import os
import time

import harness
from xwatch import Watcher


def firstlight(xserver, env, args=()):
    """One start on a pty: ms from the start key to the window mapped and
    to its first lit pixel, and what was mapped before the key (None)."""
    watcher = Watcher(xserver)
    try:
        with harness.Program(env, args) as prog:
            prog.readuntil("the prompt", lambda out: out.endswith(b"BEGIN"), harness.HANG)
            prog.waitraw()
            # As a person reads the prompt: the program has done what it does
            # ahead of the key, and sleeps.
            harness.waitfor("draxum asleep at the prompt", lambda: harness.waitingforkey(prog.proc),
                            harness.HANG)
            early = watcher.mapped(0)
            sent = time.monotonic_ns()
            prog.type(b" ")
            got = watcher.mapped(harness.HANG)
            if not got:
                raise RuntimeError(f"no window mapped; output {prog.output!r}")
            wid, mapns = got
            while not watcher.lit(wid):
                if time.monotonic_ns() - sent > harness.HANG * 1e9:
                    raise RuntimeError("the window never showed a lit pixel")
            litns = time.monotonic_ns()
            prog.type(b"\x1b")
            if prog.wait() != 0:
                raise RuntimeError(f"draxum ended with {prog.proc.returncode}")
        return {"map": (mapns - sent) / 1e6, "lit": (litns - sent) / 1e6, "early": early}
    finally:
        watcher.close()


if __name__ == "__main__":
    import sys
    harness.BINARY = os.path.abspath(sys.argv[1])
    with harness.Xvfb(1920, 1200) as xs:
        for _ in range(int(sys.argv[2]) if len(sys.argv) > 2 else 5):
            print(firstlight(xs, harness.programenv(xs.display)))
