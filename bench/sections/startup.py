"""From the start to the first thing shown: exec to the prompt from a
terminal against a program that links only the C library, and with no
terminal; the start key to the window's first picture; and started with no
terminal at all, the banner in the window and what the prompt costs there."""

import os
import select
import signal
import subprocess
import tempfile
import time

import harness
import programs
from firstlight import firstlight
from harness import Xvfb
from loop import windowscales
from measure import addrow, atmost, below, median, spread
from programs import cpuns, quietenv, stracetotals, traced

TITLE = "Start-up: to the prompt, to the first picture, with no terminal"
STARTRUNS = 30
CONSOLERUNS = 5       # starts with no terminal
FIRSTRUNS = 9         # starts to the first picture, seen from outside, at each scale
FIRSTSCREENS = (("1x", 800, 600), ("2x", 1920, 1200))
CONSOLESECONDS = 3.0  # at the prompt, for the CPU and again for the sleeps
BLINKSPERSECOND = 70 / 16  # the cursor's changes a second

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
        (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0),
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
        draxum = programs.draxum()
        ours, theirs, alone = [], [], []
        for _ in range(STARTRUNS):
            ours.append(toprompt([draxum], env) / 1e6)
            theirs.append(toprompt([plain], env) / 1e6)
            alone.append(toprompt([draxum], env, terminal=False) / 1e6)
    return ours, theirs, alone


def console(xserver):
    """draxum as a desktop menu starts it (no terminal at all), CONSOLERUNS
    times: from the start to the banner in the window; then at the prompt,
    the CPU it takes and how often it sleeps (its own ppoll calls, strace)."""
    runs = []
    for _ in range(CONSOLERUNS):
        began = time.monotonic()
        proc = subprocess.Popen([programs.draxum()], stdin=subprocess.DEVNULL,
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


def firstlights():
    """The start key typed on a pty, FIRSTRUNS times at each scale: ms to
    the window mapped and to its first lit pixel, seen from an X client of
    our own."""
    harness.BINARY = programs.draxum()
    out = {}
    for name, w, h in FIRSTSCREENS:
        with Xvfb(w, h) as xserver:
            runs = [firstlight(xserver, quietenv(xserver.display)) for _ in range(FIRSTRUNS)]
        if any(r["early"] for r in runs):
            raise RuntimeError("a window was mapped before the start key")
        out[name] = runs
    return out


def run(sec):
    ours, theirs, alone = startup()
    gap = median(ours) - median(theirs)
    addrow(sec, "Exec to prompt (ms) from a terminal, draxum / a program that links only the C "
           "library", f"{spread(ours, '{:.2f}')} / {spread(theirs, '{:.2f}')}: {gap:+.2f} ms",
           atmost(1.5, "within 1.5 ms"), gap)
    addrow(sec, "Exec to prompt (ms) with no terminal and no display (the window tried first)",
           spread(alone, "{:.2f}"))
    scales = windowscales()
    s1, s2 = scales[0]["loop"]["startups"], scales[1]["loop"]["startups"]
    seen = firstlights()
    maps = {k: [r["map"] for r in v] for k, v in seen.items()}
    lits = {k: [r["lit"] for r in v] for k, v in seen.items()}
    addrow(sec, f"Start key to the window mapped, seen from outside (MapNotify to a client "
           f"watching the root), window 1x / 2x (ms; {FIRSTRUNS} starts)",
           f"{spread(maps['1x'], '{:.1f}')} / {spread(maps['2x'], '{:.1f}')}")
    worst = max(median(v) for v in lits.values())
    addrow(sec, f"Start key to the first lit pixel of the window, seen from outside (read back "
           f"with XShmGetImage until not black, a look every 1-3 ms), window 1x / 2x (ms; "
           f"{FIRSTRUNS} starts)", f"{spread(lits['1x'], '{:.1f}')} / "
           f"{spread(lits['2x'], '{:.1f}')}", atmost(20, "<= 20 ms, median at each scale"), worst)
    # The display thread's count of pictures, read by the loop every 1024
    # frames: the first picture sent, before the server has drawn it; the
    # same start otherwise (the key typed once the program sleeps at the
    # prompt).
    addrow(sec, "Start-up: start key to the first picture sent to the server, by the "
           "program's own count, window 1x / 2x (ms; rounds)",
           f"{spread(s1, '{:.1f}')} / {spread(s2, '{:.1f}')}")

    with Xvfb(800, 600) as xserver:
        con = console(xserver)
    addrow(sec, "Started with no terminal: from the start to the banner in the window (ms)",
           spread([r["shown"] for r in con], "{:.0f}"))
    cpu = [r["cpu"] * 100 for r in con]
    addrow(sec, f"At the prompt in the window: CPU per wall second ({CONSOLESECONDS:g} s)",
           spread(cpu, "{:.3f}") + " %", below(0.5, "< 0.5%, every run"), max(cpu))
    sleeps = [r["sleeps"] for r in con]
    most = BLINKSPERSECOND + 1
    addrow(sec, f"At the prompt in the window: its sleeps a second (ppoll, strace -c, "
           f"{CONSOLESECONDS:g} s)", spread(sleeps, "{:.2f}"),
           atmost(most, f"<= {most:.1f} (one a blink of the cursor), every run"), max(sleeps))
