"""The window filled, under openbox on X: full screen on desktops that are no
whole multiple of 640x480 shows the picture at the full height, 4:3,
centred on black, each screen pixel's block a palette colour inside and the
whole of it a frame of the demo through the sharp filter (up by whole
numbers, smoothed down); Alt+W and --whole give whole scales instead, and
Alt+W again the fill; SDL's window surface, the fallback, fills alike; a
window smaller than 640x480 shows the whole picture smoothed down to fit it;
the window asks for no less than 320x240."""

import ctypes
import resource
import subprocess
import tempfile
import time
import unittest

import harness
from harness import HANG, SCREENH, SCREENW, Counted, Program, WindowManager, Xvfb

# Frames drawn before a shot counts: a picture still black, or of a line or
# two, is the same through any filter.
FEWESTFRAMES = 16

# Desktops and the whole-scale picture Alt+W and --whole give there.
SCREENS = [(1366, 768, (640, 480)), (1920, 1080, (1280, 960))]

# And the server's extensions turned off: the CPU's filter without RENDER,
# its pixels down the connection without shared memory.
PATHS = [((), "RENDER"), (("RENDER",), "the CPU"), (("RENDER", "MIT-SHM"), "the CPU, no MIT-SHM")]


def server(w, h, off):
    return Xvfb(w, h, extra=[a for e in off for a in ("-extension", e)])


def filledframe(area, most):
    """The number of frames, up to most, after which the demo's screen through
    the sharp filter is this shot of a fill's area; None if none is."""
    with tempfile.NamedTemporaryFile() as f:
        f.write(area.rgb)
        f.flush()
        found = subprocess.run([harness.FRAMEFIND, f.name, str(most), "fill", str(area.width),
                                str(area.height)], capture_output=True, text=True,
                               timeout=10 * HANG, check=True).stdout.strip()
    return None if found == "none" else int(found)


