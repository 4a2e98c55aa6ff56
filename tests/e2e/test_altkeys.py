"""Alt and a key, where a person types it: in the terminal (which sends it as
Esc and the key, at once) and in the window. Either is that key with Alt, as
the old keyboard gave it, so neither ends the demo as an Esc would, nor does
Alt+1 set the speed that 1 sets."""

import time
import unittest

import harness
from harness import Program, View


class AltKeys(unittest.TestCase):
    def test_in_the_terminal(self):
        for viewname in ("terminal", "window"):
            with self.subTest(view=viewname), View(viewname) as view, Program(view.env) as prog:
                prog.start()
                view.waitpicture(prog)
                for key in (b"\x1bx", b"\x1b1", b"\x1bQ"):
                    prog.type(key)
                    harness.waitfor("the key read", lambda: prog.unread() == 0, harness.HANG)
                # Read once the decoder's wait for more after an Esc is over.
                view.waitchange(prog)
                view.waitchange(prog)
                self.assertTrue(prog.alive(), f"ended with {prog.proc.returncode}: read as Esc")
                prog.type(b"\x1b")
                self.assertEqual(prog.wait(), 0)
                self.assertEqual(prog.modes(), prog.modesbefore)

    def test_in_the_window(self):
        with View("window") as view, Program(view.env) as prog:
            prog.start()
            wid = prog.findwindow(view.xserver)
            harness.waitdrawn(view.xserver, wid)
            harness.presskey(view.xserver, wid, "0")
            harness.waitslow(view.xserver, wid)
            for key in ("alt+x", "alt+1"):
                harness.presskey(view.xserver, wid, key)
            # Taken within a frame or two; had Alt+1 been 1, the frames
            # would be far faster than "0" lets them be.
            time.sleep(4 * harness.SLOWEST)
            changed, took, slow = harness.slowstretch(view.xserver, wid, 0.5)
            self.assertTrue(prog.alive(), f"ended with {prog.proc.returncode}")
            self.assertTrue(slow, f"{changed} pixels changed in {took:.2f} s: Alt+1 set a speed")
            harness.presskey(view.xserver, wid, "Escape")
            self.assertEqual(prog.wait(), 0)


if __name__ == "__main__":
    harness.main()
