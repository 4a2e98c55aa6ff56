"""No display, but a terminal: the program inside tmux shows the screen there.

After the start key the alternate screen holds the picture in half blocks of
palette colours, fitted and centred, every cell that of a frame the demo
has drawn; a resize refits it; Esc, Ctrl-C or a
SIGTERM in the middle of an update brings back the banner and a shell prompt
that works, with the terminal's modes as they were. The pane's shell writes the program's exit status and the modes
before and after to files, since tmux's own record of a dead pane's status is
not to be trusted.
"""

import fcntl
import math
import os
import shlex
import signal
import struct
import tempfile
import termios
import time
import unittest

import harness
from harness import (BANNER, ENTERALTSCREEN, NOGRAPHICS, PALETTE, Program, View, onpty,
                     waitfor)
from tmuxpane import (UPPERHALF, FrameCells, TmuxServer, nearest256, paletteindices, parsecells,
                      sgrkinds, xterm256)

PALETTESET = set(PALETTE)

# The pause after "1", the fastest: frames are at least this far apart.
FASTEST = 0.001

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

def shellpane(workdir, size):
    """A tmux pane whose shell writes the modes before and after the program
    and its exit status to files, since tmux's own record of a dead pane's
    status is not to be trusted; then a shell that answers."""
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
    return TmuxServer(workdir, size, "sh " + shlex.quote(script))


def picturebox(cells, size, palette=PALETTESET):
    """Check every cell shows palette colours (as the terminal's colours can
    give them); return the box (left, width, top, height) in half cells that
    holds every non-black half."""
    cols, rows = size
    if len(cells) != rows or any(len(r) != cols for r in cells):
        raise AssertionError(f"expected {cols}x{rows} cells, got "
                             f"{[len(r) for r in cells]}")
    xs, ys = [], []
    for y, row in enumerate(cells):
        for x, halves in enumerate(row):
            for h, colour in enumerate(halves):
                if colour not in palette:
                    raise AssertionError(f"cell {x},{y} shows {colour}, not a palette colour")
                if colour != PALETTE[0]:
                    xs.append(x)
                    ys.append(2 * y + h)
    if not xs:
        return None
    return (min(xs), max(xs) - min(xs) + 1, min(ys), max(ys) - min(ys) + 1)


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
                box = picturebox(parsecells(pane.coloured(), size), size)
            except AssertionError as e:
                last[:] = [str(e)]
                return False
            last[:] = [f"box {box}"]
            return box == want
        try:
            waitfor(f"the picture at {size}", fitted, timeout=harness.HANG, interval=0.1)
        except AssertionError as e:
            raise AssertionError(f"{e}; last capture: {last}, want {want}") from None

    def waitforframe(self, pane, size, typed):
        """Until the pane shows exactly the terminal view's picture of a frame
        the demo can have drawn by then, every cell's two colours: with "1"
        after the start key the first frame takes it, so frames come at
        least FASTEST apart from the first on. A capture taken while an
        update is still arriving may match none, so only the last counts."""
        last = []
        with FrameCells(size) as frames:
            def shown():
                try:
                    cells = paletteindices(parsecells(pane.coloured(), size))
                except AssertionError as e:
                    last[:] = [str(e)]
                    return False
                bound = math.ceil((time.monotonic() - typed) / FASTEST) + 2
                if cells is None:
                    last[:] = ["cells off the palette"]
                    return False
                last[:] = [f"not the picture of any of the frames 0 to {bound}"]
                return frames.frameof(cells, bound) is not None
            try:
                waitfor(f"the picture of a frame at {size}", shown, harness.HANG, 0.05)
            except AssertionError as e:
                raise AssertionError(f"{e}: {last}") from None

    def test_terminal_view(self):
        for start, resized, ending, status in CASES:
            with self.subTest(start=start, resized=resized, end=ending):
                with tempfile.TemporaryDirectory() as workdir:
                    with shellpane(workdir, start) as pane:
                        self.run_case(pane, start, resized, ending, status)

    def run_case(self, pane, start, resized, ending, status):
        waitfor("the prompt", lambda: "PRESS A KEY TO BEGIN" in pane.text(), timeout=harness.HANG)
        waitfor("raw mode", pane.israw, timeout=harness.HANG)
        typed = time.monotonic()
        pane.keys("x1")

        waitfor("the alternate screen", pane.alternate, timeout=harness.HANG)
        self.waitforpicture(pane, start)
        self.waitforframe(pane, start, typed)

        pane.resize(resized)
        self.waitforpicture(pane, resized)
        self.waitforframe(pane, resized, typed)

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


