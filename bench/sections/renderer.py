"""draxum-render: the wall time and peak memory of a still and a preview,
plain and at the largest scale."""

import os
import subprocess
import tempfile
import time

import programs
from measure import addrow, below, spread

TITLE = "draxum-render"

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
                render = os.path.join(os.path.abspath(programs.BUILD), "draxum-render")
                start = time.monotonic()
                subprocess.run(["/usr/bin/time", "-f", "%M", "-o", "maxrss", render, *args],
                               cwd=tmp, check=True)
                seconds.append(time.monotonic() - start)
                with open(os.path.join(tmp, "maxrss")) as f:
                    kbs.append(int(f.read().split()[-1]))
            out[name] = {"s": seconds, "kb": kbs,
                         "bytes": os.path.getsize(os.path.join(tmp, args[1]))}
    return out


NAMES = {"still": "a still of 5000 frames", "still16": "the same at --scale 16",
         "preview": "a preview of 2000 frames, every 10th",
         "preview16": "a preview of 2000 frames, every 1000th, at --scale 16"}


def run(sec):
    ren = renderer()
    for name, _ in RENDERJOBS:
        r = ren[name]
        addrow(sec, f"draxum-render, {NAMES[name]}: seconds",
               f"{spread(r['s'], '{:.2f}')} s, {r['bytes'] / 1e3:.0f} kB written")
        mbs = [k / 1024 for k in r["kb"]]
        addrow(sec, f"draxum-render, {NAMES[name]}: peak resident memory", f"{spread(mbs)} MB",
               below(30, "< 30 MB, every run"), max(mbs))
