"""The ways a run ends that test_endings does not try: signals at the prompt
and during the run (with the picture in a window and in the terminal), the
terminal hung up, the X server gone, and graphics that cannot start. Each
ends the program with the status a person would expect, and leaves the
terminal's modes as they were and its main screen back with the cursor shown."""

import os
import re
import resource
import signal
import tempfile
import unittest

import harness
from harness import (BANNER, CLOSED, ENTERALTSCREEN, NOGRAPHICS, Program, RedirectedProgram, View,
                     onpty)

# SIGQUIT dumps core by default; not here.
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))



def typed(data):
    return lambda prog: prog.type(data)


def sent(sig):
    return lambda prog: prog.proc.send_signal(sig)


# What happens, the views it is tried in, and the exit status.
DURINGTHERUN = [
    # Ctrl-C in the window's run is in test_endings.
    ("Ctrl-C", typed(b"\x03"), ["terminal"], -signal.SIGINT),
    ("SIGTERM", sent(signal.SIGTERM), ["window", "terminal"], -signal.SIGTERM),
    ("Ctrl-\\ (SIGQUIT)", typed(b"\x1c"), ["window", "terminal"], -signal.SIGQUIT),
    ("SIGHUP", sent(signal.SIGHUP), ["window", "terminal"], -signal.SIGHUP),
]

ATTHEPROMPT = [
    ("Ctrl-C", typed(b"\x03"), -signal.SIGINT),
    ("SIGTERM", sent(signal.SIGTERM), -signal.SIGTERM),
    ("SIGHUP", sent(signal.SIGHUP), -signal.SIGHUP),
]


class WaysOut(unittest.TestCase):
    def assertleftclean(self, prog, view=None):
        self.assertEqual(prog.modes(), prog.modesbefore, "the terminal's modes were not put back")
        self.assertTrue(harness.leftonmainscreen(prog.output),
                        "not back on the main screen with the cursor shown: "
                        f"{prog.output[-300:]!r}")
        if view and view.name == "terminal":
            self.assertIn(ENTERALTSCREEN, prog.output, "the picture was not in the terminal")

    def test_signals_during_the_run(self):
        for name, action, views, status in DURINGTHERUN:
            for viewname in views:
                with self.subTest(name, view=viewname):
                    with View(viewname) as view, Program(view.env) as prog:
                        prog.start()
                        view.waitpicture(prog)
                        action(prog)
                        self.assertEqual(prog.wait(), status)
                        self.assertleftclean(prog, view)
                        self.assertTrue(prog.output.startswith(onpty(BANNER)), prog.output[:300])

    def test_signals_at_the_prompt(self):
        for name, action, status in ATTHEPROMPT:
            with self.subTest(name):
                with View("window") as view, Program(view.env) as prog:
                    prog.readuntil("the prompt", lambda out: out.endswith(b"BEGIN"), harness.HANG)
                    prog.waitraw()
                    action(prog)
                    self.assertEqual(prog.wait(), status)
                    self.assertleftclean(prog)
                    # The prompt's line ended, and nothing else.
                    self.assertEqual(prog.output, onpty(BANNER) + b"\r\n")

    def test_terminal_hung_up(self):
        # The terminal goes away (its window closed, the connection dropped):
        # the kernel hangs up the pty and sends SIGHUP. There are no modes
        # left to look at; the program must just end, by that signal.
        for viewname in ("window", "terminal"):
            with self.subTest(view=viewname):
                with View(viewname) as view, Program(view.env) as prog:
                    prog.start()
                    view.waitpicture(prog)
                    os.close(prog.master)
                    prog.master = os.open(os.devnull, os.O_RDONLY)  # for Program's own close
                    prog.ended = True
                    self.assertEqual(prog.wait(), -signal.SIGHUP)

    def test_x_server_gone(self):
        # Killed outright, or shut down in order: either way the connection
        # breaks under the program in the middle of its frames.
        for how in (signal.SIGKILL, signal.SIGTERM):
            with self.subTest(signal.Signals(how).name):
                with View("window") as view, Program(view.env) as prog:
                    prog.start()
                    view.waitpicture(prog)
                    view.xserver.proc.send_signal(how)
                    self.assertEqual(prog.wait(), 1)
                    self.assertleftclean(prog)
                    # The prompt's line ended, then one line of why on stderr.
                    after = prog.output[len(onpty(BANNER)):]
                    self.assertTrue(prog.output.startswith(onpty(BANNER)), prog.output)
                    self.assertRegex(after, re.compile(rb"\A\r\ndraxum: [^\r\n]+\r\n\Z"))

    def test_graphics_cannot_start(self):
        # No display and standard output not a terminal: the failure text
        # goes there and the status is 255; the terminal on standard input
        # and error is left as it was, but for the one line of why.
        for closed in (False, True):
            with self.subTest(stdout="closed" if closed else "a file"):
                with tempfile.TemporaryFile() as out, View("terminal") as view, \
                        RedirectedProgram(view.env, stdout=CLOSED if closed else out) as prog:
                    prog.waitraw()
                    prog.type(b"x")
                    self.assertEqual(prog.wait(), 255)
                    self.assertleftclean(prog)
                    self.assertEqual(prog.output, onpty(
                        b"draxum: no display (DISPLAY and WAYLAND_DISPLAY unset) and standard "
                        b"output is not a terminal; run it in a terminal or on a desktop\n"))
                    out.seek(0)
                    self.assertEqual(out.read(), b"" if closed else BANNER + NOGRAPHICS)


if __name__ == "__main__":
    harness.main()
