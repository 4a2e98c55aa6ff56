"""While the prompt waits for the start key the window is made ahead,
hidden, and nothing shows: no window mapped, nothing on the terminal past
the prompt; the ways to leave there (Esc, Ctrl-C) end as they did, the
terminal's modes back. After the key, the first picture the window shows
already has lines: the demo's screen after a whole number of frames, one
at least, never the screen initgraph cleared."""

import os
import signal
import unittest

import harness
from harness import BANNER, ENTERALTSCREEN, HANG, Program, Shot, Xvfb, onpty
from xwatch import Watcher

def atprompt(prog):
    prog.readuntil("the prompt", lambda out: out.endswith(b"BEGIN"), HANG)
    prog.waitraw()
    harness.waitfor("the program asleep at the prompt", lambda: harness.waitingforkey(prog.proc), HANG)


def ctrlc(prog):
    prog.type(b"\x03")


def esc(prog):
    prog.type(b"\x1b")


# How the program is left at the prompt, its status and all it writes.
LEAVINGS = [
    ("Esc", esc, 0, onpty(BANNER) + b"\r\n"),
    ("Ctrl-C", ctrlc, -signal.SIGINT, None),
]


def killserver(xserver):
    xserver.proc.kill()
    xserver.proc.wait()


def stopserver(xserver):
    xserver.proc.send_signal(signal.SIGSTOP)


# The X server lost while the prompt waits, and the words for it: the key
# then finds the window made ahead unusable, and the terminal takes over as
# it would had the server been so at the key.
LOSSES = [
    ("killed", killserver, "nothing answers there"),
    ("stopped", stopserver, "it gave no answer within 3 s"),
]


class BeforeTheKey(unittest.TestCase):
    def test_nothing_shows_and_the_ways_out_stay(self):
        for name, leave, status, output in LEAVINGS:
            with self.subTest(name), Xvfb(800, 600) as xserver:
                watcher = Watcher(xserver)
                try:
                    with Program(xserver.env()) as prog:
                        atprompt(prog)
                        watcher.until(lambda: False, 0)
                        self.assertTrue(watcher.created, "no window made ahead of the key")
                        self.assertEqual(watcher.maps, [], "a window mapped before the key")
                        self.assertEqual(harness.windows(xserver, prog.proc), [])
                        self.assertEqual(prog.output, onpty(BANNER))
                        leave(prog)
                        self.assertEqual(prog.wait(), status)
                        self.assertEqual(prog.modes(), prog.modesbefore)
                        if output is not None:
                            self.assertEqual(prog.output, output)
                        else:
                            self.assertTrue(prog.output.startswith(onpty(BANNER)), prog.output)
                finally:
                    watcher.close()

    def test_the_server_lost_while_the_prompt_waits(self):
        for name, lose, words in LOSSES:
            with self.subTest(name), Xvfb(800, 600) as xserver:
                try:
                    with Program(xserver.env()) as prog:
                        atprompt(prog)
                        lose(xserver)
                        self.assertTrue(prog.alive(), prog.output)
                        prog.type(b" ")
                        prog.readuntil("the terminal's picture",
                                       lambda out: ENTERALTSCREEN in out, HANG)
                        esc(prog)
                        self.assertEqual(prog.wait(), 0)
                        self.assertEqual(prog.modes(), prog.modesbefore)
                        self.assertIn(f"DISPLAY={xserver.display}): {words}".encode(),
                                      prog.output)
                finally:
                    if xserver.proc.poll() is None:
                        xserver.proc.send_signal(signal.SIGCONT)

    def test_the_first_picture_has_lines(self):
        # With a pause before the first frame, a present of the cleared
        # screen would come a whole pause before the first lines.
        for args in ((), ("--speed", "0")):
            with self.subTest(args=args), Xvfb(800, 600) as xserver:
                watcher = Watcher(xserver)
                try:
                    with Program(xserver.env(), args) as prog:
                        atprompt(prog)
                        watcher.until(lambda: False, 0)
                        for wid in watcher.created:
                            watcher.watchdrawing(wid)
                        prog.type(b" ")
                        self.assertTrue(watcher.until(lambda: watcher.damaged, HANG),
                                        f"nothing drawn; output {prog.output!r}")
                        # Held where it is: the shot is of the first drawing
                        # or, should the program have got further, a later one.
                        os.kill(prog.proc.pid, signal.SIGSTOP)
                        try:
                            width, height, rgb = watcher.rgb(watcher.damaged[0])
                        finally:
                            os.kill(prog.proc.pid, signal.SIGCONT)
                        self.assertEqual((width, height), (harness.SCREENW, harness.SCREENH))
                        shot = Shot(width, height, rgb)
                        self.assertTrue(harness.lit(shot), "the first picture is black")
                        # At full speed a busy machine can draw millions of
                        # frames between the first picture and the stop; the
                        # search ends at the first match, so a large bound costs
                        # nothing when the picture is a frame.
                        n = harness.frameof(shot, 1 << 25)
                        self.assertIsNotNone(n, "the first picture is no frame of the demo's")
                        self.assertGreaterEqual(n, 1)
                        esc(prog)
                        self.assertEqual(prog.wait(), 0)
                finally:
                    watcher.close()


if __name__ == "__main__":
    harness.main()
