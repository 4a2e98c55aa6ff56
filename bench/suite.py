"""make bench: every bench program and the real draxum binary, run under
private X servers and on a pty, one section after another; then the report
of this machine's figures against their targets, written to
docs/benchmarks.md and printed.

Usage: suite.py BUILD_DIR [SECTION...]

Named sections run alone and are printed only; the report is written by a
run of them all.

Adding a section: one module in bench/sections/ with a TITLE and a
run(sec) that measures and adds its rows (measure.addrow: what the figure
is, what this machine shows, the target and the value held to it), and its
name on a line of SECTIONS below. The shared pieces: measure (runs, median
and range, targets, the table row), programs (the binaries, /proc, strace),
loop (bench_frameloop's rounds, the window at every screen size).
"""

import importlib
import os
import sys
import traceback

import measure
import programs
import report

# In the order they run and the report shows them.
SECTIONS = [
    "raster",
    "frameloop",
    "pause",
    "window",
    "startup",
    "terminal",
    "fallback",
    "xfrozen",
    "saver",
    "page",
    "renderer",
    "windows",
]

REPORT = os.path.join(programs.SOURCE, "docs", "benchmarks.md")


def runsection(name, failed):
    module = importlib.import_module(f"sections.{name}")
    sec = measure.section(name, module.TITLE)
    sec.load = report.load()
    programs.say(f"\n## {module.TITLE}\n")
    try:
        module.run(sec)
    except Exception as e:  # the other sections' figures are still worth the report
        traceback.print_exc()
        print(f"bench: the section {name} failed: {e}", file=sys.stderr)
        failed.append(name)
        measure.addrow(sec, f"The section {name}", f"failed: {e}",
                       measure.target("runs to its end", bool), False)
    return sec


def main():
    programs.BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
    names = sys.argv[2:] or SECTIONS
    unknown = [n for n in names if n not in SECTIONS]
    if unknown:
        sys.exit(f"bench: no section {' '.join(unknown)} (the sections: {' '.join(SECTIONS)})")
    machine = report.machine()
    failed = []
    sections = [runsection(name, failed) for name in names]
    text = report.render(machine, sections)
    if names == SECTIONS:
        with open(REPORT, "w") as f:
            f.write(text)
    programs.say("\n" + text)
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    main()
