"""Job control from a real shell in tmux, under bash and dash: Ctrl-Z gives
the shell its screen and modes back; fg brings the picture back whole; bg
lets the demo run without drawing a thing over the shell; a demo started in
the background and killed there never touches the shell's modes. With the
picture in a window, the demo put in the background still takes its keys
from the window, and ends without a word to the terminal.

The shells write `stty -g` to files before and after, and "the picture back
whole" means the pane shows exactly the terminal view's picture of some
frame: termshot --cells gives each one, and the demo runs at "0" so the
frames there can have been are few."""

import contextlib
import math
import os
import re
import shlex
import subprocess
import tempfile
import time
import unittest

import harness
from harness import SLOWEST, Xvfb, waitfor
from tmuxpane import TmuxServer, paletteindices, parsecells

SHELLS = [("bash", "bash --norc --noprofile -i"), ("dash", "dash -i")]
SIZE = (100, 30)

# What the terminal view writes and a shell at its prompt never does.
DRAWING = re.compile(rb"\x1b\[\?1049h|\x1b\[\?25l|[34]8;[25];|\xe2\x96\x80")


def termshot():
    return os.path.join(os.path.dirname(harness.BINARY), "tools", "termshot")


def framecells(last):
    """The terminal view's cells of a SIZE pane after each frame up to last,
    as bytes: the frame for each."""
    out = subprocess.run([termshot(), "--cells", str(SIZE[0]), str(SIZE[1]), str(last)],
                                 capture_output=True, timeout=harness.HANG, check=True).stdout
    return {bytes.fromhex(line.decode()): n for n, line in enumerate(out.splitlines())}


def cputicks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def catches(pid, sig):
    """Whether the process has a handler for sig: it has reached its key wait."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("SigCgt:"):
                return bool(int(line.split()[1], 16) >> (sig - 1) & 1)
    return False


class Shell:
    """An interactive shell in a tmux pane, and the files it writes."""

    def __init__(self, workdir, command, env):
        self.dir = workdir
        # tmux keeps PS1 from its panes; the shell gets it on its command line.
        self.pane = TmuxServer(workdir, SIZE, "env PS1='ready$ ' " + command, env)
        self.count = 0
        waitfor("the shell's prompt", lambda: "ready$" in self.pane.text(), harness.HANG)

    def path(self, name):
        return os.path.join(self.dir, name)

    def run(self, command):
        """Type a command line and wait until the shell has run it."""
        self.count += 1
        mark = f"done-{self.count}"
        self.pane.line(f"{command}; echo {mark}")
        waitfor(f"the shell to run {command!r}", lambda: f"\n{mark}" in self.pane.text(),
                harness.HANG)

    def stty(self, name):
        self.run(f"stty -g > {shlex.quote(self.path(name))}")
        with open(self.path(name)) as f:
            return f.read()

    def start(self, background=False):
        """The demo, started from the shell."""
        self.pane.line(shlex.quote(harness.BINARY) + (" &" if background else ""))
        self.pid = waitfor("the demo", lambda: self.demo(), harness.HANG)
        waitfor("the prompt", lambda: "PRESS A KEY TO BEGIN" in self.pane.text(), harness.HANG)
        waitfor("the demo's key wait", lambda: catches(self.pid, 15), harness.HANG)

    def demo(self):
        children = self.pane.children()
        return children[0] if len(children) == 1 else None

    def state(self):
        """The demo's state letter (R, S, T, Z...), or None once it is reaped."""
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                return f.read().rsplit(")", 1)[1].split()[0]
        except (FileNotFoundError, ProcessLookupError):
            # Gone before the open, or reaped between the open and the read.
            return None

    def gone(self):
        return self.state() in (None, "Z")

    def stopped(self):
        return self.state() == "T"


@contextlib.contextmanager
def shellin(command, env):
    with tempfile.TemporaryDirectory() as workdir:
        shell = Shell(workdir, command, env)
        try:
            yield shell
        finally:
            shell.pane.stop()


