"""bench_frameloop driven as a person drives the demo: the start key and Esc
through a pipe, its counts read back at the end of each round. The frame
loop at full speed in rounds against the raster alone, traced with strace,
and paced by a speed key; and the window at each screen size, measured once
for every section that reports on it."""

import fcntl
import functools
import os
import select
import signal
import struct
import subprocess
import tempfile
import termios
import time

from harness import HANG, Xvfb, waitfor, waitingforkey
from programs import (ESC, STARTKEY, bench, fullscreen, keyvalues, quietenv, realbinary,
                      stracetotals, traced)

# The machine's speed drifts by a tenth or more within seconds here, so the
# loop and the raster alone take turns in short rounds and the median round
# counts.
ROUNDS = 9          # frame loop rounds per view
ROUNDSECONDS = 0.7  # frame loop seconds a round
MEMSECONDS = 0.3    # raster alone before each round


class Loop:
    """bench_frameloop in its loop mode: the demo's main on the real platform,
    given the start key and Esc through a pipe, its results on another."""

    def __init__(self, env, rounds, seconds, pty=None):
        self.results, resultw = os.pipe()
        keyr, self.keys = os.pipe()
        self.pty = None
        stdout = subprocess.DEVNULL
        if pty:
            self.pty, slave = os.openpty()
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", pty[1], pty[0], 0, 0))
            stdout = slave
        self.proc = subprocess.Popen(
            [bench("bench_frameloop"), "loop", str(rounds), str(seconds), str(resultw)],
            stdin=keyr, stdout=stdout, stderr=subprocess.DEVNULL, pass_fds=(resultw,),
            env=env, start_new_session=True)
        os.close(keyr)
        os.close(resultw)
        if pty:
            os.close(slave)
        self.buffered = b""
        self.ptybytes = 0

    def _pump(self, timeout):
        """Read the pty (as a fast terminal would) and the results, for up to timeout."""
        fds = [self.results] + ([self.pty] if self.pty is not None else [])
        ready = select.select(fds, [], [], max(timeout, 0))[0]
        if self.pty is not None and self.pty in ready:
            try:
                self.ptybytes += len(os.read(self.pty, 1 << 16))
            except OSError:
                pass
        if self.results in ready:
            chunk = os.read(self.results, 1 << 16)
            if not chunk:
                raise RuntimeError("bench_frameloop ended early")
            self.buffered += chunk

    def wait(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self._pump(end - time.monotonic())

    def line(self, timeout=20):
        end = time.monotonic() + timeout
        while b"\n" not in self.buffered:
            if time.monotonic() > end:
                raise RuntimeError("bench_frameloop said nothing")
            self._pump(end - time.monotonic())
        text, self.buffered = self.buffered.split(b"\n", 1)
        return text.decode()

    def key(self, byte):
        os.write(self.keys, byte)
        return time.monotonic_ns()

    def close(self):
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        for fd in (self.results, self.keys, self.pty):
            if fd is not None:
                os.close(fd)


def rates(r, a="a", b="b"):
    """Per-second figures between two samples of one round."""
    secs = (r[f"{b}_ns"] - r[f"{a}_ns"]) / 1e9
    frames = r[f"{b}_frames"] - r[f"{a}_frames"]
    d = lambda k: r[f"{b}_{k}"] - r[f"{a}_{k}"]
    return {
        "seconds": secs,
        "frames": frames,
        "fps": frames / secs,
        "presents": d("presents") / secs,
        "pictures": d("pictures") / secs,
        "handover_us": d("presentns") / 1e3 / max(d("presents"), 1),
        "handover_share": d("presentns") / 1e9 / secs,
        "picture_ms": d("picturens") / 1e6 / max(d("pictures"), 1),
        "termshare": d("termpumpns") / 1e9 / secs,
        "allocs": d("allocs"),
        "xcballocs": d("xcballocs"),
    }


def frameloop(env, pty=None, full=False, keys=()):
    """ROUNDS rounds of the loop at framedelay 0, each against the raster
    alone just before it; the median round by ratio. Full screen: toggled at
    the start of each round (the keys given typed after), and the round
    counted between two marks once it has settled."""
    loop = Loop(env, ROUNDS, MEMSECONDS, pty)
    rounds = []
    try:
        for _ in range(ROUNDS):
            if loop.line() != "ready":
                raise RuntimeError("bench_frameloop not ready")
            # As a person reads the prompt first: what the program does ahead
            # of the key is done, and it sleeps.
            waitfor("bench_frameloop asleep at the prompt", lambda: waitingforkey(loop.proc), HANG)
            sent = loop.key(STARTKEY)
            before = loop.ptybytes
            if full:
                fullscreen(env["DISPLAY"], loop.proc.pid, keys)
                loop.wait(0.4)
                loop.proc.send_signal(signal.SIGUSR1)
            loop.wait(ROUNDSECONDS)
            if full:
                loop.proc.send_signal(signal.SIGUSR1)
                loop.wait(0.01)
            loop.key(ESC)
            r = keyvalues(loop.line())
            if not r.get("settled"):
                raise RuntimeError(f"the loop never settled: {r}")
            x = rates(r, "mark0", "mark1") if full else rates(r)
            x["view"] = r["view"]
            x["scale"] = r["scale"]
            x["path"] = ("RENDER" if r["serverscaled"] == 1 else "CPU") + \
                (", shared memory" if r["shared"] == 1 else ", no shared memory")
            x["memfps"] = r["memfps"]
            x["memmedian"] = r["memmedian"]
            x["loopmedian"] = r["loopmedian"]
            x["startup_ms"] = (r["firstpresent_ns"] - sent) / 1e6 if r["firstpresent_ns"] else None
            x["ptybytes"] = (loop.ptybytes - before) / ROUNDSECONDS
            rounds.append(x)
        end = keyvalues(loop.line())
    finally:
        loop.close()
    # Each round against the raster before it and after it.
    after = rounds[1:] + [end]
    for r, nextmem in zip(rounds, after):
        r["mem"] = (r["memfps"] + nextmem["memfps"]) / 2
        r["ratio"] = r["fps"] / r["mem"]
        # Between presents and pumps: what the loop's own calls cost.
        r["steady"] = r["loopmedian"] / ((r["memmedian"] + nextmem["memmedian"]) / 2)
    ordered = sorted(rounds, key=lambda r: r["ratio"])
    best = dict(ordered[len(ordered) // 2])
    best["ratios"] = [r["ratio"] for r in rounds]
    best["startups"] = [r["startup_ms"] for r in rounds if r["startup_ms"] is not None]
    for key in ("pictures", "handover_us", "handover_share", "picture_ms"):
        best[key + "s"] = [r[key] for r in rounds]
    # Allocations over every round's settled stretch, not just the median one.
    for key in ("frames", "allocs", "xcballocs"):
        best["all" + key] = sum(r[key] for r in rounds)
    best["allpresents"] = sum(r["presents"] * r["seconds"] for r in rounds)
    best["allpictures"] = sum(r["pictures"] * r["seconds"] for r in rounds)
    return best


def tracedloop(env):
    """One round of the loop with strace attached for about a second between
    two marks: system calls per frame at framedelay 0."""
    loop = Loop(env, 1, 0.2)
    out = tempfile.NamedTemporaryFile(suffix=".strace", delete=False)
    out.close()
    try:
        if loop.line() != "ready":
            raise RuntimeError("bench_frameloop not ready")
        loop.key(STARTKEY)
        loop.wait(0.5)
        tracer = subprocess.Popen(["strace", "-f", "-c", "-q", "-o", out.name,
                                   "-p", str(loop.proc.pid)],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 5
        while not traced(loop.proc.pid) and time.monotonic() < deadline:
            time.sleep(0.01)
        loop.wait(0.1)
        loop.proc.send_signal(signal.SIGUSR1)
        loop.wait(1.0)
        loop.proc.send_signal(signal.SIGUSR1)
        loop.wait(0.05)
        tracer.send_signal(signal.SIGINT)
        tracer.wait(timeout=10)
        loop.key(ESC)
        r = keyvalues(loop.line())
        loop.line()  # the raster alone at the end
    finally:
        loop.close()
    calls, table = stracetotals(out.name)
    os.unlink(out.name)
    x = rates(r, "mark0", "mark1")
    x["calls"] = calls
    x["top"] = table[:5]
    x["perframe"] = calls / max(x["frames"], 1)
    return x


PACEDROUNDS = 3     # rounds of the frame loop at each setting
PACEDSECONDS = 2.0  # counted in each round, after the key has settled


def paced(env, key):
    """ms a frame of the demo's own loop after the key, PACEDROUNDS rounds of
    about PACEDSECONDS. The key comes with the start key, so the first frame
    takes it; each round runs from that frame's key poll to the poll of the
    frame that takes the Esc, both timed where they happen."""
    loop = Loop(env, PACEDROUNDS, 0.05)
    periods = []
    try:
        for _ in range(PACEDROUNDS):
            if loop.line() != "ready":
                raise RuntimeError("bench_frameloop not ready")
            loop.key(STARTKEY + key)
            loop.wait(PACEDSECONDS)
            loop.key(ESC)
            r = keyvalues(loop.line())
            periods.append((r["b_ns"] - r["loopstart_ns"]) / 1e6 /
                           (r["b_frames"] - r["loopstart_frames"]))
        loop.line()  # the raster alone at the end
    finally:
        loop.close()
    return periods


# Screen sizes (the bench takes any: WINDOWSCREENS), whether the window is
# made full screen, and the scale the picture should take there: full screen
# at 4K fills 2880x2160, up 5 and smoothed down.
WINDOWSCREENS = [((800, 600), False, 1), ((1920, 1200), False, 2), ((2560, 1440), True, 3),
                 ((3840, 2160), True, 5)]


@functools.cache
def windowscales(screens=tuple(WINDOWSCREENS)):
    """The frame loop, peak memory and the display side at each screen."""
    out = []
    for (w, h), full, scale in screens:
        with Xvfb(w, h) as xserver:
            loop = frameloop(quietenv(xserver.display), full=full)
            real = realbinary(xserver.display, idle=False, full=full)
        out.append({"screen": f"{w}x{h}" + (" full screen" if full else ""), "want": scale,
                    "loop": loop, "hwm_kb": real["hwm_kb"]})
    return out
