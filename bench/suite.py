"""The whole benchmark suite behind `make bench`: runs every bench program
(and the real draxum binary) under private X servers and on a pty, and prints
one markdown table of this machine's figures against their targets.

Usage: suite.py BUILD_DIR

Ratios are measured side by side in one run: the frame loop against the
raster alone in the same process just before each round, the raster against
the plain byte writes interleaved in one Google Benchmark run.
"""

import fcntl
import json
import os
import random
import re
import select
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

# The tests' private X server, program on a pty and window helpers serve the
# benchmarks too.
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import Xvfb  # noqa: E402

import saverbench  # noqa: E402
import terminalbench  # noqa: E402
import fallback  # noqa: E402
import xfrozen  # noqa: E402

BUILD = None
# The machine's speed drifts by a tenth or more within seconds here, so the
# loop and the raster alone take turns in short rounds and the median round
# counts.
ROUNDS = 9          # frame loop rounds per view
ROUNDSECONDS = 0.7  # frame loop seconds a round
MEMSECONDS = 0.3    # raster alone before each round
IDLESECONDS = 3.0   # CPU measured over this long at "0" and at "1"
STARTKEY = b" "
ESC = b"\x1b"


def bench(name):
    return os.path.join(BUILD, "bench", name)


def say(text=""):
    print(text, flush=True)


def quietenv(display=None):
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    env["TERM"] = "xterm-256color"
    env["COLORTERM"] = "truecolor"
    env["LC_ALL"] = "C.UTF-8"
    if display:
        env["DISPLAY"] = display
    return env


def keyvalues(line):
    """key=value words (values may be "quoted") into a dict, numbers as numbers."""
    out = {}
    for key, quoted, plain in re.findall(r'(\w+)=(?:"([^"]*)"|(\S*))', line):
        value = quoted if quoted or plain == "" else plain
        try:
            value = int(value)
        except ValueError:
            try:
                value = float(value)
            except ValueError:
                pass
        out[key] = value
    return out


# --- 1. Raster --------------------------------------------------------------

def raster():
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([bench("bench_raster"), "--benchmark_repetitions=3",
                        "--benchmark_enable_random_interleaving=true",
                        "--benchmark_min_time=0.2", "--benchmark_display_aggregates_only=true",
                        f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
                       check=True)
        data = json.load(open(out.name))
    medians = {b["run_name"]: b for b in data["benchmarks"]
               if b.get("aggregate_name") == "median"}
    demo, limit = medians["BM_demoframes"], medians["BM_memorylimit"]
    # This raster against the one before it, in alternate rounds in one binary.
    vs = [b for b in data["benchmarks"]
          if b["run_name"].startswith("BM_againsttoday") and b["run_type"] == "iteration"]
    return {
        "vs_today": [b["ratio"] for b in vs], "vs_fps": [b["frames_per_s"] for b in vs],
        "vs_today_fps": [b["today_frames_per_s"] for b in vs],
        "frame_ns": demo["s_per_frame"] * 1e9,
        "pixel_ns": demo["s_per_pixel"] * 1e9,
        "pixels": demo["pixels_per_frame"],
        "limit_frame_ns": limit["s_per_frame"] * 1e9,
        "limit_pixel_ns": limit["s_per_pixel"] * 1e9,
    }


# --- 2, 5, 6. The frame loop --------------------------------------------------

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


def fullscreen(display, pid):
    """The window of pid made full screen by Alt+Enter, as a person would."""
    env = quietenv(display)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                             capture_output=True, timeout=10).stdout.split()
        if ids:
            subprocess.run(["xdotool", "windowfocus", "--sync", ids[0], "key", "alt+Return"],
                           env=env, capture_output=True, timeout=10)
            return
        time.sleep(0.02)
    raise RuntimeError("no window to make full screen")


def frameloop(env, pty=None, full=False):
    """ROUNDS rounds of the loop at framedelay 0, each against the raster
    alone just before it; the median round by ratio. Full screen: toggled at
    the start of each round, and the round counted between two marks once
    it has settled."""
    loop = Loop(env, ROUNDS, MEMSECONDS, pty)
    rounds = []
    try:
        for _ in range(ROUNDS):
            if loop.line() != "ready":
                raise RuntimeError("bench_frameloop not ready")
            sent = loop.key(STARTKEY)
            before = loop.ptybytes
            if full:
                fullscreen(env["DISPLAY"], loop.proc.pid)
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


def traced(pid):
    try:
        for line in open(f"/proc/{pid}/status"):
            if line.startswith("TracerPid:"):
                return int(line.split()[1]) != 0
    except OSError:
        pass
    return False


def stracetotals(path):
    """From `strace -c` output: the total calls and (calls, name) by count."""
    total, rows = 0, []
    for line in open(path):
        f = line.split()
        if len(f) >= 5 and f[0][0].isdigit():
            name = f[-1]
            calls = int(f[3])
            if name == "total":
                total = calls
            else:
                rows.append((calls, name))
    return total, sorted(rows, reverse=True)