def waitfilled(test, counted, xserver, w, h, blocks=True):
    """Until a shot of the w x h window is the picture filling it, centred on
    black (fillwrongwith), and its fill a frame of the demo through the sharp
    filter; the frame's number. Scaled up (blocks), most screen pixels'
    blocks have an inside, each the pixel's own colour."""
    x, y, fw, fh = harness.fillarea(w, h)
    last = [None]

    def probe():
        shot = harness.screenshot(xserver, counted.wid)
        last[0] = harness.fillwrongwith(shot, w, h)
        if last[0]:
            return None
        most = counted.most(time.monotonic())
        n = filledframe(harness.crop(shot, x, y, fw, fh), most)
        if n is None:
            last[0] = f"the fill is no frame of 0 to {most} through the sharp filter"
            return None
        if n < FEWESTFRAMES:
            last[0] = f"only {n} frames drawn"
            return None
        return n, sum(harness.fillinsidecolours(shot, x, y, fw, fh).values())

    try:
        n, seen = harness.waitfor(f"the picture filling {w}x{h}", probe, HANG, interval=0.05)
    except AssertionError as e:
        raise AssertionError(f"{e}: {last[0]}") from None
    if blocks:
        test.assertGreater(seen, SCREENW * SCREENH // 2)
    return n


def waitsize(xserver, wid, size):
    harness.waitfor(f"the window at {size}", lambda: harness.windowsize(xserver, wid) == size,
                    HANG)


class FullScreen(unittest.TestCase):
    def test_fills_and_alt_w_toggles_whole_scales(self):
        for (w, h, whole), (off, way) in [(s, p) for s in SCREENS for p in PATHS]:
            with self.subTest(screen=f"{w}x{h}", way=way), server(w, h, off) as xserver, \
                    WindowManager(xserver), \
                    Program(xserver.env(), ["--fullscreen"]) as prog, \
                    Counted(xserver, prog) as counted:
                waitsize(xserver, counted.wid, (w, h))
                first = waitfilled(self, counted, xserver, w, h)
                harness.presskey(xserver, counted.wid, "alt+w")
                # Whole screen pixels at the largest whole scale, centred.
                self.assertEqual(harness.scaleof(w, h) * SCREENW, whole[0])
                harness.wholepicture(xserver, counted.wid, w, h)
                harness.presskey(xserver, counted.wid, "alt+w")
                again = waitfilled(self, counted, xserver, w, h)
                self.assertGreaterEqual(again, first)
                harness.presskey(xserver, counted.wid, "Escape")
                self.assertEqual(prog.wait(), 0)

    def test_whole_option_keeps_whole_scales(self):
        for w, h, _ in SCREENS:
            with self.subTest(screen=f"{w}x{h}"), Xvfb(w, h) as xserver, \
                    WindowManager(xserver), \
                    Program(xserver.env(), ["--fullscreen", "--whole"]) as prog:
                prog.start()
                wid = prog.findwindow(xserver)
                waitsize(xserver, wid, (w, h))
                harness.wholepicture(xserver, wid, w, h)
                harness.presskey(xserver, wid, "Escape")
                self.assertEqual(prog.wait(), 0)


# SDL's window surface, the fallback when the window's own X path cannot
# have a second connection: so few descriptors that it cannot.
SURFACE = b"it draws through SDL's window surface"


def fewfiles(most):
    return ["sh", "-c", f'ulimit -n {most} && exec "$0" "$@"']


class Fallback(unittest.TestCase):
    def test_sdl_window_surface_fills_too(self):
        # The first number of descriptors that gives a window at all gives
        # that way.
        most = None
        for n in range(4, 32):
            with Xvfb(1366, 768) as xserver, \
                    Program(xserver.env(), ["--window"], prefix=fewfiles(n)) as prog:
                prog.start()
                shown = harness.waitfor("a window or the end", lambda: (
                    "ended" if not prog.alive() else harness.windows(xserver, prog.proc)), HANG)
                if shown == "ended":
                    continue
                harness.presskey(xserver, shown[0], "Escape")
                self.assertEqual(prog.wait(), 0)
                self.assertIn(SURFACE, prog.output)
                most = n
                break
        self.assertIsNotNone(most, "no number of descriptors gave a window")
        with Xvfb(1366, 768) as xserver, WindowManager(xserver), \
                Program(xserver.env(), ["--fullscreen"], prefix=fewfiles(most)) as prog, \
                Counted(xserver, prog) as counted:
            waitsize(xserver, counted.wid, (1366, 768))
            waitfilled(self, counted, xserver, 1366, 768)
            harness.presskey(xserver, counted.wid, "Escape")
            self.assertEqual(prog.wait(), 0)
            self.assertIn(SURFACE, prog.output)


class OutOfMemory(unittest.TestCase):
    def test_server_out_of_memory_for_the_fill_goes_on_whole(self):
        # A window of 5200x3900 fills at up 9: RENDER's picture at that
        # upscale is 5760x4320, 100 MB. A server with less address space left
        # fails it (BadAlloc); the picture goes on at a whole scale, 8, from
        # (40,30), and the part of it on the screen shows its blocks.
        with Xvfb(1024, 768) as xserver, Program(xserver.env()) as prog:
            prog.start()
            wid = prog.findwindow(xserver)
            harness.wholepicture(xserver, wid, 640, 480)
            with open(f"/proc/{xserver.proc.pid}/status") as status:
                vmkb = next(int(line.split()[1]) for line in status if line.startswith("VmSize:"))
            room = (vmkb + 60 * 1024) * 1024
            resource.prlimit(xserver.proc.pid, resource.RLIMIT_AS, (room, room))
            with harness.XConnection(xserver) as x:
                x.x11.XMoveResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                                    ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                                    ctypes.c_uint]
                x.x11.XMoveResizeWindow(x.dpy, wid, 0, 0, 5200, 3900)
                x.x11.XSync(x.dpy, 0)

            def ateight():
                shot = harness.crop(harness.screenshot(xserver), 40, 30, 960, 736)
                try:
                    colours = shot.blocks(8).colours()
                except AssertionError:
                    return None
                if set(colours) - set(harness.PALETTE) or len(colours) < 2:
                    return None
                return shot
            before = harness.waitfor("the picture at 8x on the screen", ateight, HANG)
            harness.waitfor("the picture to go on", lambda: (
                (shot := ateight()) is not None and shot.changedfrom(before)), HANG)
            self.assertTrue(prog.alive())
            harness.presskey(xserver, wid, "Escape")
            self.assertEqual(prog.wait(), 0)


class SmallWindow(unittest.TestCase):
    def test_whole_picture_smoothed_down_and_minimum_size(self):
        with Xvfb(1280, 1024) as xserver, WindowManager(xserver), \
                Program(xserver.env()) as prog, Counted(xserver, prog) as counted:
            wid = counted.wid
            hints = xserver.run("xprop", "-id", str(wid), "WM_NORMAL_HINTS").decode()
            self.assertIn("program specified minimum size: 320 by 240", hints)
            xserver.run("xdotool", "windowsize", str(wid), "400", "300")
            waitsize(xserver, wid, (400, 300))
            waitfilled(self, counted, xserver, 400, 300, blocks=False)
            harness.presskey(xserver, wid, "Escape")
            self.assertEqual(prog.wait(), 0)


if __name__ == "__main__":
    harness.main()
