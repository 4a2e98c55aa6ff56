"""The program's command line as a person types it in a terminal: what each
one prints where, the exit status, and whether the terminal was touched
(its modes set, as for a key wait, or anything written to it). Standard
output and standard error go to files of their own, so each is seen alone;
strace tells whether the terminal's modes were ever set. Then the options
that shape the window, and --terminal with a display at hand."""

import os
import re
import subprocess
import tempfile
import unittest

import harness
from harness import BANNER, ENTERALTSCREEN, NOGRAPHICS, Program, Xvfb

BAD = "; see draxum --help\n"
USAGE = rb"usage: draxum \[--window \| --terminal\] \[--fullscreen\] \[--scale N\]\n"

# The arguments; whether a display is there; what is typed once the terminal
# is raw (None: the program must end by itself); the status; standard output
# (a pattern it must match whole); standard error (whole); and whether the
# terminal is touched.
CASES = [
    ([], False, b"\x1b", 0, re.escape(BANNER), b"", True),
    (["--help"], False, None, 0, USAGE + rb"(.*\n)+", b"", False),
    (["-h"], False, None, 0, USAGE + rb"(.*\n)+", b"", False),
    (["--help", "--bogus"], False, None, 0, USAGE + rb"(.*\n)+", b"", False),
    (["--version"], False, None, 0, rb"draxum \d+\.\d+\.\d+\n", b"", False),
    (["--bogus"], False, None, 2, b"", "draxum: unknown option '--bogus'" + BAD, False),
    (["--bogus", "--help"], False, None, 2, b"", "draxum: unknown option '--bogus'" + BAD, False),
    (["game.dat"], False, None, 2, b"", "draxum: unexpected argument 'game.dat'" + BAD, False),
    (["--scale"], False, None, 2, b"", "draxum: --scale needs a number N" + BAD, False),
    (["--scale", "0"], False, None, 2, b"",
     "draxum: --scale '0' is not a whole number from 1 to 16" + BAD, False),
    (["--window", "--terminal"], False, None, 2, b"",
     "draxum: --window and --terminal cannot both be given" + BAD, False),
    (["--terminal", "--fullscreen"], False, None, 2, b"",
     "draxum: --fullscreen is for the window, not with --terminal" + BAD, False),
    (["bad\x1b[2Jname"], False, None, 2, b"",
     "draxum: unexpected argument 'bad\\x1b[2Jname'" + BAD, False),
    # A view asked for that cannot be had: the old failure path after the
    # start key, and the cause in a line. No display for the window;
    # standard output is no terminal to draw in, display or not.
    (["--window"], False, b"x", 255, re.escape(BANNER + NOGRAPHICS),
     "draxum: no window: no display (DISPLAY and WAYLAND_DISPLAY unset); run it on a desktop, "
     "or without --window to draw in the terminal\n", True),
    (["--terminal"], True, b"x", 255, re.escape(BANNER + NOGRAPHICS),
     "draxum: standard output is not a terminal; run it in a terminal, or without --terminal "
     "on a desktop\n", True),
    # Esc as the start key: graphics never starts and the run ends normally.
    (["--window"], False, b"\x1b", 0, re.escape(BANNER), b"", True),
]

MODESET = re.compile(rb"ioctl\(\d+, (TCSETS|TCSETSW|TCSETSF|SNDCTL_TMR_START)\b")


class Traced(Program):
    """The program under strace, the pty its controlling terminal and
    standard input, standard output and error into files."""

    def __init__(self, env, args):
        self.out, self.err = tempfile.TemporaryFile(), tempfile.TemporaryFile()
        self.trace = tempfile.NamedTemporaryFile()
        self.master, slave = os.openpty()
        self.modesbefore = self.modes()
        self.ttyname = os.ttyname(slave)
        try:
            self.proc = subprocess.Popen(
                ["strace", "-qq", "-e", "trace=ioctl", "-o", self.trace.name,
                 harness.BINARY, *args],
                stdin=slave, stdout=self.out, stderr=self.err, env=env, start_new_session=True,
                preexec_fn=harness.takecontrollingterminal)
        finally:
            os.close(slave)
        self.output = b""
        self.ended = False

    def read(self, f):
        f.seek(0)
        return f.read()

    def touched(self):
        """The terminal's modes were set, or something was written to it."""
        with open(self.trace.name, "rb") as f:
            return bool(MODESET.search(f.read())) or self.output != b""

    def __exit__(self, *exc):
        super().__exit__(*exc)
        for f in (self.out, self.err, self.trace):
            f.close()