def delayzero():
    """ns a delay(0) call, and the system calls a million of them add to a
    program that makes none."""
    ns = keyvalues(subprocess.run([bench("bench_frameloop"), "delay0", "20000000"],
                                  capture_output=True, text=True, check=True).stdout)
    counts = []
    for calls in (0, 1000000):
        with tempfile.NamedTemporaryFile(suffix=".strace") as out:
            subprocess.run(["strace", "-f", "-c", "-q", "-o", out.name,
                            bench("bench_frameloop"), "delay0", str(calls)],
                           stdout=subprocess.DEVNULL, check=True)
            counts.append(stracetotals(out.name)[0])
    return {"ns": ns["delay0_ns"], "extra": counts[1] - counts[0]}


# --- 3. The window at every scale; start-up ------------------------------------

# Screen sizes (the bench takes any: WINDOWSCREENS), whether the window is
# made full screen, and the scale the picture should take there.
WINDOWSCREENS = [((800, 600), False, 1), ((1920, 1200), False, 2), ((2560, 1440), True, 3),
                 ((3840, 2160), True, 4)]
STARTRUNS = 30

BANNERC = r"""
#include <stdio.h>
#include <unistd.h>
int main(void) {
    printf("\nDRAXUM - A VGA Demonstration Of Bouncing Lines\n");
    printf("\nFree software under the MIT licence. (c) 2026 the DRAXUM authors.\n");
    printf("\nWHILE RUNNING [1]-FASTEST [0]-SLOWEST {DISPLAY SPEED}\n");
    printf("\nPRESS A KEY TO BEGIN");
    fflush(stdout);
    char c;
    return read(0, &c, 1) < 0;
}
"""


def windowscales(screens=WINDOWSCREENS):
    """The frame loop, peak memory and the display side at each screen."""
    out = []
    for (w, h), full, scale in screens:
        with Xvfb(w, h) as xserver:
            loop = frameloop(quietenv(xserver.display), full=full)
            real = realbinary(xserver.display, idle=False, full=full)
        out.append({"screen": f"{w}x{h}" + (" full screen" if full else ""), "want": scale,
                    "loop": loop, "hwm_kb": real["hwm_kb"]})
    return out


def toprompt(argv, env, terminal=True):
    """ns from the spawn of argv to the prompt on its standard output: a pty
    for its input and output, as from a shell, or (terminal=False) pipes, as
    from a desktop's menu, where the window is tried first as the console."""
    if terminal:
        out_r, out_w = os.openpty()
        key_r, key_w = os.dup(out_w), os.dup(out_r)
    else:
        out_r, out_w = os.pipe()
        key_r, key_w = os.pipe()
    start = time.monotonic_ns()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=[
        (os.POSIX_SPAWN_DUP2, key_r, 0), (os.POSIX_SPAWN_DUP2, out_w, 1),
        (os.POSIX_SPAWN_CLOSE, out_r), (os.POSIX_SPAWN_CLOSE, key_w)], setsid=terminal)
    os.close(out_w)
    os.close(key_r)
    got = b""
    try:
        while not got.endswith(b"BEGIN"):
            if not select.select([out_r], [], [], 10)[0]:
                raise RuntimeError(f"no prompt from {argv[0]}")
            chunk = os.read(out_r, 4096)
            if not chunk:
                raise RuntimeError(f"{argv[0]} ended before its prompt")
            got += chunk
        took = time.monotonic_ns() - start
    finally:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(out_r)
        os.close(key_w)
    return took


def startup():
    """Exec to prompt, draxum against a program that prints the banner and
    links nothing but the C library, STARTRUNS each, taking turns, from a
    terminal; and draxum with no terminal and no display."""
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "banner.c")
        with open(src, "w") as f:
            f.write(BANNERC)
        plain = os.path.join(tmp, "banner")
        subprocess.run(["cc", "-O2", "-o", plain, src], check=True)
        env = quietenv()
        draxum = os.path.abspath(os.path.join(BUILD, "draxum"))
        ours, theirs, alone = [], [], []
        for _ in range(STARTRUNS):
            ours.append(toprompt([draxum], env) / 1e6)
            theirs.append(toprompt([plain], env) / 1e6)
            alone.append(toprompt([draxum], env, terminal=False) / 1e6)
    return ours, theirs, alone


# --- 4. Memory and idle: the real binary ----------------------------------------

def cpuns(pid):
    """CPU time of all the process's threads so far, ns (schedstat), and its
    utime+stime in ms."""
    ns = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        ns += int(open(f"/proc/{pid}/task/{task}/schedstat").read().split()[0])
    f = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    ticks = int(f[11]) + int(f[12])
    return ns, ticks * 1000 / os.sysconf("SC_CLK_TCK")


def hwmkb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return None


