"""What the window shows, wherever it is shown: at full speed every shot is
exactly the screen after some whole number of frames, at 1x and at 4x
(3840x2160); on X servers of depth 16 and 30 the palette's colours as near
as the depth can show them, whole-scaled; and full screen toggled with
Alt+Enter, with no window manager and under openbox, leaves the picture
whole-scaled and centred each time."""

import contextlib
import time
import unittest

import harness
from harness import PALETTE, Program, Shot, Xvfb

# Frames a second the demo can reach here is a few million; a shot taken t
# seconds into the run is looked for among this many frames a second.
MOSTFPS = 10_000_000


def snapped(shot, tolerance):
    """The shot with each colour taken to the palette colour it stands for,
    which it must be within tolerance of in each channel, one colour for one."""
    mapping = {}
    for colour in shot.colours():
        near = [p for p in PALETTE if all(abs(a - b) <= tolerance for a, b in zip(colour, p))]
        if len(near) != 1:
            raise AssertionError(f"{colour} is no one palette colour (near {near})")
        mapping[colour] = bytes(near[0])
    if len(set(mapping.values())) != len(mapping):
        raise AssertionError(f"two colours shown for one palette colour: {mapping}")
    rgb = bytearray(shot.rgb)
    lookup = {bytes(c): v for c, v in mapping.items()}
    for i in range(0, len(rgb), 3):
        rgb[i:i + 3] = lookup[bytes(rgb[i:i + 3])]
    return Shot(shot.width, shot.height, bytes(rgb))


class FullSpeed(unittest.TestCase):
    def test_every_shot_is_a_whole_frame(self):
        for width, height, scale in ((800, 600, 1), (3840, 2160, 4)):
            with self.subTest(scale=scale), Xvfb(width, height) as xserver, \
                    Program(xserver.env()) as prog:
                prog.start()
                started = time.monotonic()
                wid = prog.findwindow(xserver)
                self.assertEqual(harness.windowsize(xserver, wid), (640 * scale, 480 * scale))
                found = []
                for _ in range(3):
                    shot = harness.waitdrawn(xserver, wid).unscaled(scale)
                    most = int((time.monotonic() - started) * MOSTFPS)
                    n = harness.frameof(shot, most)
                    self.assertIsNotNone(n, f"a shot at scale {scale} is the screen after no "
                                            f"number of frames up to {most}")
                    found.append(n)
                self.assertEqual(found, sorted(found), "frames shown out of order")
                self.assertLess(found[0], found[-1], "the frames did not go on")
                harness.presskey(xserver, wid, "Escape")
                self.assertEqual(prog.wait(), 0)


class Depths(unittest.TestCase):
    def test_palette_at_depths_16_and_30(self):
        # 5 or 6 bits a channel at 16, 10 at 30: read back to 8 bits, each
        # colour within a step of its own.
        for depth, tolerance in ((16, 9), (30, 1)):
            with self.subTest(depth=depth), Xvfb(1920, 1080, depth) as xserver, \
                    Program(xserver.env()) as prog:
                prog.start()
                wid = prog.findwindow(xserver)
                w, h = harness.windowsize(xserver, wid)
                self.assertEqual((w, h), (1280, 960))

                def colourful():
                    shot = snapped(harness.screenshot(xserver, wid), tolerance)
                    reason = harness.wrongwith(shot, w, h)
                    if reason and "all black" not in reason:
                        raise AssertionError(reason)
                    return reason is None and len(shot.colours()) >= 4
                harness.waitfor("the picture in four colours", colourful, harness.HANG)
                harness.presskey(xserver, wid, "Escape")
                self.assertEqual(prog.wait(), 0)


class FullScreen(unittest.TestCase):
    def test_alt_enter_twice(self):
        for manager in (None, "openbox"):
            with self.subTest(manager=manager or "none"), Xvfb(1920, 1080) as xserver, \
                    (harness.WindowManager(xserver, manager) if manager
                     else contextlib.nullcontext()), Program(xserver.env()) as prog:
                prog.start()
                wid = prog.findwindow(xserver)
                first = harness.windowsize(xserver, wid)
                harness.wholepicture(xserver, wid, *first)
                for _ in range(2):
                    before = harness.windowsize(xserver, wid)
                    harness.presskey(xserver, wid, "alt+Return")
                    size = harness.waitfor(
                        "the window to change size",
                        lambda: (s := harness.windowsize(xserver, wid)) != before and s,
                        harness.HANG)
                    # Settled: the same size twice running.
                    size = harness.waitfor("the size to settle", lambda: (
                        s := harness.windowsize(xserver, wid), time.sleep(0.2),
                        s == harness.windowsize(xserver, wid) and s)[2], harness.HANG)
                    harness.wholepicture(xserver, wid, *size)
                self.assertEqual(size, first, "back at the size it had")
                harness.presskey(xserver, wid, "Escape")
                self.assertEqual(prog.wait(), 0)


if __name__ == "__main__":
    harness.main()
