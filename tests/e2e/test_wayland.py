"""The window on a Wayland desktop with no X server for it: Debian's weston
(its desktop shell, nested on an X server of its own), the program's
DISPLAY unset. The window appears whole on weston's output, its title bar
and the panel included: at 1x on 1600x1000 (at 2x they would not fit), at 2x
on 1920x1080. Every shot of it is exactly the screen after some whole number
of frames, in the palette's colours; "0" slows it to the pause; Alt+Enter
takes it full screen, the picture filling the output's height at 4:3 (sharp:
the inside of each screen pixel's block one palette colour, the blocks' middles
a frame of the demo), and back; Alt+W there keeps it to whole scales instead,
2x centred on black; Esc ends it with the terminal as it was. --fullscreen
opens it so, --whole at a whole scale.

And the compositor failing under it: frozen (SIGSTOP), Esc on the terminal
and every terminating signal still end the program within a second, the
terminal as it was, Esc with a line saying the compositor did not answer
and status 1; killed or shut down, the program ends with a line and status 1."""

import os
import re
import signal
import subprocess
import tempfile
import time
import unittest

import harness
from harness import BANNER, Program, Weston, onpty

# Weston's output, and the scale the window opens at there.
OUTPUTS = [(1600, 1000, 1), (1920, 1080, 2)]
MOSTFPS = 10_000_000


def fillarea(w, h):
    """The largest 4:3 area of a w x h window, centred: x, y, w, h."""
    if w * 3 >= h * 4:
        fw, fh = h * 4 // 3, h
    else:
        fw, fh = w, w * 3 // 4
    return (w - fw) // 2, (h - fh) // 2, fw, fh