def realbinary(display, idle, full=False, env=None, beside=None):
    """The draxum binary as a person runs it, keys on a pipe: peak memory
    with the window up (full screen if asked), and CPU per wall second at
    "1", "5" and "0", with that of the process beside (a compositor) over
    the same seconds. env, if given, is the environment instead of
    display's."""
    keyr, keyw = os.pipe()
    proc = subprocess.Popen([os.path.join(BUILD, "draxum")], stdin=keyr,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            env=env or quietenv(display), start_new_session=True)
    os.close(keyr)
    out = {}
    try:
        os.write(keyw, STARTKEY)
        if full:
            fullscreen(display, proc.pid)
        time.sleep(1.0)
        out["hwm_kb"] = hwmkb(proc.pid)
        for key in (idle and [b"1", b"5", b"0"] or []):
            os.write(keyw, key)
            time.sleep(0.3)
            ns0, ms0 = cpuns(proc.pid)
            by0 = cpuns(beside)[0] if beside else 0
            t0 = time.monotonic()
            time.sleep(IDLESECONDS)
            ns1, ms1 = cpuns(proc.pid)
            by1 = cpuns(beside)[0] if beside else 0
            wall = time.monotonic() - t0
            out[key.decode()] = {"share": (ns1 - ns0) / 1e9 / wall,
                                 "ticks_share": (ms1 - ms0) / 1e3 / wall,
                                 "beside": (by1 - by0) / 1e9 / wall}
        out["hwm_kb"] = hwmkb(proc.pid)
        os.write(keyw, ESC)
        out["rc"] = proc.wait(timeout=5)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        os.close(keyw)
    return out


WAYLANDRUNS = 3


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


# --- 7. Speed keys: the pause a frame, and Esc at "0" --------------------------

PACEDROUNDS = 3     # rounds of the frame loop at each setting
PACEDSECONDS = 2.0  # counted in each round, after the key has settled
ESCRUNS = 12        # Esc at "0", from each source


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
            periods.append((r["b_ns"] - r["loopstart_ns"]) / 1e6 / (r["b_frames"] - 1))
        loop.line()  # the raster alone at the end
    finally:
        loop.close()
    return periods


def escatzero(source):
    """ms from an Esc to the end of draxum after "0", ESCRUNS runs in a window
    on a private X server, the Esc typed in the window or in the terminal at
    a random point of the pause each time."""
    rng = random.Random(11)
    harness.BINARY = os.path.join(BUILD, "draxum")
    took = []
    with Xvfb(800, 600) as xserver, harness.XConnection(xserver) as x:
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


def spread(values, fmt="{:.1f}"):
    """The median of several runs and their range."""
    f = fmt.format
    return (f"{f(statistics.median(values))} (median of {len(values)}, "
            f"{f(min(values))} to {f(max(values))})")


# --- 11. The console in the window ----------------------------------------------

CONSOLERUNS = 5       # starts with no terminal
CONSOLESECONDS = 3.0  # at the prompt, for the CPU and again for the sleeps
BLINKSPERSECOND = 70 / 16  # the cursor's changes a second


