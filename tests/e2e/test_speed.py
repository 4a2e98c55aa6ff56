"""The digit keys set the pause between frames, typed in the window and in the
terminal. At full speed the picture changes; after "0" (64 ms a frame) it
changes only by what the frames that fit between two shots can draw, and
still changes; Esc ends it at that speed too. With "0" typed along with the
start key every frame can be counted: each shot is exactly the screen after
no more frames than 64 ms pauses allow; and so with --speed 0 and the start
key alone. How long the Esc takes, and how
close to 64 ms the pause is, make bench measures."""

import time
import unittest

import harness
from harness import Program, Xvfb


def typedinwindow(xserver, prog, wid, key):
    harness.presskey(xserver, wid, key)


def typedinterminal(xserver, prog, wid, key):
    prog.type(key)


# Where the keys are typed, and how to say "0" and Esc there.
KEYSOURCES = [
    ("window", typedinwindow, "0", "Escape"),
    ("terminal", typedinterminal, b"0", b"\x1b"),
]


class SpeedKeys(unittest.TestCase):
    def test_zero_slows_the_frames(self):
        for name, typekey, zero, esc in KEYSOURCES:
            with self.subTest(typedin=name):
                # 640x480 at scale 1, so screen pixels are window pixels.
                with Xvfb(800, 600) as xserver, Program(xserver.env()) as prog:
                    prog.start()
                    wid = prog.findwindow(xserver)
                    harness.waitchange(xserver, wid)

                    typekey(xserver, prog, wid, zero)
                    harness.waitslow(xserver, wid)
                    harness.waitchange(xserver, wid)

                    typekey(xserver, prog, wid, esc)
                    self.assertEqual(prog.wait(), 0)
                    self.assertEqual(prog.modes(), prog.modesbefore)

    def test_zero_with_the_start_key_paces_every_frame(self):
        with Xvfb(800, 600) as xserver, Program(xserver.env()) as prog, \
                harness.Counted(xserver, prog) as frames:
            frames.waitframe(first=50)
            prog.type(b"\x1b")
            self.assertEqual(prog.wait(), 0)


class StartedAtAPace(harness.Counted):
    """Counted, but for a program started with --speed 0: its start key comes
    alone, and the frames take the 64 ms pause from the first one on."""

    def __init__(self, xserver, prog):
        self.xserver = xserver
        self.renders = harness.Renders()
        self.seen = []
        prog.readuntil("the prompt", lambda out: out.endswith(b"BEGIN"), harness.HANG)
        prog.waitraw()
        self.typed = time.monotonic()
        prog.type(b"x")
        self.wid = prog.findwindow(xserver)


class SpeedOption(unittest.TestCase):
    def test_speed_zero_paces_every_frame_from_the_first(self):
        # The same bound as with "0" typed along with the start key, with no
        # key but the start key.
        with Xvfb(800, 600) as xserver, Program(xserver.env(), ["--speed", "0"]) as prog, \
                StartedAtAPace(xserver, prog) as frames:
            frames.waitframe(first=50)
            prog.type(b"\x1b")
            self.assertEqual(prog.wait(), 0)


if __name__ == "__main__":
    harness.main()