class JobControl(unittest.TestCase):
    def shells(self, env=None):
        """Each shell in turn, as a subtest."""
        for name, command in SHELLS:
            yield self.subTest(shell=name), shellin(command, env or harness.programenv())

    def startpicture(self, shell, keys="x0"):
        """The demo in the terminal; with "0" after the start key the first
        frame takes it, so the frames are SLOWEST apart from the first on."""
        before = shell.stty("before")
        shell.start()
        waitfor("raw mode", shell.pane.israw, harness.HANG)
        typed = time.monotonic()
        shell.pane.keys(keys)
        waitfor("the picture", lambda: shell.pane.alternate(), harness.HANG)
        return before, typed

    def assertshellsback(self, shell, before):
        waitfor("the shell's screen", lambda: not shell.pane.alternate(), harness.HANG)
        self.assertTrue(shell.pane.cursorshown(), "the cursor is hidden")
        self.assertEqual(shell.stty("after"), before, "the shell's modes are not back")
        shell.run("echo ok-$((6*7))")
        self.assertIn("\nok-42", shell.pane.text())

    def test_stop_then_fg_redraws_the_whole_picture(self):
        for subtest, inshell in self.shells():
            with subtest, inshell as shell:
                before, typed = self.startpicture(shell)
                shell.pane.keys("C-z")
                waitfor("the demo stopped", shell.stopped, harness.HANG)
                self.assertshellsback(shell, before)

                # Every frame there can have been by the end of the wait below.
                frames = framecells(math.ceil((time.monotonic() - typed + harness.HANG) / SLOWEST) + 2)
                shell.pane.line("fg")
                last = []

                def whole():
                    if not shell.pane.alternate():
                        return False
                    try:
                        cells = paletteindices(parsecells(shell.pane.coloured(), SIZE))
                    except AssertionError as e:
                        last[:] = [str(e)]
                        return False
                    last[:] = ["cells off the palette" if cells is None else
                               "not the picture of any frame"]
                    return cells in frames

                try:
                    waitfor("the picture of a frame, whole, after fg", whole, harness.HANG, 0.05)
                except AssertionError as e:
                    raise AssertionError(f"{e}: {last}") from None
                shell.pane.keys("Escape")
                waitfor("the demo to end", shell.gone, harness.HANG)
                self.assertEqual(shell.stty("after"), before)
                self.assertFalse(shell.pane.alternate())

    def test_bg_draws_nothing_and_the_shell_works(self):
        for subtest, inshell in self.shells():
            with subtest, inshell as shell:
                before, _ = self.startpicture(shell, "x")  # full speed: it keeps a core busy
                shell.pane.keys("C-z")
                waitfor("the demo stopped", shell.stopped, harness.HANG)
                output = shell.path("output")
                shell.pane.recordoutput(output)
                shell.run("bg")
                # Running, and well on with its frames: a tick of CPU and more.
                ticks = cputicks(shell.pid)
                waitfor("the demo to run in the background",
                        lambda: not shell.stopped() and cputicks(shell.pid) > ticks + 2, harness.HANG)
                self.assertFalse(shell.pane.alternate())
                self.assertshellsback(shell, before)
                with open(output, "rb") as f:
                    drawn = DRAWING.search(f.read())
                self.assertIsNone(drawn, "the demo drew in the background")
                shell.run("kill %1")
                waitfor("the demo to end", shell.gone, harness.HANG)
                self.assertEqual(shell.stty("after"), before)

    def test_started_in_the_background_and_killed(self):
        for subtest, inshell in self.shells():
            with subtest, inshell as shell:
                before = shell.stty("before")
                output = shell.path("output")
                shell.pane.recordoutput(output)
                shell.start(background=True)
                shell.run("kill %1")
                waitfor("the demo to end", shell.gone, harness.HANG)
                self.assertEqual(shell.stty("after"), before, "the shell's modes changed")
                self.assertFalse(shell.pane.alternate())
                with open(output, "rb") as f:
                    self.assertIsNone(DRAWING.search(f.read()))

    def test_window_in_the_background_takes_its_keys(self):
        for name, command in SHELLS:
            # A server each: the window of a program gone leaves the focus
            # nowhere for the next one's.
            with self.subTest(shell=name), Xvfb(800, 600) as xserver, \
                    shellin(command, xserver.env()) as shell:
                before = shell.stty("before")
                shell.start()
                waitfor("raw mode", shell.pane.israw, harness.HANG)
                shell.pane.keys("x")
                wid = waitfor("the window", lambda: subprocess.run(
                    ["xdotool", "search", "--onlyvisible", "--pid", str(shell.pid)],
                    env=xserver.env(), capture_output=True, timeout=harness.HANG).stdout.split(),
                    harness.HANG)[0]
                shell.pane.keys("C-z")
                waitfor("the demo stopped", shell.stopped, harness.HANG)
                self.assertEqual(shell.stty("after"), before, "the modes at the stop")
                shell.run("bg")
                waitfor("the demo to run", lambda: not shell.stopped(), harness.HANG)
                harness.presskey(xserver, int(wid), "Escape")
                waitfor("the demo to end", shell.gone, harness.HANG)
                self.assertEqual(shell.stty("after"), before, "the modes after the end")
                shell.run("echo ok-$((6*7))")
                self.assertIn("\nok-42", shell.pane.text())


if __name__ == "__main__":
    harness.main()
