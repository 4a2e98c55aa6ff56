"""No display, but a terminal: the program inside tmux shows the screen there.

After the start key the alternate screen holds the picture in half blocks of
palette colours, fitted and centred; a resize refits it; Esc, Ctrl-C or a
SIGTERM in the middle of an update brings back the banner and a shell prompt
that works, with the terminal's modes as they were. The pane's shell writes the program's exit status and the modes
before and after to files, since tmux's own record of a dead pane's status is
not to be trusted.
"""

import os
import re
import shlex
import signal
import subprocess
import tempfile
import termios
import unittest

import harness
from harness import BANNER, PALETTE, waitfor

PALETTESET = set(PALETTE)
UPPERHALF = "\u2580"

# Where the 640x480 picture goes, in half cells: (left, width, top, height).
FITS = {
    (80, 24): (8, 64, 0, 48),
    (200, 60): (20, 160, 0, 120),
}

# Start size, size after the resize, how it ends (a key, or a signal sent to
# the program while it is busy sending a large update), the exit status.
CASES = [
    ((80, 24), (200, 60), "Escape", 0),
    ((200, 60), (80, 24), "C-c", 130),
    ((80, 24), (200, 60), signal.SIGTERM, 128 + signal.SIGTERM),
]

SGR = re.compile(r"\x1b\[([0-9;]*)m")


class Tmux:
    """A private tmux server with one pane running the program from a shell."""

    def __init__(self, size, workdir):
        self.dir = workdir
        self.sock = os.path.join(workdir, "sock")
        script = os.path.join(workdir, "pane.sh")
        files = {name: shlex.quote(os.path.join(workdir, name))
                 for name in ("before", "after", "status")}
        # The trap keeps the shell alive through Ctrl-C; the program gets the
        # default action back, as every caught signal is reset on exec.
        with open(script, "w") as f:
            f.write(f"stty -g > {files['before']}\n"
                    "trap 'true' INT\n"
                    f"{shlex.quote(harness.BINARY)}\n"
                    f"echo $? > {files['status']}.new && mv {files['status']}.new "
                    f"{files['status']}\n"
                    f"stty -g > {files['after']}\n"
                    "PS1='ready$ ' exec sh -i\n")
        env = harness.programenv()
        for name in ("TMUX", "TMUX_PANE", "XDG_RUNTIME_DIR"):
            env.pop(name, None)
        self.env = env
        cols, rows = size
        # No lone-Esc delay of tmux's own, for the whole server.
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(cols), "-y", str(rows),
                  "sh " + shlex.quote(script), ";", "set", "-s", "escape-time", "0")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.sock, *args], env=self.env,
                              capture_output=True, timeout=harness.HANG, check=True).stdout.decode()

    def stop(self):
        subprocess.run(["tmux", "-S", self.sock, "kill-server"], env=self.env,
                       capture_output=True, timeout=harness.HANG)

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def text(self):
        return self.tmux("capture-pane", "-p")

    def coloured(self):
        return self.tmux("capture-pane", "-p", "-e", "-N")

    def alternate(self):
        return self.tmux("display-message", "-p", "#{alternate_on}").strip() == "1"

    def resize(self, size):
        self.tmux("resize-window", "-x", str(size[0]), "-y", str(size[1]))

    def programpid(self):
        """The program: the one child of the pane's shell."""
        shell = self.tmux("display-message", "-p", "#{pane_pid}").strip()
        with open(f"/proc/{shell}/task/{shell}/children") as f:
            children = f.read().split()
        if len(children) != 1:
            raise AssertionError(f"the pane's shell has children {children}")
        return int(children[0])

    def israw(self):
        tty = self.tmux("display-message", "-p", "#{pane_tty}").strip()
        fd = os.open(tty, os.O_RDWR | os.O_NOCTTY)
        try:
            lflag = termios.tcgetattr(fd)[3]
        finally:
            os.close(fd)
        return not lflag & (termios.ECHO | termios.ICANON)

    def file(self, name):
        try:
            with open(os.path.join(self.dir, name)) as f:
                return f.read()
        except FileNotFoundError:
            return None


