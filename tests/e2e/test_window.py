"""The program as a person runs it from a terminal under X: the banner, the
start key, the window and what it shows, and Esc in the window to end it."""

import unittest

import harness
from harness import BANNER, PALETTE, Program, Xvfb, onpty

BLACK = PALETTE[0]

# Xvfb screen size, and the whole scale of 640x480 the window should take:
# the largest that fits.
SCREENS = [
    (800, 600, 1),
    (1280, 960, 2),  # fits exactly
    (1920, 1080, 2),
    (2560, 1440, 3),
]


class WindowRun(unittest.TestCase):
    def test_banner_window_and_esc(self):
        for width, height, scale in SCREENS:
            with self.subTest(screen=f"{width}x{height}"):
                self.runonce(width, height, scale)

    def runonce(self, width, height, scale):
        with Xvfb(width, height) as xserver, Program(xserver.env()) as prog:
            # The whole banner and the prompt are on the terminal before any key.
            self.assertEqual(prog.start(), onpty(BANNER))
            wid = prog.findwindow(xserver)
            self.assertEqual(harness.windowsize(xserver, wid), (640 * scale, 480 * scale))

            # Every shot on the way is the screen at its whole scale in palette
            # colours, until both lines have been through several colours.
            def colourful():
                colours = harness.screenshot(xserver, wid).unscaled(scale).colours()
                self.assertEqual(set(colours) - set(PALETTE), set(), "colours off the palette")
                return len(set(colours) - {BLACK}) >= 3
            harness.waitfor("three colours on the screen", colourful, harness.HANG)
            self.assertTrue(prog.israw(), "the terminal left raw mode during the run")

            harness.presskey(xserver, wid, "Escape")
            self.assertEqual(prog.wait(), 0)
            self.assertEqual(prog.modes(), prog.modesbefore)
            # No echo of the start key, nothing stray: just the prompt's line ended.
            self.assertEqual(prog.output, onpty(BANNER) + b"\r\n")


if __name__ == "__main__":
    harness.main()
