"""Esc behind a backlog of keys, at the slowest speed, where the demo takes
one key a frame (about 15 a second): a key held down in the window, 400
keys sent to the window at once, 1000 bytes pasted into the terminal. The
keys wait in a buffer of 15 (the rest dropped, as the old keyboard dropped
them), and a typed Esc goes ahead of them, so the run ends after the frame
in which Esc came. The guard is a hang's, not a latency bound: with the
keys in a queue of 256 in front of Esc, the paste took a minute to get
through, and the held key and the 400 keys filled it so the Esc was lost.

The key is held for 2 s with the server repeating it 200 times a second: at
the usual 25 to 30 repeats a second a queue of 256 filled in some 17 s of
holding (hence the 30 s a person would hold it for), at 200 in under 2, so
2 s show the same fault.

The buffer holds 15 keys, as the old keyboard's did: 15 "0"s and then "1"s
pasted at once at the slowest speed leave the pace at "0" after all 15 are
taken, where a 16th key kept would have made it the fastest. The pane's
picture is held against the frames that can have been drawn by then."""

import math
import shlex
import tempfile
import time
import unittest

import backlog
import harness
from harness import SLOWEST, Program, View
from tmuxpane import FrameCells, TmuxServer, paletteindices, parsecells

SIZE = (80, 24)


class Backlog(unittest.TestCase):
    def endswithesc(self, prog, typeesc):
        typeesc()
        self.assertEqual(prog.wait(), 0)
        self.assertEqual(prog.modes(), prog.modesbefore)

    def test_held_key_in_the_window(self):
        with View("window") as view, Program(view.env) as prog:
            backlog.fastrepeat(view.xserver)
            prog.start()
            wid = prog.findwindow(view.xserver)
            harness.waitdrawn(view.xserver, wid)
            backlog.slowest(view.xserver, wid)
            backlog.holdkey(view.xserver, wid, "x", 2)
            self.assertTrue(prog.alive(), f"ended with {prog.proc.returncode}")
            self.endswithesc(prog, lambda: harness.presskey(view.xserver, wid, "Escape"))

    def test_keys_sent_to_the_window_at_once(self):
        with View("window") as view, Program(view.env) as prog:
            prog.start()
            wid = prog.findwindow(view.xserver)
            harness.waitdrawn(view.xserver, wid)
            backlog.slowest(view.xserver, wid)
            backlog.sendkeys(view.xserver, wid, "x", 400)
            self.endswithesc(prog, lambda: harness.presskey(view.xserver, wid, "Escape"))

    def test_a_paste_into_the_terminal(self):
        for viewname in ("terminal", "window"):
            with self.subTest(view=viewname), View(viewname) as view, Program(view.env) as prog:
                prog.readuntil("the prompt", lambda out: out.endswith(b"BEGIN"), harness.HANG)
                prog.waitraw()
                prog.type(b"x0")  # the first frame takes the "0"
                view.waitpicture(prog)
                backlog.paste(prog, 1000)
                self.endswithesc(prog, lambda: prog.type(b"\x1b"))

    def test_the_buffer_holds_15_keys(self):
        with tempfile.TemporaryDirectory() as workdir, \
                TmuxServer(workdir, SIZE, shlex.quote(harness.BINARY) + "; sleep 60") as pane, \
                FrameCells(SIZE) as frames:
            harness.waitfor("the prompt", lambda: "PRESS A KEY TO BEGIN" in pane.text(),
                            harness.HANG)
            harness.waitfor("raw mode", pane.israw, harness.HANG)
            typed = time.monotonic()
            pane.keys("x0")  # the first frame takes the "0"

            def shown():
                """The frame the pane shows, among those that can have come
                SLOWEST apart since the start key; None for none of them."""
                try:
                    cells = paletteindices(parsecells(pane.coloured(), SIZE))
                except AssertionError:
                    return None
                bound = math.ceil((time.monotonic() - typed) / SLOWEST) + 2
                return None if cells is None else frames.frameof(cells, bound)

            first = []
            harness.waitfor("a frame", lambda: first.append(shown()) or first[-1] is not None,
                            harness.HANG)
            before = first[-1]
            pane.tmux("set-buffer", "0" * 15 + "1" * 30)
            pane.tmux("paste-buffer")
            # The 15 are taken by the 15th frame after the paste; a 16th key
            # would set the pace of "1" from the 17th on, and frames would
            # then outrun the bound.
            harness.waitfor("30 frames after the paste, still at the pace of 0",
                            lambda: (shown() or 0) >= before + 30, harness.HANG, 0.05)
            pane.keys("Escape")
            harness.waitfor("the end", lambda: not pane.alternate(), harness.HANG)


if __name__ == "__main__":
    harness.main()
