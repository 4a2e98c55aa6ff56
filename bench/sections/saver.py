"""The screen saver in a window it is given, as a saver host gives it: its
CPU at its defaults and SIGTERM to its end (saverbench)."""

import programs
import saverbench
from measure import rowadder

TITLE = "The screen saver"


def run(sec):
    saverbench.rows(rowadder(sec), programs.draxum())