def console(xserver):
    """draxum as a desktop menu starts it (no terminal at all), CONSOLERUNS
    times: from the start to the banner in the window; then at the prompt,
    the CPU it takes and how often it sleeps (its own ppoll calls, strace)."""
    runs = []
    for _ in range(CONSOLERUNS):
        began = time.monotonic()
        proc = subprocess.Popen([os.path.join(BUILD, "draxum")], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=quietenv(xserver.display), start_new_session=True)
        out = tempfile.NamedTemporaryFile(suffix=".strace", delete=False)
        out.close()
        try:
            wid = harness.findwindow(xserver, proc)
            harness.waitshot("the banner", xserver, wid, harness.lit)
            shown = (time.monotonic() - began) * 1e3
            time.sleep(0.5)
            ns0, _ = cpuns(proc.pid)
            t0 = time.monotonic()
            time.sleep(CONSOLESECONDS)
            ns1, _ = cpuns(proc.pid)
            cpu = (ns1 - ns0) / 1e9 / (time.monotonic() - t0)
            tracer = subprocess.Popen(["strace", "-c", "-q", "-e", "trace=ppoll", "-o", out.name,
                                       "-p", str(proc.pid)],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            harness.waitfor("strace", lambda: traced(proc.pid), 5)
            t0 = time.monotonic()
            time.sleep(CONSOLESECONDS)
            tracer.send_signal(signal.SIGINT)
            tracer.wait(timeout=10)
            wall = time.monotonic() - t0
            calls, _ = stracetotals(out.name)
            runs.append({"shown": shown, "cpu": cpu, "sleeps": calls / wall})
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            os.unlink(out.name)
    return runs


# --- 8. The page ------------------------------------------------------------------

WEBSTRETCHES = 5    # at each setting
WEBSTRETCHMS = 2000


def webpage():
    """The page built as the tests build it, and bench.mjs's stretches in
    headless Chromium at full speed, after "5" and after "0"; None when the
    web tools are not there."""
    src = os.path.join(HERE, "..")
    out = os.path.join(os.path.abspath(BUILD), "web")
    env = dict(os.environ)
    env.setdefault("NODE_PATH", "/usr/share/nodejs")
    built = subprocess.run(["sh", os.path.join(src, "web", "test", "build.sh"), src, out],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env)
    if built.returncode != 0:
        say(f"(no page: {built.stderr.strip()[-200:]})")
        return None
    done = subprocess.run(["node", os.path.join(src, "web", "test", "bench.mjs"),
                           os.path.join(out, "page"), str(WEBSTRETCHES), str(WEBSTRETCHMS)],
                          capture_output=True, text=True, env=env, timeout=300)
    if done.returncode != 0:
        say(f"(the page did not run: {done.stderr.strip()[-200:]})")
        return None
    return {r["setting"]: r for r in map(json.loads, done.stdout.splitlines())}


# --- 9. The renderer ---------------------------------------------------------

RENDERRUNS = 3
RENDERJOBS = [
    ("still", ["5000", "still.png"]),
    ("still16", ["5000", "still.png", "--scale", "16"]),
    ("preview", ["2000", "preview.png", "--every", "10"]),
    ("preview16", ["2000", "preview.png", "--every", "1000", "--scale", "16"]),
]


def renderer():
    """draxum-render's wall time and peak resident memory for each job, over
    several runs. The memory through GNU time, a small program: a child
    forked from this Python would count Python's pages from before its exec."""
    out = {}
    with tempfile.TemporaryDirectory() as tmp:
        for name, args in RENDERJOBS:
            seconds, kbs = [], []
            for _ in range(RENDERRUNS):
                start = time.monotonic()
                subprocess.run(["/usr/bin/time", "-f", "%M", "-o", "maxrss",
                                os.path.join(os.path.abspath(BUILD), "draxum-render"), *args],
                               cwd=tmp, check=True)
                seconds.append(time.monotonic() - start)
                with open(os.path.join(tmp, "maxrss")) as f:
                    kbs.append(int(f.read().split()[-1]))
            out[name] = {"s": seconds, "kb": kbs,
                         "bytes": os.path.getsize(os.path.join(tmp, args[1]))}
    return out


# --- 10. The page against the native loop: the same frame loop as WebAssembly ---

WEBROUNDS = 11        # page rounds, each between two native ones
WEBSETTLEMS = 1000    # the page runs this long before counting (the engine compiles)
WEBCOUNTMS = 1000     # frames counted over this long a round
WEBNATIVESECONDS = 0.5
WEBTARGET = 0.85


def webratio():
    """The page at framedelay 0 against the native draw-into-memory loop: page
    rounds (a fresh page each) between native rounds, each page round against
    the mean of the native rounds either side of it. None when the page cannot
    be built or driven here."""
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    pagedir = os.path.join(BUILD, "web")
    built = subprocess.run(["sh", os.path.join(src, "web", "test", "build.sh"), src, pagedir],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if built.returncode != 0:
        say(f"the page did not build: {built.stderr.strip()[-300:]}")
        return None

    def native():
        out = subprocess.run([bench("bench_frameloop"), "memory", str(WEBNATIVESECONDS)],
                             capture_output=True, text=True, check=True).stdout
        return keyvalues(out)["memfps"]

    page = subprocess.Popen(["node", os.path.join(src, "bench", "webpage.mjs"),
                             os.path.join(pagedir, "page")],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    rounds = []
    try:
        if page.stdout.readline().strip() != "ready":
            return None
        before = native()
        for _ in range(WEBROUNDS):
            page.stdin.write(f"round {WEBSETTLEMS} {WEBCOUNTMS}\n")
            r = keyvalues(page.stdout.readline())
            after = native()
            if "fps" not in r:
                return None
            r["native"] = (before + after) / 2
            r["ratio"] = r["fps"] / r["native"]
            say(f"round {len(rounds)}: page {r['fps'] / 1e6:.2f} M frames/s, native "
                f"{r['native'] / 1e6:.2f} M: {r['ratio']:.3f}")
            rounds.append(r)
            before = after
    finally:
        page.stdin.close()
        try:
            page.wait(timeout=30)
        except subprocess.TimeoutExpired:
            page.kill()
            page.wait()
    ratios = sorted(r["ratio"] for r in rounds)
    return {
        "ratio": statistics.median(ratios),
        "low": ratios[0],
        "high": ratios[-1],
        "fps": statistics.median(r["fps"] for r in rounds),
        "native": statistics.median(r["native"] for r in rounds),
        "pictures": statistics.median(r["pictures"] / r["seconds"] for r in rounds),
        "rounds": len(rounds),
    }


def webratiorows(row, web):
    if web is None:
        row("10", "The page at framedelay 0 against the native loop", "not measured (no page)",
            f">= {WEBTARGET}", False)
        return
    row("10", "The page at framedelay 0 in Chromium: frames/s (native draw-into-memory loop "
        "in the same run)", f"{web['fps'] / 1e6:.2f} M ({web['native'] / 1e6:.2f} M), "
        f"{web['pictures']:.0f} pictures/s", "", None)
    row("10", "The page against the native loop",
        f"{web['ratio']:.3f} (median of {web['rounds']} rounds, {web['low']:.3f} to "
        f"{web['high']:.3f})", f">= {WEBTARGET}", web["ratio"] >= WEBTARGET)


# --- 12, 13. The terminal view, Esc behind a backlog, the pause under load ------

def terminalrows(row, termidle, hugekb, behind, underload):
    who = "as nobody" if os.geteuid() == 0 else "as this user"
    for key, cpu, wakes in ((b"5", 0.02, 60), (b"0", None, None), (b"1", None, None)):
        runs = termidle[key]
        k = key.decode()
        row("12", f'Terminal view at 200x60 after "{k}" ({who}): CPU per wall second, '
            f"{terminalbench.IDLERUNS} runs of {terminalbench.IDLESECONDS:g} s",
            spread([r["cpu"] * 100 for r in runs], "{:.2f}") + " %",
            f"<= {cpu * 100:g}%" if cpu else "", max(r["cpu"] for r in runs) <= cpu if cpu else None)
        row("12", f'Terminal view at 200x60 after "{k}": wake-ups a second (voluntary context '
            "switches)", spread([r["wakes"] for r in runs]), f"<= {wakes}" if wakes else "",
            max(r["wakes"] for r in runs) <= wakes if wakes else None)
    row("12", "Terminal view in a terminal that claims 65535x65535: peak resident memory",
        f"{hugekb / 1024:.1f} MB", "< 30 MB", hugekb < 30 * 1024)
    # Esc waits out the pause under way (64 ms) and, from a terminal, the
    # 25 ms for a sequence to follow; 20 ms more to close, as for Esc alone.
    for how, name in (("paste", "a 1000-byte paste into the terminal (terminal view)"),
                      ("keys", "400 keys sent to the window at once"),
                      ("held", "a key held 2 s in the window, 200 repeats a second")):
        ms = behind[how]
        row("12", f'Esc at "0" behind {name}, to the end of draxum (ms)', spread(ms),
            "all <= 109 (the pause, the Esc wait, 20 to close)", max(ms) <= 109)
    parsed = {who: [{str(r["key"]): r for r in map(keyvalues, run)} for run in runs]
              for who, runs in underload.items()}
    for key in "1234567890":
        cells, ok = [], None
        for who in ("user", "root"):
            if who not in parsed:
                continue
            p99 = [run[key]["p99_us"] for run in parsed[who] if key in run]
            policy = parsed[who][0][key]["policy"]
            cells.append(f"{'as nobody' if who == 'user' else 'as root'} ({policy}): {spread(p99)}")
            if who == "user":
                ok = max(p99) <= 300
        pause = parsed["user"][0][key]["pause"]
        row("13", f'The pause after "{key}" ({pause} ms) with half the cores busy: p99 overshoot '
            f"(us), {terminalbench.LOADRUNS} runs of {terminalbench.LOADCALLS} pauses",
            "; ".join(cells), "<= 300", ok)
    cpu = [run["0"]["cpu"] * 100 for run in parsed["user"]]
    row("13", 'CPU per second of waiting at "0" with half the cores busy, as nobody',
        spread(cpu, "{:.2f}") + " %", "<= 2%", max(cpu) <= 2)


# --- Windows: the pause under wine ----------------------------------------------
# The Windows build's delay() at each setting, cross-built with mingw-w64 and
# run under wine in a private prefix, several runs. wine is not Windows: its
# waits go through its server process, so these figures are wine's on this
# machine, not a Windows PC's.

WINERUNS = 3
WINECALLS = 200  # as on Linux: the p99 is then not just the slowest
PAUSETARGETS = (20, 300)  # us: median and p99 overshoot, as on Linux


def windowspause():
    here = os.path.dirname(os.path.abspath(__file__))
    src = os.path.dirname(here)
    out = os.path.abspath(os.path.join(BUILD, "windows"))  # wine takes no relative prefix
    prefix = os.path.join(out, "wineprefix")
    say("\n## Windows: delay() under wine (wine is not Windows)\n")
    try:
        subprocess.run(["sh", os.path.join(src, "tests", "wine", "build.sh"), src, out],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["sh", os.path.join(src, "tests", "wine", "prefix.sh"), prefix],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except (OSError, subprocess.CalledProcessError) as e:
        say(f"skipped: no Windows build or wine here ({e})")
        return
    env = quietenv()
    env.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    runs = []
    for _ in range(WINERUNS):
        done = subprocess.run(["wine", os.path.join(out, "bench_delay.exe"), str(WINECALLS),
                               "rows"], capture_output=True, text=True, env=env, timeout=600,
                              check=True)
        rows = (keyvalues(line) for line in done.stdout.splitlines() if line.startswith("key="))
        runs.append({str(r["key"]): r for r in rows})
    say(f"{WINERUNS} runs of {WINECALLS} delays a setting; median of the runs (their range)\n")
    say("| key | pause (ms) | median overshoot (us) | p99 overshoot (us) | CPU while waiting | "
        f"target (median <= {PAUSETARGETS[0]}, p99 <= {PAUSETARGETS[1]}) |")
    say("|---|---|---|---|---|---|")
    for key in "1234567890":
        medians = [r[key]["median_us"] for r in runs]
        p99s = [r[key]["p99_us"] for r in runs]
        cpus = [r[key]["cpu"] * 100 for r in runs]
        median, p99 = statistics.median(medians), statistics.median(p99s)
        ok = median <= PAUSETARGETS[0] and p99 <= PAUSETARGETS[1]
        say(f"| {key} | {runs[0][key]['pause']} | {median:.1f} ({min(medians):.1f}-{max(medians):.1f}) "
            f"| {p99:.0f} ({min(p99s):.0f}-{max(p99s):.0f}) | {statistics.median(cpus):.1f}% "
            f"| {verdict(ok)} |")
    subprocess.run(["wineserver", "-k"], env=env, capture_output=True)


# --- The table --------------------------------------------------------------------

def verdict(ok):
    return "met" if ok else "**missed**"


def main():
    global BUILD
    BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
    # "suite.py BUILD windows": the Windows section alone.
    if sys.argv[2:] == ["windows"]:
        windowspause()
        return
    start = time.monotonic()

    say("## Raster: the demo's lines against writing the same bytes\n")
    ras = raster()

    say("\n## delay() at each speed setting, as a user runs it\n")
    subprocess.run(terminalbench.asuser() + [os.path.abspath(bench("bench_delay")), "200"],
                   check=True)

    if os.path.exists(bench("bench_termview")):
        say("\n## The terminal view (bench_termview)\n")
        subprocess.run([bench("bench_termview"), "1"])

    say("\n## The window at every scale, memory, idle and start-up (a few minutes)")
    scales = windowscales()
    loop1, loop2 = scales[0]["loop"], scales[1]["loop"]
    starts = startup()
    with Xvfb(800, 600) as small, Xvfb(1920, 1200) as big:
        traced1 = tracedloop(quietenv(small.display))
        real1 = realbinary(small.display, idle=True)
        real2 = realbinary(big.display, idle=True)
        pace = {key: paced(quietenv(small.display), key) for key in (b"1", b"0")}
    wayland = waylandcpu()
    loopterm = frameloop(quietenv(), pty=(80, 24))
    dz = delayzero()
    say("\n## Esc at \"0\", and the page (about a minute more)")
    esc = {source: escatzero(source) for source in ("window", "terminal")}
    web = webpage()
    say(f"\n## draxum-render, {RENDERRUNS} runs of each job")
    ren = renderer()
    say("\n## The page in Chromium against the native loop")
    webvsnative = webratio()
    say(f"\n## Started with no terminal, {CONSOLERUNS} runs")
    with Xvfb(800, 600) as xserver:
        con = console(xserver)
    say("\n## The terminal view at the slow speeds, Esc behind a backlog (a few minutes)")
    draxum = os.path.join(os.path.abspath(BUILD), "draxum")
    termidle = {key: terminalbench.termidle(draxum, key) for key in (b"5", b"0", b"1")}
    hugekb = terminalbench.hugeterminal(draxum)
    behind = {how: terminalbench.escbehind(draxum, how) for how in ("paste", "keys", "held")}
    say("\n## The window's fallback beside its own X path, a frozen X server (a few minutes)")
    fb = fallback.fallback(BUILD)
    frozen = xfrozen.xfrozen(BUILD)
    say("\n## The pause with half the cores busy (several minutes)")
    delaybin = os.path.abspath(bench("bench_delay"))
    underload = {"user": terminalbench.pauses(delaybin, True)}
    if os.geteuid() == 0:
        underload["root"] = terminalbench.pauses(delaybin, False, 2)

    rows = []

    def row(item, figure, value, target, ok):
        rows.append((item, figure, value, target, "" if ok is None else verdict(ok)))

    ratio = ras["frame_ns"] / ras["limit_frame_ns"]
    row("1", "Raster: ns a frame (ns a pixel), the demo's two lines",
        f"{ras['frame_ns']:.0f} ({ras['pixel_ns']:.2f}), {ras['pixels']:.0f} px a frame", "", None)
    row("1", "Raster: ns a frame (ns a pixel), plain writes of the same bytes",
        f"{ras['limit_frame_ns']:.0f} ({ras['limit_pixel_ns']:.2f})", "", None)
    row("1", "Raster against the memory limit", f"{ratio:.2f}x", "<= 2x", ratio <= 2)
    row("1", "Raster: M frames/s, this walk (the walk before its row runs, same binary)",
        f"{statistics.median(ras['vs_fps']) / 1e6:.2f} "
        f"({statistics.median(ras['vs_today_fps']) / 1e6:.2f})", "", None)
    row("1", "Raster: this walk against the one before, median round of each run",
        spread(ras["vs_today"], "{:.3f}"), ">= 1.35", statistics.median(ras["vs_today"]) >= 1.35)
    for sc in scales:
        lp, name = sc["loop"], f"{sc['screen']} (scale {sc['loop']['scale']}, {sc['loop']['path']})"
        row("2", f"Frame loop, window {name}: frames/s (raster alone in the same run)",
            f"{lp['fps'] / 1e6:.2f} M ({lp['mem'] / 1e6:.2f} M)", "", None)
        row("2", f"Frame loop, window {name}: against the raster alone",
            spread(lp["ratios"], "{:.3f}") + " rounds", ">= 0.97", lp["ratio"] >= 0.97)
        row("2", f"Frame loop, window {name}: pictures/s shown",
            spread(lp["picturess"]), ">= 55", lp["pictures"] >= 55)
        row("2", f"Frame loop, window {name}: a hand-over's cost to the loop (us)",
            spread(lp["handover_uss"], "{:.1f}"), "<= 20", lp["handover_us"] <= 20)
        row("2", f"Frame loop, window {name}: the hand-overs' share of the loop's time",
            spread([x * 100 for x in lp["handover_shares"]], "{:.2f}") + " %", "", None)
        row("2", f"Frame loop, window {name}: the display thread's CPU a picture (ms)",
            spread(lp["picture_mss"], "{:.2f}"), "<= 4 at 4K" if sc["want"] == 4 else "",
            lp["picture_ms"] <= 4 if sc["want"] == 4 else None)
        mb = sc["hwm_kb"] / 1024
        row("2", f"Peak resident memory, draxum, window {name} (VmHWM)", f"{mb:.1f} MB",
            "<= 30 MB", mb <= 30)
        row("2", f"Window {sc['screen']}: the picture's scale", str(lp["scale"]),
            str(sc["want"]), lp["scale"] == sc["want"])
    ours, theirs, alone = starts
    gap = statistics.median(ours) - statistics.median(theirs)
    row("5", f"Exec to prompt (ms) from a terminal, draxum / a program that links only the C library",
        f"{spread(ours, '{:.2f}')} / {spread(theirs, '{:.2f}')}: {gap:+.2f} ms",
        "within 1.5 ms", gap <= 1.5)
    row("5", "Exec to prompt (ms) with no terminal and no display (the window tried first)",
        spread(alone, '{:.2f}'), "", None)
    row("2", "Frame loop, terminal view on an 80x24 pty: against the raster alone",
        f"{loopterm['ratio']:.3f} ({loopterm['fps'] / 1e6:.2f} M frames/s, "
        f"{loopterm['ptybytes'] / 1e3:.0f} kB/s to the pty)"
        if loopterm["view"] == "terminal" else f"view was {loopterm['view']}", "", None)

    for name, real in (("1x", real1), ("2x", real2)):
        mb = real["hwm_kb"] / 1024
        row("4", f"Peak resident memory, draxum, window {name} (VmHWM)", f"{mb:.1f} MB", "< 30 MB",
            mb < 30)
    for key, want in (("1", 0.03), ("5", 0.015), ("0", 0.01)):
        for name, real, target in (("1x", real1, None), ("2x", real2, want)):
            c = real[key]
            row("4", f'CPU per wall second, draxum at "{key}" ({IDLESECONDS:.0f} s, window {name})',
                f"{c['share'] * 100:.2f}% (utime+stime {c['ticks_share'] * 100:.1f}%)",
                f"<= {target * 100:g}%" if target else "",
                c["share"] <= target if target else None)
    for key, want in (("1", 0.03), ("5", 0.015), ("0", 0.01)):
        if not wayland:
            row("4", f'CPU per wall second, draxum at "{key}", window 2x on weston',
                "not measured (weston could not start)", "", None)
            continue
        shares = [r[key]["share"] * 100 for r in wayland]
        row("4", f'CPU per wall second, draxum at "{key}" ({IDLESECONDS:.0f} s, window 2x on '
            f"weston; weston's own beside)", f"{spread(shares, '{:.2f}')}% (weston "
            f"{spread([r[key]['beside'] * 100 for r in wayland])}%)", f"<= {want * 100:g}%",
            statistics.median(shares) <= want * 100)
    s1, s2 = loop1["startups"], loop2["startups"]
    row("5", "Start-up: start key to the first present, window 1x / 2x (median of rounds)",
        f"{statistics.median(s1):.0f} ms / {statistics.median(s2):.0f} ms", "", None)

    # libxcb allocates every event it reads, the display thread's completion
    # events included: that is the library's, counted apart.
    for name, lp in (("window 1x", loop1), ("window 2x", loop2), ("terminal 80x24", loopterm)):
        row("6", f"Allocations in the process during the frame loop, {name}: ours and every "
            "library's but libxcb's (libxcb's own, reading the server's events, beside)",
            f"{lp['allallocs']} in {lp['allframes'] / 1e6:.1f} M frames (libxcb "
            f"{lp['allxcballocs']}, {lp['allxcballocs'] / max(lp['allpictures'], 1):.1f} "
            "a picture)", "0", lp["allallocs"] == 0)
    top = ", ".join(f"{name} {calls}" for calls, name in traced1["top"])
    row("6", "System calls a frame at framedelay 0, window 1x (strace -f -c, ~1 s)",
        f"{traced1['perframe']:.5f} ({traced1['calls']} calls in {traced1['frames'] / 1e6:.2f} M "
        f"frames: {top})", "most frames none (< 0.5)", traced1["perframe"] < 0.5)
    row("6", "delay(0): ns a call, and system calls a million calls add",
        f"{dz['ns']:.2f} ns, {dz['extra']}", "0 calls", dz["extra"] == 0)

    # A frame may run past its pause only by far less than the 3 ms between
    # one setting and the next (the median round; a busy machine wakes late).
    for key, pause in ((b"1", 1), (b"0", 64)):
        periods = pace[key]
        row("7", f'Frame loop after "{key.decode()}" ({pause} ms), window 1x: ms a frame, '
            f"rounds of {PACEDSECONDS:g} s", spread(periods, "{:.3f}"),
            f"{pause} to {pause + 0.5:g}", pause <= statistics.median(periods) <= pause + 0.5)
    # Esc waits out the pause under way, then the program closes the window
    # and ends (20 ms allowed). From the terminal it is a key only once the
    # 25 ms for a sequence to follow are over, which can take it past that
    # frame's poll into the next pause.
    for source, most, why in (("window", 64 + 20, "the pause and 20"),
                              ("terminal", 64 + 25 + 20, "and the 25 ms Esc wait")):
        ms = esc[source]
        row("7", f'Esc at "0" typed in the {source}, to the end of draxum (ms; window 1x, '
            "at a random point of the pause)", spread(ms), f"all <= {most} ({why})",
            max(ms) <= most)
    if web:
        # A stretch may hold one frame more than its length allows, for its edges.
        edge = 1e3 / WEBSTRETCHMS
        for setting, name, fmt, low, high in (
                ("full", "at full speed", "{:.0f}", 1000, None),
                ("5", 'after "5" (19 ms)', "{:.2f}", 0.95e3 / 19, 1e3 / 19),
                ("0", 'after "0" (64 ms)', "{:.2f}", 0.95e3 / 64, 1e3 / 64)):
            runs = web[setting]["runs"]
            fps = statistics.median(r["fps"] for r in runs)
            row("8", f"The page in headless Chromium {name}: frames/s, stretches of "
                f"{WEBSTRETCHMS / 1e3:g} s", spread([r["fps"] for r in runs], fmt),
                f"> {low}" if high is None else f"{low:.2f} to {high:.2f} (+{edge:g})",
                fps > low and (high is None or fps <= high + edge))
            ticks = [r["animationframes"] for r in runs]
            pictures = [r["pictures"] for r in runs]
            row("8", f"The page {name}: the browser's animation frames/s; the canvas's "
                "pictures/s", f"{spread(ticks)}; {spread(pictures)}",
                ">= 55; >= 55" if setting == "full" else ">= 55",
                min(ticks) >= 55 and (setting != "full" or min(pictures) >= 55))
        row("8", "The page: load to the prompt", f"{web['load']['toprompt']:.0f} ms", "", None)
    else:
        row("8", "The page", "not measured (no emscripten, node or chromium)", "", None)

    names = {"still": "a still of 5000 frames", "still16": "the same at --scale 16",
             "preview": "a preview of 2000 frames, every 10th",
             "preview16": "a preview of 2000 frames, every 1000th, at --scale 16"}
    for name, _ in RENDERJOBS:
        r = ren[name]
        row("9", f"draxum-render, {names[name]}: seconds, median (range)",
            f"{spread(r['s'], '{:.2f}')} s, {r['bytes'] / 1e3:.0f} kB written", "", None)
        mb = statistics.median(r["kb"]) / 1024
        row("9", f"draxum-render, {names[name]}: peak resident memory, median (range)",
            f"{spread([k / 1024 for k in r['kb']])} MB", "< 30 MB", max(r["kb"]) / 1024 < 30)

    webratiorows(row, webvsnative)
    row("11", "Started with no terminal: from the start to the banner in the window (ms)",
        spread([r["shown"] for r in con], "{:.0f}"), "", None)
    cpu = [r["cpu"] * 100 for r in con]
    row("11", f"At the prompt in the window: CPU per wall second ({CONSOLESECONDS:g} s)",
        spread(cpu, "{:.3f}") + " %", "< 0.5%", max(cpu) < 0.5)
    sleeps = [r["sleeps"] for r in con]
    most = BLINKSPERSECOND + 1
    row("11", f"At the prompt in the window: its sleeps a second (ppoll, strace -c, "
        f"{CONSOLESECONDS:g} s)", spread(sleeps, "{:.2f}"),
        f"<= {most:.1f} (one a blink of the cursor)", max(sleeps) <= most)

    terminalrows(row, termidle, hugekb, behind, underload)
    fallback.fallbackrows(row, fb)
    xfrozen.xfrozenrows(row, frozen)
    saverbench.rows(row, draxum)

    say(f"\n## DRAXUM benchmarks: {os.uname().nodename}, {os.cpu_count()} CPUs, "
        f"{time.strftime('%Y-%m-%d')} (suite took {time.monotonic() - start:.0f} s)\n")
    say("| # | figure | this machine | target | |")
    say("|---|---|---|---|---|")
    for r in rows:
        say("| " + " | ".join(r) + " |")

    windowspause()


if __name__ == "__main__":
    main()