class CommandLine(unittest.TestCase):
    def test_command_lines(self):
        for args, display, keys, status, stdout, stderr, touched in CASES:
            with self.subTest(args=args, display=display):
                if display:
                    with Xvfb(800, 600) as xserver:
                        self.runonce(xserver.env(), args, keys, status, stdout, stderr, touched)
                else:
                    self.runonce(harness.programenv(), args, keys, status, stdout, stderr,
                                 touched)

    def runonce(self, env, args, keys, status, stdout, stderr, touched):
        env.pop("XDG_RUNTIME_DIR", None)
        # The leak check of a sanitizer build cannot run under strace.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        with Traced(env, args) as prog:
            if keys is not None:
                prog.waitraw()
                prog.type(keys)
            self.assertEqual(prog.wait(), status, prog.read(prog.err))
            out = prog.read(prog.out)
            self.assertRegex(out, b"^" + stdout + b"$")
            self.assertEqual(prog.read(prog.err), stderr.encode() if isinstance(stderr, str)
                             else stderr)
            self.assertEqual(prog.touched(), touched)
            self.assertEqual(prog.modes(), prog.modesbefore)


# Options that shape the window: the Xvfb screen, the arguments, whether a
# window manager runs, and the window's size; the picture in it is at the
# largest whole scale that size holds, centred.
WINDOWCASES = [
    ((1920, 1080), ["--scale", "1"], False, (640, 480)),
    ((1920, 1080), ["--window", "--scale=2"], False, (1280, 960)),
    # Too big for the desktop: the largest scale that fits.
    ((1920, 1080), ["--scale", "3"], False, (1280, 960)),
    ((1280, 1024), ["--fullscreen"], False, (1280, 1024)),
    ((1280, 1024), ["--fullscreen"], True, (1280, 1024)),
    # --scale is the window's size, not the picture's in full screen.
    ((1280, 1024), ["--fullscreen", "--scale", "1"], True, (1280, 1024)),
]


class WindowOptions(unittest.TestCase):
    def test_window_options(self):
        for screen, args, managed, size in WINDOWCASES:
            with self.subTest(screen=screen, args=args, managed=managed):
                with Xvfb(*screen) as xserver:
                    if managed:
                        with harness.WindowManager(xserver):
                            self.runonce(xserver, args, size)
                    else:
                        self.runonce(xserver, args, size)

    def runonce(self, xserver, args, size):
        with Program(xserver.env(), args) as prog:
            self.assertEqual(prog.start(), harness.onpty(BANNER))
            wid = prog.findwindow(xserver)
            harness.waitfor(f"the window at {size}",
                            lambda: harness.windowsize(xserver, wid) == size, harness.HANG)
            harness.wholepicture(xserver, wid, *size)
            harness.presskey(xserver, wid, "Escape")
            self.assertEqual(prog.wait(), 0)
            self.assertEqual(prog.modes(), prog.modesbefore)
            self.assertEqual(prog.output, harness.onpty(BANNER) + b"\r\n")

    def test_terminal_with_a_display(self):
        # --terminal: the picture in the terminal though a window could be had.
        with Xvfb(800, 600) as xserver, Program(xserver.env(), ["--terminal"]) as prog:
            prog.start()
            prog.readuntil("lines in the terminal", lambda out: harness.litcells(out) > 0,
                           harness.HANG)
            self.assertEqual(harness.windows(xserver, prog.proc), [], "a window opened")
            prog.type(b"\x1b")
            self.assertEqual(prog.wait(), 0)
            self.assertEqual(prog.modes(), prog.modesbefore)
            self.assertIn(ENTERALTSCREEN, prog.output)
            self.assertTrue(harness.leftonmainscreen(prog.output))


if __name__ == "__main__":
    harness.main()