# Terminals short of 24-bit colour, each in tmux with its TERM and no
# COLORTERM: the one kind of colour code each is sent, the colours that can
# show with it.
SHORTCOLOUR = [
    ("screen", "16", PALETTESET),
    ("screen-256color", "256", {xterm256(nearest256(c)) for c in PALETTE}),
]


class Capabilities(unittest.TestCase):
    def test_terminals_without_24_bit_colour(self):
        for term, kind, palette in SHORTCOLOUR:
            with self.subTest(TERM=term), tempfile.TemporaryDirectory() as workdir:
                env = harness.programenv()
                env.pop("COLORTERM")
                command = f"env TERM={term} {shlex.quote(harness.BINARY)}; sleep 60"
                with TmuxServer(workdir, (80, 24), command, env) as pane:
                    waitfor("the prompt", lambda: "PRESS A KEY TO BEGIN" in pane.text(),
                            timeout=harness.HANG)
                    waitfor("raw mode", pane.israw, timeout=harness.HANG)
                    pane.keys("x")
                    last = []

                    def fitted():
                        capture = pane.coloured()
                        try:
                            box = picturebox(parsecells(capture, (80, 24)), (80, 24), palette)
                        except AssertionError as e:
                            last[:] = [str(e)]
                            return False
                        last[:] = [f"box {box}"]
                        return box == FITS[(80, 24)] and capture
                    try:
                        capture = waitfor("the picture", fitted, harness.HANG, 0.1)
                    except AssertionError as e:
                        raise AssertionError(f"{e}: {last}") from None
                    self.assertEqual(sgrkinds(capture), {kind})
                    pane.keys("Escape")
                    waitfor("the end", lambda: not pane.alternate(), timeout=harness.HANG)

    def test_no_utf8_no_utf8_bytes(self):
        # LC_ALL=C: cells of one colour, and not a byte beyond ASCII.
        with View("terminal") as view, Program(dict(view.env, LC_ALL="C")) as prog:
            prog.start()
            view.waitpicture(prog)
            prog.type(b"\x1b")
            self.assertEqual(prog.wait(), 0)
            self.assertIn(ENTERALTSCREEN, prog.output)
            self.assertEqual([b for b in prog.output if b >= 0x80], [])
            self.assertEqual(prog.modes(), prog.modesbefore)

    def test_a_terminal_that_claims_to_be_huge(self):
        # As after `stty rows 65535 cols 65535`: the picture is drawn at its
        # own size in the middle, and the view holds a picture's worth of
        # cells, not the terminal's four billion.
        with View("terminal") as view, Program(view.env) as prog:
            fcntl.ioctl(prog.master, termios.TIOCSWINSZ,
                        struct.pack("HHHH", 65535, 65535, 0, 0))
            prog.start()
            view.waitpicture(prog)
            with open(f"/proc/{prog.proc.pid}/status") as f:
                peak = next(int(l.split()[1]) for l in f if l.startswith("VmHWM:"))
            self.assertLess(peak, 30 * 1024, "kB resident at the peak")
            # Where the box starts: row 32649, column 32448 (one-based).
            self.assertIn(b"\x1b[32649;32448H", prog.output)
            prog.type(b"\x1b")
            self.assertEqual(prog.wait(), 0)
            self.assertEqual(prog.modes(), prog.modesbefore)

    def test_a_dumb_terminal_is_no_display(self):
        # Nothing to show the picture on: the old library's failure.
        with View("terminal") as view, Program(dict(view.env, TERM="dumb")) as prog:
            prog.start()
            self.assertEqual(prog.wait(), 255)
            self.assertIn(onpty(NOGRAPHICS), prog.output)
            self.assertNotIn(ENTERALTSCREEN, prog.output)
            self.assertEqual(prog.modes(), prog.modesbefore)


if __name__ == "__main__":
    harness.main()
