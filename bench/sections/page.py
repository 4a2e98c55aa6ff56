"""The page: built as the tests build it and run in headless Chromium, its
frame rates at full speed and after "5" and "0", its load; and its frame
loop at framedelay 0 against the native loop drawing into memory, rounds
taking turns."""

import gzip
import json
import os
import statistics
import subprocess

import programs
from measure import above, addrow, atleast, median, spread, target
from programs import bench, keyvalues, say

TITLE = "The page in headless Chromium"
WEBSTRETCHES = 5    # at each setting
WEBSTRETCHMS = 2000
WEBROUNDS = 11        # page rounds, each between two native ones
WEBSETTLEMS = 1000    # the page runs this long before counting (the engine compiles)
WEBCOUNTMS = 1000     # frames counted over this long a round
WEBNATIVESECONDS = 0.5
WEBTARGET = 0.9


def webpage():
    """The page built as the tests build it, and bench.mjs's stretches in
    headless Chromium at full speed, after "5" and after "0"; None when the
    web tools are not there."""
    src = programs.SOURCE
    out = os.path.join(os.path.abspath(programs.BUILD), "web")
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


def webratio():
    """The page at framedelay 0 against the native draw-into-memory loop: page
    rounds (a fresh page each) between native rounds, each page round against
    the mean of the native rounds either side of it. None when the page cannot
    be built or driven here."""
    src = programs.SOURCE
    pagedir = os.path.join(programs.BUILD, "web")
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


def pagerows(sec, web):
    if not web:
        addrow(sec, "The page", "not measured (no emscripten, node or chromium)")
        return
    # A stretch may hold one frame more than its length allows, for its edges.
    edge = 1e3 / WEBSTRETCHMS
    for setting, name, fmt, low, high in (
            ("full", "at full speed", "{:.0f}", 1000, None),
            ("5", 'after "5" (19 ms)', "{:.2f}", 0.95e3 / 19, 1e3 / 19),
            ("0", 'after "0" (64 ms)', "{:.2f}", 0.95e3 / 64, 1e3 / 64)):
        runs = web[setting]["runs"]
        fps = [r["fps"] for r in runs]
        want = above(low) if high is None else \
            target(f"{low:.2f} to {high:.2f} (+{edge:g})",
                   lambda v, low=low, high=high: low < v <= high + edge)
        addrow(sec, f"The page in headless Chromium {name}: frames/s, stretches of "
               f"{WEBSTRETCHMS / 1e3:g} s", spread(fps, fmt), want, median(fps))
        ticks = [r["animationframes"] for r in runs]
        pictures = [r["pictures"] for r in runs]
        full = setting == "full"
        addrow(sec, f"The page {name}: the browser's animation frames/s; the canvas's "
               "pictures/s", f"{spread(ticks)}; {spread(pictures)}",
               target(">= 55; >= 55, every stretch" if full else ">= 55, every stretch",
                      lambda v, full=full: v[0] >= 55 and (not full or v[1] >= 55)),
               (min(ticks), min(pictures)))
    addrow(sec, "The page: load to the prompt (one load)", f"{web['load']['toprompt']:.0f} ms")


def ratiorows(sec, web):
    if web is None:
        addrow(sec, "The page at full speed against the native loop", "not measured (no page)",
               atleast(WEBTARGET), 0)
        return
    addrow(sec, "The page at full speed (framedelay 0) in Chromium: frames/s (the native "
           "draw-into-memory loop, the same raster, in the same run)",
           f"{web['fps'] / 1e6:.2f} M ({web['native'] / 1e6:.2f} M), "
           f"{web['pictures']:.0f} pictures/s")
    addrow(sec, "The page at full speed against the native loop",
           f"{web['ratio']:.3f} (median of {web['rounds']} rounds, {web['low']:.3f} to "
           f"{web['high']:.3f})", atleast(WEBTARGET), web["ratio"])


def pagebytes(folder):
    """The page's files as they are, and each gzipped as a server sends it."""
    plain = packed = 0
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                data = f.read()
            plain += len(data)
            packed += len(gzip.compress(data, 9))
    return plain, packed


def run(sec):
    web = webpage()
    pagerows(sec, web)
    if web:
        plain, packed = pagebytes(os.path.join(os.path.abspath(programs.BUILD), "web", "page"))
        addrow(sec, "The page: its files, and each gzipped (-9) as a server sends it",
               f"{plain / 1e3:.1f} kB, {packed / 1e3:.1f} kB gzipped")
    ratiorows(sec, webratio())