def middles(shot, x, y, w, h):
    """The 640x480 picture filling the area: the pixel at the middle of each
    screen pixel's block; fails on one off the palette (a blend, where the
    inside of a block should be its own colour)."""
    cols = [x + (2 * i + 1) * w // (2 * harness.SCREENW) for i in range(harness.SCREENW)]
    out = bytearray()
    for j in range(harness.SCREENH):
        row = shot.row(y + (2 * j + 1) * h // (2 * harness.SCREENH))
        for c in cols:
            out += row[3 * c:3 * c + 3]
    small = harness.Shot(harness.SCREENW, harness.SCREENH, bytes(out))
    off = set(small.colours()) - set(harness.PALETTE)
    if off:
        raise AssertionError(f"inside blocks, colours off the palette: {sorted(off)[:5]}")
    return small


# How far a smoothed pixel may be from ImageMagick's in each channel: ours
# weighs in 256ths, each axis's weight up to one short (up to 2 of 255), and
# the two round the sum apart.
BLENDSLACK = 3


def fillofframe(n, w, h):
    """Frame n filling w x h as ImageMagick draws it: scaled up by the least
    whole number that covers the area, nearest, then down to it, bilinear
    between pixel centres. RGB bytes."""
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "frame.png")
        subprocess.run([harness.RENDER, str(n), path], capture_output=True, timeout=harness.HANG,
                       check=True)
        up = max(-(-w // harness.SCREENW), -(-h // harness.SCREENH))
        return subprocess.run(["/usr/bin/convert", path, "-filter", "point", "-resize",
                               f"{up * 100}%", "-interpolate", "bilinear",
                               "-interpolative-resize", f"{w}x{h}!", "-depth", "8", "rgb:-"],
                              capture_output=True, timeout=harness.HANG, check=True).stdout


def filled(weston, width, height, started):
    """Until weston's whole width x height output is the picture filling its
    largest 4:3 area on black, sharp, a frame of the demo, each of its pixels
    (blends too) as that frame filled; that frame."""
    x, y, w, h = fillarea(width, height)
    black = bytes(harness.PALETTE[0])
    last = [None]

    def probe():
        most = int((time.monotonic() - started) * MOSTFPS)
        shot = weston.shot()
        for r in range(height):
            row = shot.row(r)
            if row[:3 * x] != black * x or row[3 * (x + w):] != black * (width - x - w):
                last[0] = f"row {r} is not black left and right of a {w}x{h} picture"
                return None
            if (r < y or r >= y + h) and row != black * width:
                last[0] = f"row {r} is above or below the picture but not black"
                return None
        # Still at a whole scale (the search for a frame that is none takes
        # long at millions of frames).
        if harness.wrongwith(shot, width, height) is None:
            last[0] = "the picture is at a whole scale, centred"
            return None
        try:
            n = harness.frameof(middles(shot, x, y, w, h), most)
        except AssertionError as e:
            last[0] = str(e)
            return None
        last[0] = f"the blocks' middles are no frame up to {most}"
        if n is None:
            return None
        area = harness.crop(shot, x, y, w, h).rgb
        off = sum(abs(a - b) > BLENDSLACK for a, b in zip(area, fillofframe(n, w, h)))
        last[0] = f"{off} channels of pixels differ from frame {n} filled"
        return None if off else [n]

    try:
        return harness.waitfor(f"the picture filling {w}x{h}", probe, harness.HANG)[0]
    except AssertionError as e:
        raise AssertionError(f"{e}: {last[0]}") from None


class Wayland(unittest.TestCase):
    def test_window_on_weston(self):
        for width, height, scale in OUTPUTS:
            with self.subTest(output=f"{width}x{height}"):
                self.runonce(width, height, scale)

    def runonce(self, width, height, scale):
        with Weston(width, height) as weston, Program(weston.env()) as prog:
            prog.start()
            started = time.monotonic()
            last = [None]

            def window(w, h):
                """The window's part of weston's output once it is w x h and
                whole: the picture at its scale, centred on black."""
                def probe():
                    shot = weston.shot()
                    where = harness.findpicture(shot)
                    if not where:
                        last[0] = "no window showing the picture"
                        return None
                    x, y, ww, wh = where
                    part = harness.crop(shot, x, y, ww, wh)
                    last[0] = harness.wrongwith(part, w, h) if (ww, wh) == (w, h) else \
                        f"a {ww}x{wh} window at {x},{y}"
                    return part if last[0] is None else None
                try:
                    return harness.waitfor(f"a {w}x{h} window", probe, harness.HANG)
                except AssertionError as e:
                    raise AssertionError(f"{e}: {last[0]}") from None

            pw, ph = harness.SCREENW * scale, harness.SCREENH * scale
            # Both shots taken before either is looked for: a search takes
            # longer the more frames there have been.
            shots = []
            for _ in range(2):
                shot = window(pw, ph).unscaled(scale)
                shots.append((shot, int((time.monotonic() - started) * MOSTFPS)))
            found = []
            for shot, most in shots:
                n = harness.frameof(shot, most)
                self.assertIsNotNone(n, f"a shot is the screen after no number of frames up "
                                        f"to {most}")
                found.append(n)
            self.assertLess(found[0], found[1], "the frames did not go on")

            weston.key("0")
            harness.waitslow(None, None, shoot=lambda: window(pw, ph).unscaled(scale))

            weston.key("alt+Return")
            filled(weston, width, height, started)
            weston.key("alt+w")
            window(width, height)
            weston.key("alt+w")
            filled(weston, width, height, started)
            weston.key("alt+Return")
            window(pw, ph)

            weston.key("Escape")
            self.assertEqual(prog.wait(), 0)
            self.assertEqual(prog.modes(), prog.modesbefore)

    def test_opened_full_screen(self):
        # Filled at 1440x1080 (a scale of 2.25); kept to 2x with --whole.
        width, height = 1920, 1080
        for args in ([], ["--whole"]):
            with self.subTest(args=args), Weston(width, height) as weston, \
                    Program(weston.env(), args=["--fullscreen", *args]) as prog:
                prog.start()
                started = time.monotonic()
                if args:
                    harness.waitfor("the picture at 2x centred on weston's output",
                                    lambda: harness.wrongwith(weston.shot(), width, height)
                                    is None, harness.HANG)
                else:
                    filled(weston, width, height, started)
                weston.key("Escape")
                self.assertEqual(prog.wait(), 0)


# How soon after the key or the signal the program must be gone with the
# compositor frozen. The program gives up on the compositor well before (its
# close waits 300 ms), so this is a bound on the program, not on the machine.
GONEBY = 1.0


def typed(data):
    return lambda prog: prog.type(data)


def sent(sig):
    return lambda prog: prog.proc.send_signal(sig)


SOCKET = re.escape(b"(wayland-test)")
# How long the compositor stops before it goes on: longer than any of the
# program's waits on it.
PAUSE = 1.0

# What ends the run while the compositor is frozen, the status, and what
# follows the prompt's line on the terminal.
FROZEN = [
    ("Esc on the terminal", typed(b"\x1b"), 1,
     rb"draxum: the Wayland compositor " + SOCKET + rb" did not answer within \d+ ms\r\n"),
    ("SIGTERM", sent(signal.SIGTERM), -signal.SIGTERM, b""),
    ("Ctrl-C on the terminal", typed(b"\x03"), -signal.SIGINT, b""),
    ("SIGHUP", sent(signal.SIGHUP), -signal.SIGHUP, b""),
]
# How the compositor goes away.
GONE = [signal.SIGKILL, signal.SIGTERM]
LOST = rb"draxum: lost the connection to the Wayland compositor " + SOCKET + rb"\r\n"


def stopped(pid):
    """Whether the process is stopped by a signal."""
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0] == "T"


class CompositorFails(unittest.TestCase):
    def running(self, weston, prog):
        """The program started and its picture on weston's output."""
        prog.start()
        harness.waitfor("the picture on weston's output",
                        lambda: harness.findpicture(weston.shot()), harness.HANG)

    def assertended(self, prog, status, after):
        self.assertEqual(prog.wait(), status, prog.output[-300:])
        self.assertEqual(prog.modes(), prog.modesbefore, "the terminal's modes were not put back")
        self.assertTrue(harness.leftonmainscreen(prog.output), prog.output[-300:])
        # The prompt's line ended, then the line of why, if any.
        self.assertTrue(prog.output.startswith(onpty(BANNER)), prog.output[:300])
        self.assertRegex(prog.output[len(onpty(BANNER)):],
                         re.compile(rb"\A\r\n" + after + rb"\Z"))

    def test_compositor_frozen(self):
        for name, action, status, after in FROZEN:
            with self.subTest(name), Weston(1600, 1000) as weston, \
                    Program(weston.env()) as prog:
                self.running(weston, prog)
                weston.proc.send_signal(signal.SIGSTOP)
                try:
                    harness.waitfor("weston stopped", lambda: stopped(weston.proc.pid),
                                    harness.HANG)
                    action(prog)
                    prog.wait(GONEBY)
                finally:
                    weston.proc.send_signal(signal.SIGCONT)
                self.assertended(prog, status, after)

    def test_compositor_paused(self):
        # A compositor that stops for a while and goes on is no failure: the
        # run waits for it without giving up, and the frames go on after.
        with Weston(1600, 1000) as weston, Program(weston.env()) as prog:
            self.running(weston, prog)
            weston.proc.send_signal(signal.SIGSTOP)
            try:
                harness.waitfor("weston stopped", lambda: stopped(weston.proc.pid), harness.HANG)
                time.sleep(PAUSE)
                self.assertTrue(prog.alive(), prog.output[-300:])
            finally:
                weston.proc.send_signal(signal.SIGCONT)
            before = harness.findpicture(weston.shot())
            self.assertIsNotNone(before, "no picture on weston's output after it went on")
            first = harness.crop(weston.shot(), *before)
            harness.waitfor("the picture to change after weston went on",
                            lambda: harness.crop(weston.shot(), *before).changedfrom(first),
                            harness.HANG)
            prog.type(b"\x1b")
            self.assertended(prog, 0, b"")

    def test_compositor_gone(self):
        for how in GONE:
            with self.subTest(signal.Signals(how).name), Weston(1600, 1000) as weston, \
                    Program(weston.env()) as prog:
                self.running(weston, prog)
                weston.proc.send_signal(how)
                self.assertended(prog, 1, LOST)


if __name__ == "__main__":
    harness.main()
