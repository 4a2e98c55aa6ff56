"""make bench's section on the window's fallback: where its own X path
cannot start (here: too few descriptors for its second connection), the
window is drawn through SDL's window surface. Its CPU at the speed keys,
its threads and its peak memory, beside the X path's on the same screen.

Self-contained (the harness's X server and window search only), so it can
move with the rest of the suite: fallback(build) measures, fallbackrows(row,
figures) adds the table's rows.
"""

import os
import statistics
import subprocess
import tempfile
import time

import harness
import programs
from harness import Xvfb
from measure import rowadder

RUNS = 3           # launches of each path on each screen
SECONDS = 2.0      # CPU measured over this long at each key
SCREENS = [(1920, 1200), (5200, 3900)]
KEYS = (b"1", b"5", b"0")
SURFACE = b"it draws through SDL's window surface"


def _env(display):
    env = harness.programenv(display)
    env["TERM"] = "xterm-256color"
    return env


def _cpuns(pid):
    return sum(int(open(f"/proc/{pid}/task/{t}/schedstat").read().split()[0])
               for t in os.listdir(f"/proc/{pid}/task"))


def _hwmkb(pid):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))


class _Run:
    """draxum with keys on a pipe and standard error in a file, through
    prefix, until it shows its window (self.wid) or ends (None)."""

    def __init__(self, draxum, xserver, prefix):
        self.err = tempfile.TemporaryFile()
        keyr, self.keyw = os.pipe()
        self.proc = subprocess.Popen([*prefix, draxum, "--window"], stdin=keyr,
                                     stdout=subprocess.DEVNULL, stderr=self.err,
                                     env=_env(xserver.display), start_new_session=True)
        os.close(keyr)
        os.write(self.keyw, b" ")
        self.wid = harness.waitfor("a window or the end", lambda: (
            "ended" if self.proc.poll() is not None else
            (harness.windows(xserver, self.proc) or [None])[0]), harness.HANG)
        if self.wid == "ended":
            self.wid = None

    def said(self):
        self.err.seek(0)
        return self.err.read()

    def close(self):
        if self.proc.poll() is None:
            os.write(self.keyw, b"\x1b")
            try:
                self.proc.wait(timeout=harness.HANG)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        os.close(self.keyw)
        self.err.close()


def _fewestfiles(draxum, xserver):
    """The ulimit -n prefix with the fewest descriptors that gives a window:
    one through the fallback, said so; None if none does."""
    for most in range(4, 32):
        prefix = ["sh", "-c", f'ulimit -n {most} && exec "$0" "$@"']
        run = _Run(draxum, xserver, prefix)
        try:
            if run.wid is not None:
                return prefix if SURFACE in run.said() else None
        finally:
            run.close()
    return None


def _measure(draxum, xserver, prefix):
    run = _Run(draxum, xserver, prefix)
    try:
        if run.wid is None:
            raise RuntimeError(f"no window: {run.said()!r}")
        pid = run.proc.pid
        time.sleep(1.0)
        out = {"threads": len(os.listdir(f"/proc/{pid}/task"))}
        for key in KEYS:
            os.write(run.keyw, key)
            time.sleep(0.3)
            ns0, t0 = _cpuns(pid), time.monotonic()
            time.sleep(SECONDS)
            out[key.decode()] = (_cpuns(pid) - ns0) / 1e9 / (time.monotonic() - t0)
        out["hwm_kb"] = _hwmkb(pid)
        out["surface"] = SURFACE in run.said()
        return out
    finally:
        run.close()


def fallback(build):
    """For each screen: RUNS measures of the X path and of the fallback, or
    None for the fallback where no descriptor count gives it."""
    draxum = os.path.join(os.path.abspath(build), "draxum")
    figures = []
    for w, h in SCREENS:
        with Xvfb(w, h) as xserver:
            prefix = _fewestfiles(draxum, xserver)
            xpath, surface = [], []
            for _ in range(RUNS):
                xpath.append(_measure(draxum, xserver, []))
                if prefix:
                    surface.append(_measure(draxum, xserver, prefix))
        figures.append({"screen": f"{w}x{h}", "x": xpath, "surface": surface or None})
    return figures


def _spread(values, fmt):
    return f"{fmt.format(statistics.median(values))} ({fmt.format(min(values))}-" \
           f"{fmt.format(max(values))})"


def fallbackrows(row, figures):
    """row(item, figure, value, target, ok) for each figure; ok None for no
    target."""
    for f in figures:
        name = f"window on {f['screen']}"
        if not f["surface"]:
            row("14", f"Fallback, {name}", "not measured (no descriptor count gave it)", "",
                None)
            continue
        xs, ss = f["x"], f["surface"]
        row("14", f"Fallback, {name}: drawn through SDL's window surface, said on stderr",
            f"{sum(r['surface'] for r in ss)} of {len(ss)} runs", "all",
            all(r["surface"] for r in ss))
        row("14", f"Fallback / X path, {name}: threads",
            f"{statistics.median(r['threads'] for r in ss)} / "
            f"{statistics.median(r['threads'] for r in xs)}", "fallback <= X path",
            max(r["threads"] for r in ss) <= statistics.median(r["threads"] for r in xs))
        smb = [r["hwm_kb"] / 1024 for r in ss]
        xmb = [r["hwm_kb"] / 1024 for r in xs]
        row("14", f"Fallback / X path, {name}: peak resident memory (MB, VmHWM)",
            f"{_spread(smb, '{:.1f}')} / {_spread(xmb, '{:.1f}')}", "fallback < 30 MB",
            statistics.median(smb) < 30)
        for key in ("1", "5", "0"):
            sc = [r[key] * 100 for r in ss]
            xc = [r[key] * 100 for r in xs]
            row("14", f'Fallback / X path, {name}: CPU per wall second at "{key}" '
                f"({SECONDS:g} s, %)", f"{_spread(sc, '{:.1f}')} / {_spread(xc, '{:.1f}')}",
                "", None)


TITLE = "The window's fallback beside its own X path"


def run(sec):
    fallbackrows(rowadder(sec), fallback(programs.BUILD))
