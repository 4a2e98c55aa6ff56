"""What the window shows, wherever it is shown: at full speed every shot is
exactly the screen after some whole number of frames, at 1x and at 4x
(3840x2160), and by each way the picture can reach an X server (scaled by
the server or the CPU, through shared memory or down the connection); at
scales far past any screen, still whole screen pixels; on X servers of depth
16 and 30 the palette's colours as near as the depth can show them,
whole-scaled; and full screen toggled with Alt+Enter, with no window manager
and under openbox, leaves the picture filling the window, centred, each
time."""

import contextlib
import time
import unittest

import harness
from harness import PALETTE, SCREENH, SCREENW, Program, Shot, Xvfb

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
                shots = []
                for _ in range(3):
                    shot = harness.waitdrawn(xserver, wid).unscaled(scale)
                    shots.append((shot, int((time.monotonic() - started) * MOSTFPS)))
                harness.presskey(xserver, wid, "Escape")
                self.assertEqual(prog.wait(), 0)
                # Looked for once the program has ended: a search while it runs
                # on would let it draw ever more frames to search through.
                found = []
                for shot, most in shots:
                    n = harness.frameof(shot, most)
                    self.assertIsNotNone(n, f"a shot at scale {scale} is the screen after no "
                                            f"number of frames up to {most}")
                    found.append(n)
                self.assertEqual(found, sorted(found), "frames shown out of order")
                self.assertLess(found[0], found[-1], "the frames did not go on")


# The server's extensions turned off, and so the path the picture takes: the
# server scales it (RENDER) or the CPU does, the pixels go through shared
# memory (MIT-SHM) or down the connection.
PATHS = [
    ("RENDER, shared memory", ()),
    ("the CPU scales", ("RENDER",)),
    ("down the connection", ("MIT-SHM",)),
    ("the CPU scales, down the connection", ("RENDER", "MIT-SHM")),
]


def serverwithout(width, height, extensions):
    return Xvfb(width, height, extra=[a for e in extensions for a in ("-extension", e)])


class Paths(unittest.TestCase):
    def test_each_path_shows_whole_frames(self):
        for what, off in PATHS:
            with self.subTest(what), serverwithout(1920, 1080, off) as xserver, \
                    Program(xserver.env()) as prog:
                self.assertFalse(set(off) & xserver.extensions(), "still offered")
                prog.start()
                started = time.monotonic()
                wid = prog.findwindow(xserver)
                self.assertEqual(harness.windowsize(xserver, wid), (1280, 960))
                shot = harness.waitdrawn(xserver, wid).unscaled(2)
                most = int((time.monotonic() - started) * MOSTFPS)
                harness.presskey(xserver, wid, "Escape")
                self.assertEqual(prog.wait(), 0)
                self.assertIsNotNone(harness.frameof(shot, most),
                                     f"a shot is the screen after no number of frames "
                                     f"up to {most}")

    # Windows far larger than the screen, pushed up and left so the corner of
    # the picture furthest from its origin is the screen's: there RENDER's
    # fixed-point step has drifted most, and there a CPU scale has used most of
    # its buffers. Without RENDER the CPU goes no larger than 8, and the
    # picture stays centred at that.
    def test_large_scales(self):
        for off, scale, shown in ((), 9, 9), ((), 10, 10), (("RENDER",), 25, 8):
            with self.subTest(scale=scale, off=off), serverwithout(1280, 720, off) as xserver, \
                    Program(xserver.env()) as prog:
                prog.start()
                wid = prog.findwindow(xserver)
                w, h = SCREENW * scale, SCREENH * scale
                xserver.run("xdotool", "windowsize", str(wid), str(w), str(h))
                harness.waitfor("the window's new size",
                                lambda: harness.windowsize(xserver, wid) == (w, h), harness.HANG)
                right = (w + SCREENW * shown) // 2  # past the picture's last column
                bottom = (h + SCREENH * shown) // 2
                xserver.run("xdotool", "windowmove", str(wid), str(1280 - right),
                            str(720 - bottom))
                # The corner shown in whole screen pixels: 1280/shown columns
                # and 720/shown rows of them, up to the screen's corner.
                cols, rows = 1280 // shown, 720 // shown
                x, y = 1280 - cols * shown, 720 - rows * shown

                # Until the window has been drawn where it now is.
                last = [None]

                def corner():
                    shot = harness.crop(harness.screenshot(xserver), x, y, cols * shown,
                                        rows * shown)
                    try:
                        colours = set(shot.blocks(shown).colours())
                    except AssertionError as e:
                        last[0] = e
                        return False
                    last[0] = f"colours {colours}"
                    return not colours - set(PALETTE) and len(colours) >= 3
                try:
                    harness.waitfor(f"the picture's corner at {shown}x", corner, harness.HANG)
                except AssertionError as e:
                    raise AssertionError(f"{e}: {last[0]}") from None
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
                harness.filledpicture(xserver, wid, *first)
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
                    harness.filledpicture(xserver, wid, *size)
                self.assertEqual(size, first, "back at the size it had")
                harness.presskey(xserver, wid, "Escape")
                self.assertEqual(prog.wait(), 0)


if __name__ == "__main__":
    harness.main()
