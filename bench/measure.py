"""What every section of the benchmarks shares: a measurement repeated,
the median and range of its runs, the targets a figure is held to, and the
table row that shows the figure beside its target and whether it met it."""

import statistics


def repeat(times, measurement):
    """measurement() run times times, its results in order."""
    return [measurement() for _ in range(times)]


def median(values):
    values = list(values)
    if not values:
        raise ValueError("no runs to take the median of")
    return statistics.median(values)


def valuerange(values):
    """(lowest, highest) of the runs."""
    values = list(values)
    if not values:
        raise ValueError("no runs to take the range of")
    return min(values), max(values)


def spread(values, fmt="{:.1f}"):
    """The median of several runs and their range, as the tables show them."""
    values = list(values)
    f = fmt.format
    low, high = valuerange(values)
    return f"{f(median(values))} (median of {len(values)}, {f(low)} to {f(high)})"


# A target: the text the table shows and the test of the figure it is held
# to. Which figure (the median of the runs, the worst, a ratio) the section
# says, as the target's text does.
class target:
    def __init__(self, text, test):
        self.text = text
        self.test = test


def atmost(limit, text=None):
    return target(text or f"<= {limit:g}", lambda v: v <= limit)


def below(limit, text=None):
    return target(text or f"< {limit:g}", lambda v: v < limit)


def atleast(limit, text=None):
    return target(text or f">= {limit:g}", lambda v: v >= limit)


def above(limit, text=None):
    return target(text or f"> {limit:g}", lambda v: v > limit)


def between(low, high, text=None):
    return target(text or f"{low:g} to {high:g}", lambda v: low <= v <= high)


def equal(want, text=None):
    return target(text or str(want), lambda v: v == want)


def met(want, value):
    """True or False against a target, None where there is none."""
    if want is None:
        return None
    return bool(want.test(value))


def verdict(ok):
    if ok is None:
        return ""
    return "met" if ok else "**missed**"


# One line of a section's table.
class row:
    def __init__(self, what, shown, want=None, value=None):
        self.what = what
        self.shown = shown
        self.target = want.text if want else ""
        self.ok = met(want, value)


# A section's figures, and whatever a bench program printed that the tables
# should keep as it is.
class section:
    def __init__(self, name, title):
        self.name = name
        self.title = title
        self.rows = []
        self.notes = []
        self.load = ""  # the load averages as it started


def addrow(sec, what, shown, want=None, value=None):
    sec.rows.append(row(what, shown, want, value))


def rowadder(sec):
    """row(item, figure, shown, target text, ok) into sec, for a section's
    code that holds its figures to their targets itself (ok None: no
    target). The item is not shown."""
    def add(item, what, shown, text, ok):
        addrow(sec, what, shown, None if ok is None else target(text, lambda v: v), ok)
    return add


def addnote(sec, text):
    sec.notes.append(text.rstrip("\n"))


def cell(text):
    return str(text).replace("|", "\\|").replace("\n", " ")


TABLEHEAD = ["| figure | this machine | target | |", "|---|---|---|---|"]


def rowline(r):
    return "| " + " | ".join(cell(t) for t in (r.what, r.shown, r.target, verdict(r.ok))) + " |"


def missed(sections):
    return [r for sec in sections for r in sec.rows if r.ok is False]
