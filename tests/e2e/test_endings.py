"""The other ways a run ends: Esc typed in the terminal, the window closed as a
window manager closes it, and Ctrl-C in the terminal. Each one puts the
terminal's modes back exactly as they were."""

import signal
import unittest

import harness
from harness import BANNER, Program, Xvfb, onpty


def escinterminal(xserver, prog, wid):
    prog.type(b"\x1b")


def closewindow(xserver, prog, wid):
    harness.closewindow(xserver, wid)


def ctrlc(xserver, prog, wid):
    prog.type(b"\x03")


def destroywindow(xserver, prog, wid):
    # Another client destroys it, as `xdotool windowclose` does.
    xserver.run("xdotool", "windowclose", str(wid))


# What the user does, the exit status (negative: killed by that signal), and
# the whole terminal output expected (None: not checked past the banner).
ENDINGS = [
    ("Esc in the terminal", escinterminal, 0, onpty(BANNER) + b"\r\n"),
    ("window closed", closewindow, 0, onpty(BANNER) + b"\r\n"),
    ("Ctrl-C in the terminal", ctrlc, -signal.SIGINT, None),
    # The terminal back first, then one line below the prompt's.
    ("window destroyed by another client", destroywindow, 1,
     onpty(BANNER) + b"\r\ndraxum: the window was destroyed by another program\r\n"),
]


class Endings(unittest.TestCase):
    def test_endings(self):
        for name, action, status, output in ENDINGS:
            with self.subTest(name):
                with Xvfb(800, 600) as xserver, Program(xserver.env()) as prog:
                    prog.start()
                    wid = prog.findwindow(xserver)
                    harness.waitdrawn(xserver, wid)
                    action(xserver, prog, wid)
                    self.assertEqual(prog.wait(), status)
                    self.assertEqual(prog.modes(), prog.modesbefore)
                    if output is None:
                        self.assertTrue(prog.output.startswith(onpty(BANNER)), prog.output)
                    else:
                        self.assertEqual(prog.output, output)


if __name__ == "__main__":
    harness.main()
