"""The README's troubleshooting table against what the programs say.

Every line the programs print on standard error must match a row of the
table, and every row must match something they print: a row nobody can meet
is as wrong as a line nobody explains. The lines that need no display are
taken from the real programs, run in the situations that give them; the
ones that need a display lost, frozen or refusing are taken from the
sources, where the test first checks that each still stands as written.

    python3 tests/test_troubleshooting.py DRAXUM DRAXUM-RENDER
"""

import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DRAXUM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(TOP, "build/draxum")
RENDER = (os.path.abspath(sys.argv[2]) if len(sys.argv) > 2
          else os.path.join(TOP, "build/draxum-render"))
HANG = 30

# Lines that need a display to go wrong in a particular way: the source that
# prints each, the words there (printf's conversions standing for what they
# name), and the line as printed when the words are only a piece of it. The
# window's lines are printed as "draxum: " and the words.
FROMSOURCE = [
    ("platform/window/window.cpp", "lost the connection to the X server (%s)", None),
    ("platform/window/window.cpp", "the window was destroyed by another program", None),
    ("platform/window/window.cpp", "X error: %s (request %d.%d)", None),
    ("platform/window/window.cpp", "the X server (%s) does not answer; gave up on the window", None),
    ("platform/window/xshow.cpp", "the X server failed the window's picture: %s (request %d.%d)",
     None),
    ("platform/window/window.cpp", "the window's own X path cannot start (%s); ",
     "the window's own X path cannot start (x); it draws through SDL's window surface"),
    ("platform/window/window.cpp", "it draws through SDL's renderer (%s)",
     "the window's own X path cannot start (x); it draws through SDL's renderer (x)"),
    ("platform/window/wlwait.cpp", "lost the connection to the Wayland compositor (%s)", None),
    ("platform/window/wlwait.cpp", "the Wayland compositor (%s) did not answer within %lld ms",
     None),
    ("platform/window/wlwait.cpp", "the Wayland compositor (%s) stopped reading requests", None),
    ("platform/window/wlwait.cpp",
     "the Wayland compositor (%s) refused a request: error %u on %s", None),
    ("platform/failure.cpp", "draxum: no window: %s cannot be looked for, as the program "
     "cannot tell where ", None),
    ("platform/failure.cpp", "draxum: no window: %s cannot be read (%s); make it readable, "
     "or install draxum ", None),
    ("platform/window/saverwindow.cpp", "there is no window 0x%lx on %s", None),
    ("platform/window/saverwindow.cpp", "cannot draw in window 0x%lx on %s: %s", None),
    ("platform/window/windowload.cpp", "the window module is of another version", None),
    ("platform/keep.cpp", "draxum: cannot save the picture as ",
     "draxum: cannot save the picture as x: y"),
    ("platform/keep.cpp", "draxum: picture saved as ", "draxum: picture saved as x"),
]


def filled(words):
    """The words as printed: each conversion some text, "draxum: " before."""
    line = re.sub(r"%[-0-9.]*(?:ll|l|z)?[sdux]", "x", words)
    return line if line.startswith("draxum") else "draxum: " + line


def readmerows():
    """The table's rows: the first cell's pattern and the row's text."""
    with open(os.path.join(TOP, "README.md"), encoding="utf-8") as f:
        text = f.read()
    section = re.search(r"^## Troubleshooting\n(.*?)(?=^## )", text, re.M | re.S)
    assert section, "README.md has no Troubleshooting section"
    rows = []
    for line in section.group(1).splitlines():
        cell = re.match(r"\| `([^`]+)` \|", line)
        if cell:
            pattern = ".*".join(re.escape(part) for part in cell.group(1).split("…"))
            rows.append((re.compile(pattern + "$"), cell.group(1)))
    assert rows, "the Troubleshooting table has no rows"
    return rows


def baseenv(**extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "COLORTERM", "SDL_VIDEODRIVER")}
    env.update(TERM="xterm-256color", LC_ALL="C.UTF-8")
    env.update(extra)
    return env


def livelines():
    """What the programs say, run where they cannot draw or are misused."""
    lines = []
    cases = [
        ([], baseenv(TERM="dumb"), {}),
        ([], baseenv(), dict(stdout_tty=False)),
        (["--terminal"], baseenv(), dict(stdout_tty=False)),
        (["--terminal"], baseenv(TERM="vt100"), {}),
        (["--window"], baseenv(), {}),
        (["--window"], baseenv(DISPLAY=":59999"), {}),
        (["--bogus"], baseenv(), {}),
        (["--root"], baseenv(DISPLAY=":59999"), {}),
        (["--root"], baseenv(DISPLAY=":59999", XSCREENSAVER_WINDOW="junk"), {}),
    ]
    for args, env, how in cases:
        lines += startlines(args, env, how)
    # A copy of the program alone, with --window: no module beside it, then
    # a FIFO by its name, then a file of that name that is no library.
    with tempfile.TemporaryDirectory() as alone:
        copy = os.path.join(alone, "draxum")
        shutil.copy(DRAXUM, copy)
        module = os.path.join(alone, "draxum-window.so")
        for make in (None, os.mkfifo, lambda path: open(path, "wb").close()):
            if make:
                if os.path.lexists(module):
                    os.unlink(module)
                make(module)
            lines += startlines(["--window"], baseenv(), dict(program=copy))
    with tempfile.TemporaryDirectory() as folder:
        for args in (["10"], ["10", os.path.join(folder, "no", "such.png")], ["x", "y.png"]):
            proc = subprocess.run([RENDER] + args, capture_output=True, timeout=HANG)
            lines += proc.stderr.decode("utf-8", "replace").splitlines()
    return lines


def startlines(args, env, how):
    """A start's standard error, its output on a pty unless told otherwise,
    the start key through a pipe: a key, not Esc, which would end it quietly."""
    program = how.get("program", DRAXUM)
    stdout_tty = how.get("stdout_tty", True)
    master, slave = pty.openpty()
    try:
        proc = subprocess.run([program] + args, env=env, timeout=HANG, input=b"x",
                              stdout=slave if stdout_tty else subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
    finally:
        os.close(slave)
        os.close(master)
    out = proc.stderr.decode("utf-8", "replace").splitlines()
    assert out, f"{args} with {how} said nothing on standard error"
    return out


class troubleshooting(unittest.TestCase):
    def test_everylineitsprogramsprintshasarow(self):
        rows = readmerows()
        for path, words, _ in FROMSOURCE:
            with self.subTest(source=path, words=words):
                with open(os.path.join(TOP, path), encoding="utf-8") as f:
                    source = f.read()
                self.assertTrue(words in source,
                                "the words are no longer in that source: update the table here")
        lines = livelines() + [filled(line or words) for _, words, line in FROMSOURCE]
        for line in lines:
            with self.subTest(line=line):
                self.assertTrue(any(p.match(line) for p, _ in rows),
                                "no row of the README's Troubleshooting table explains it")
        for pattern, cell in rows:
            with self.subTest(row=cell):
                self.assertTrue(any(pattern.match(line) for line in lines),
                                "no line the programs print matches this row")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
