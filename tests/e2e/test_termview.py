"""No display, but a terminal: the program inside tmux shows the screen there.

After the start key the alternate screen holds the picture in half blocks of
palette colours, fitted and centred; a resize refits it; Esc, Ctrl-C or a
SIGTERM in the middle of an update brings back the banner and a shell prompt
that works, with the terminal's modes as they were. The pane's shell writes the program's exit status and the modes
before and after to files, since tmux's own record of a dead pane's status is
not to be trusted.
"""

import os
import shlex
import signal
import tempfile
import unittest

import harness
from harness import BANNER, PALETTE, waitfor
from tmuxpane import UPPERHALF, TmuxServer, parsecells

PALETTESET = set(PALETTE)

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
                    with shellpane(workdir, start) as pane:
                        self.run_case(pane, start, resized, ending, status)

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
