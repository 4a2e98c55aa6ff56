"""The digit keys set the pause between frames. After "0" (64 ms a frame) the
picture may change only by what a few frames can draw, where at full speed
it changes far more in the same time. Typed in the window and in the terminal."""

import math
import time
import unittest

import harness
from harness import Program, Xvfb

SLOWEST = 0.064  # seconds between frames after "0"
# A line lights one pixel per column or per row, whichever it has more of, and
# the screen has 640 columns.
MOSTPIXELSPERLINE = 640


def change(xserver, wid, seconds):
    """Pixels changed over about that many seconds, and the time it really took."""
    start = time.monotonic()
    before = harness.screenshot(xserver, wid)
    time.sleep(seconds)
    after = harness.screenshot(xserver, wid)
    return after.changedfrom(before), time.monotonic() - start


def mostchanged(seconds):
    # The frames that can run in that time, one more already drawn but not
    # shown yet, two lines each.
    frames = math.floor(seconds / SLOWEST) + 2
    return frames * 2 * MOSTPIXELSPERLINE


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
                    time.sleep(0.2)
                    fast, fasttime = change(xserver, wid, 0.4)
                    self.assertGreater(fast, mostchanged(fasttime),
                                       "at full speed the picture hardly changed")

                    typekey(xserver, prog, wid, zero)
                    time.sleep(0.2)  # the frame that reads the key, and its pause
                    slow, slowtime = change(xserver, wid, 0.4)
                    self.assertLessEqual(slow, mostchanged(slowtime),
                                         f"{slow} pixels changed in {slowtime:.2f} s after 0")

                    # At the slowest setting Esc still ends it within a frame's
                    # pause, with room for the Esc timeout and the way out.
                    sent = time.monotonic()
                    typekey(xserver, prog, wid, esc)
                    self.assertEqual(prog.wait(2), 0)
                    took = time.monotonic() - sent
                    self.assertLess(took, SLOWEST + 0.1, f"Esc took {took * 1000:.0f} ms at 0")
                    self.assertEqual(prog.modes(), prog.modesbefore)


if __name__ == "__main__":
    harness.main()
