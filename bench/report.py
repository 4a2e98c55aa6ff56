"""make bench's report: the machine it ran on, when, how busy it was, and
every section's table, as markdown for docs/benchmarks.md and for the
terminal alike."""

import os
import time

from measure import TABLEHEAD, missed, rowline


def cpumodel():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown CPU"


def load():
    return " ".join(f"{x:.2f}" for x in os.getloadavg())


def memory():
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemTotal:"):
                    return f"{int(line.split()[1]) / 1024 / 1024:.1f} GB of memory"
    except OSError:
        pass
    return "unknown memory"


# Where and when the suite ran, read as it starts.
class machine:
    def __init__(self):
        uname = os.uname()
        self.cpu = cpumodel()
        self.cores = os.cpu_count()
        self.memory = memory()
        self.kernel = f"{uname.sysname} {uname.release} {uname.machine}"
        self.date = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
        self.loadstart = load()
        self.started = time.monotonic()


def render(m, sections):
    """The whole report, its sections in the order they ran."""
    rows = [r for sec in sections for r in sec.rows]
    held = [r for r in rows if r.ok is not None]
    lost = missed(sections)
    out = [
        "# Benchmarks",
        "",
        "Written by `make bench` (`bench/suite.py`): run it again to replace this file, "
        "rather than editing it. Where a figure has several runs it is their median, "
        "their range after it; a target is held to the figure its text names. "
        "[performance.md](performance.md) says what each figure means.",
        "",
        f"- Date: {m.date}; the suite took {time.monotonic() - m.started:.0f} s",
        f"- Machine: {m.cpu}, {m.cores} cores, {m.memory}, {m.kernel}",
        f"- Load (1, 5 and 15 minutes): {m.loadstart} at the start, {load()} at the end",
        f"- Targets: {len(held) - len(lost)} met, {len(lost)} missed",
    ]
    for sec in sections:
        out += ["", f"## {sec.title}", ""]
        if sec.load:
            out += [f"Load at its start: {sec.load}.", ""]
        if sec.rows:
            out += TABLEHEAD + [rowline(r) for r in sec.rows]
        for note in sec.notes:
            out += ["", note]
    if lost:
        out += ["", "## Missed in this run", ""] + [f"- {r.what} (target {r.target})"
                                                   for r in lost]
    return "\n".join(out) + "\n"