def parsecells(capture):
    """The pane's cells from capture-pane -e: rows of (upper, lower) colours,
    or raises for anything the terminal view never sends."""
    rows = []
    # Colours run on from one line to the next, as the capture sends only changes.
    fg = bg = None
    for line in capture.split("\n")[:-1]:
        row = []
        pos = 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if m:
                params = [int(p) if p else 0 for p in m.group(1).split(";")]
                i = 0
                while i < len(params):
                    if params[i] in (38, 48) and params[i + 1:i + 2] == [2]:
                        colour = tuple(params[i + 2:i + 5])
                        if params[i] == 38:
                            fg = colour
                        else:
                            bg = colour
                        i += 5
                    elif params[i] in (0, 39, 49):
                        fg = None if params[i] in (0, 39) else fg
                        bg = None if params[i] in (0, 49) else bg
                        i += 1
                    else:
                        raise AssertionError(f"unexpected SGR {m.group(0)!r}")
                pos = m.end()
                continue
            ch = line[pos]
            pos += 1
            if ch == UPPERHALF:
                row.append((fg, bg))
            elif ch == " ":
                row.append((bg, bg))
            else:
                raise AssertionError(f"unexpected character {ch!r} in {line!r}")
        rows.append(row)
    return rows


def picturebox(cells, size):
    """Check every cell shows palette colours; return the box (left, width,
    top, height) in half cells that holds every non-black half."""
    cols, rows = size
    if len(cells) != rows or any(len(r) != cols for r in cells):
        raise AssertionError(f"expected {cols}x{rows} cells, got "
                             f"{[len(r) for r in cells]}")
    xs, ys = [], []
    for y, row in enumerate(cells):
        for x, halves in enumerate(row):
            for h, colour in enumerate(halves):
                if colour not in PALETTESET:
                    raise AssertionError(f"cell {x},{y} shows {colour}, not a palette colour")
                if colour != PALETTE[0]:
                    xs.append(x)
                    ys.append(2 * y + h)
    if not xs:
        return None
    return (min(xs), max(xs) - min(xs) + 1, min(ys), max(ys) - min(ys) + 1)


def colours(cells):
    return {colour for row in cells for halves in row for colour in halves}


class TerminalView(unittest.TestCase):
    def waitforpicture(self, pane, size):
        """Until the picture fills exactly its fitted place, in palette
        colours only; the trails reach every edge within moments at full
        speed. A capture taken while an update is still arriving may fail,
        so only the last one counts."""
        want = FITS[size]
        last = []

        def fitted():
            try:
                box = picturebox(parsecells(pane.coloured()), size)
            except AssertionError as e:
                last[:] = [str(e)]
                return False
            last[:] = [f"box {box}"]
            return box == want
        try:
            waitfor(f"the picture at {size}", fitted, timeout=harness.HANG, interval=0.1)
        except AssertionError as e:
            raise AssertionError(f"{e}; last capture: {last}, want {want}") from None

    def test_terminal_view(self):
        for start, resized, ending, status in CASES:
            with self.subTest(start=start, resized=resized, end=ending):
                with tempfile.TemporaryDirectory() as workdir:
                    pane = Tmux(start, workdir)
                    try:
                        self.run_case(pane, start, resized, ending, status)
                    finally:
                        pane.stop()

    def run_case(self, pane, start, resized, ending, status):
        waitfor("the prompt", lambda: "PRESS A KEY TO BEGIN" in pane.text(), timeout=harness.HANG)
        waitfor("raw mode", pane.israw, timeout=harness.HANG)
        pane.keys("x")

        waitfor("the alternate screen", pane.alternate, timeout=harness.HANG)
        self.waitforpicture(pane, start)
        self.assertGreater(len(colours(parsecells(pane.coloured()))), 4)

        pane.resize(resized)
        self.waitforpicture(pane, resized)

        if isinstance(ending, str):
            pane.keys(ending)
        else:
            os.kill(pane.programpid(), ending)
        waitfor("the exit status", lambda: pane.file("status"), timeout=harness.HANG)
        self.assertEqual(pane.file("status").strip(), str(status))
        waitfor("the modes written", lambda: pane.file("after"), timeout=harness.HANG)
        self.assertEqual(pane.file("after"), pane.file("before"))
        self.assertFalse(pane.alternate())

        # The banner is back as it was, and nothing of the picture with it.
        shown = pane.text()
        banner = BANNER.decode()
        lines = [l for l in banner.split("\n") if l]
        self.assertEqual([l for l in shown.split("\n") if l.strip()][:len(lines) - 1],
                         lines[:-1], shown)
        self.assertIn(lines[-1], shown)
        self.assertNotIn(UPPERHALF, shown)
        self.assertNotIn("\ufffd", shown)

        # A shell that answers.
        waitfor("the shell prompt", lambda: "ready$" in pane.text(), timeout=harness.HANG)
        pane.keys("-l", "echo ok-$((6*7))")
        pane.keys("Enter")
        waitfor("the shell's answer", lambda: "ok-42" in pane.text(), timeout=harness.HANG)


if __name__ == "__main__":
    harness.main()
