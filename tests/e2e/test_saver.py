"""The saver (draxum --root) end to end: in a plain window of another program
named by XSCREENSAVER_WINDOW or --window-id, and on the root window. Every
shot is the screen after some whole number of the demo's frames, as the
frame finder draws them: at scale 1 centred on black in a window that holds
the screen, shrunk whole into one that does not; a later shot a later frame.
SIGTERM, SIGINT and SIGHUP end it by that signal and the window's end ends
it with 0, without a word; the window it was given stays as it was. It reads
no input, and a window it cannot draw in is the program's one failure."""

import ctypes
import os
import signal
import subprocess
import tempfile
import time
import unittest

import harness
from harness import HANG, NOGRAPHICS, PALETTE, SCREENH, SCREENW, XConnection, Xvfb

# The saver's pause at its default speed (the key 7's): a shot taken t
# seconds into the run can be no later than t / PAUSE frames, plus the first.
PAUSE = 0.034


class Host:
    """A plain window of w x h of our own, mapped, black, with no window
    manager to move it: what a saver hands its hack."""

    def __init__(self, xserver, w, h):
        self.xserver = xserver
        self.conn = XConnection(xserver)
        x11 = self.conn.x11
        self.wid = x11.XCreateSimpleWindow(self.conn.dpy, x11.XDefaultRootWindow(self.conn.dpy),
                                           0, 0, w, h, 0, 0, 0)
        x11.XMapWindow(self.conn.dpy, self.wid)
        x11.XSync(self.conn.dpy, 0)

    def geometry(self):
        """(w, h, mapped) by xwininfo, or None when the window is gone."""
        done = subprocess.run(["xwininfo", "-id", str(self.wid)], env=self.xserver.env(),
                              capture_output=True, text=True, timeout=HANG)
        if done.returncode:
            return None
        fields = dict(line.strip().split(": ", 1) for line in done.stdout.splitlines()
                      if ": " in line)
        return int(fields["Width"]), int(fields["Height"]), fields["Map State"]

    def destroy(self):
        self.conn.destroy(self.wid)

    def close(self):
        self.conn.close()


def paletteindices(shot):
    """Any shot as palette indices, one byte a pixel; fails off the palette."""
    lookup = {bytes(c): i for i, c in enumerate(PALETTE)}
    out = bytearray(shot.width * shot.height)
    for i in range(len(out)):
        px = shot.rgb[3 * i:3 * i + 3]
        if px not in lookup:
            raise AssertionError(f"pixel {i % shot.width},{i // shot.width} is {tuple(px)}, "
                                 "off the palette")
        out[i] = lookup[px]
    return bytes(out)


def picturebox(w, h):
    """Where the picture sits in a w x h window, and the shrink's unit (0 at
    scale 1): the saver's own rule, written out again."""
    if w < SCREENW or h < SCREENH:
        unit = max(1, min(w // 4, h // 3, SCREENW // 4))
        return (w - 4 * unit) // 2, (h - 3 * unit) // 2, 4 * unit, 3 * unit, unit
    s = harness.scaleof(w, h)
    return (w - SCREENW * s) // 2, (h - SCREENH * s) // 2, SCREENW * s, SCREENH * s, 0


def frameinshot(shot, started):
    """The frame a shot of the whole window is, checked black round the
    picture; fails when it is none of the frames there can have been."""
    x, y, pw, ph, unit = picturebox(shot.width, shot.height)
    black = bytes(PALETTE[0])
    for r in range(shot.height):
        row = shot.row(r)
        if r < y or r >= y + ph:
            assert row == black * shot.width, f"row {r} is round the picture but not black"
        else:
            assert row[:3 * x] == black * x and row[3 * (x + pw):] == black * (
                shot.width - x - pw), f"row {r} is not black left and right of the picture"
    picture = harness.crop(shot, x, y, pw, ph)
    last = int((time.monotonic() - started) / PAUSE) + 2
    if not unit:
        return harness.frameof(picture.unscaled(pw // SCREENW), last)
    with tempfile.NamedTemporaryFile() as f:
        f.write(paletteindices(picture))
        f.flush()
        found = subprocess.run([harness.FRAMEFIND, f.name, str(last), str(unit)],
                               capture_output=True, text=True, timeout=10 * HANG,
                               check=True).stdout.strip()
    return None if found == "none" else int(found)


def startsaver(xserver, args=("--root",), windowenv=None, stdin=subprocess.DEVNULL):
    env = xserver.env()
    env.pop("XSCREENSAVER_WINDOW", None)
    if windowenv is not None:
        env["XSCREENSAVER_WINDOW"] = windowenv
    return subprocess.Popen([harness.BINARY, *args], env=env, stdin=stdin,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            preexec_fn=harness.diewithparent)


def ended(proc):
    """The status and both outputs, once it has ended by itself."""
    try:
        out, err = proc.communicate(timeout=HANG)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        raise AssertionError("the saver did not end") from None
    return proc.returncode, out, err


def twoframes(test, xserver, wid, started):
    """Frames in the window, and a later shot a later frame."""
    first = harness.waitshot("a frame in the window", xserver, wid,
                             lambda shot: harness.lit(shot))
    n = frameinshot(first, started)
    test.assertIsNotNone(n, "the first shot is none of the demo's frames")
    test.assertGreaterEqual(n, 1)
    later = harness.waitchange(xserver, wid)
    m = frameinshot(later, started)
    test.assertIsNotNone(m, "the later shot is none of the demo's frames")
    test.assertGreater(m, n)


class Embedded(unittest.TestCase):
    def test_framesinthehostswindow(self):
        # (window, how it is named, how it ends and with what, standard input)
        cases = [
            ((800, 600), "hex", signal.SIGTERM, subprocess.DEVNULL),
            ((300, 200), "decimal", signal.SIGTERM, "closed"),
            ((640, 480), "--window-id", signal.SIGINT, subprocess.DEVNULL),
            ((1300, 980), "hex", signal.SIGHUP, subprocess.DEVNULL),
            ((200, 300), "--window-id", "destroyed", subprocess.DEVNULL),
        ]
        for (w, h), naming, end, stdin in cases:
            with self.subTest(size=f"{w}x{h}", naming=naming, end=str(end)), \
                    Xvfb(1400, 1000) as xserver:
                host = Host(xserver, w, h)
                try:
                    args, env = ["--root"], None
                    if naming == "hex":
                        env = hex(host.wid)
                    elif naming == "decimal":
                        env = str(host.wid)
                    else:
                        args = ["--window-id", hex(host.wid)]
                        env = "junk that --window-id overrides"
                    started = time.monotonic()
                    if stdin == "closed":
                        proc = subprocess.Popen(
                            ["sh", "-c", 'exec "$0" "$@" <&-', harness.BINARY, *args],
                            env={**xserver.env(), "XSCREENSAVER_WINDOW": env},
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            preexec_fn=harness.diewithparent)
                    else:
                        proc = startsaver(xserver, args, env, stdin)
                    try:
                        twoframes(self, xserver, host.wid, started)
                    except BaseException:
                        proc.kill()
                        print(proc.communicate()[1].decode(errors="replace"))
                        raise
                    if end == "destroyed":
                        host.destroy()
                        status, out, err = ended(proc)
                        self.assertEqual(status, 0)
                    else:
                        proc.send_signal(end)
                        status, out, err = ended(proc)
                        self.assertEqual(status, -end, "it dies of the signal it was sent")
                        self.assertEqual(host.geometry(), (w, h, "IsViewable"),
                                         "the host's window as it was")
                    self.assertEqual(out, b"")
                    self.assertEqual(err, b"")
                finally:
                    host.close()

    def test_followsthewindowssize(self):
        # Shrunk, then at scale 1, then shrunk again: each time whole frames.
        with Xvfb(1400, 1000) as xserver:
            host = Host(xserver, 300, 200)
            started = time.monotonic()
            proc = startsaver(xserver, windowenv=hex(host.wid))
            try:
                for w, h in ((300, 200), (900, 700), (320, 240)):
                    xserver.run("xdotool", "windowsize", str(host.wid), str(w), str(h))
                    shot = harness.waitshot(
                        f"a frame at {w}x{h}", xserver, host.wid,
                        lambda s: s.width == w and harness.lit(harness.crop(
                            s, *picturebox(w, h)[:4])) and frameinshot(s, started))
                    self.assertIsNotNone(frameinshot(shot, started))
            finally:
                proc.send_signal(signal.SIGTERM)
                status, _, err = ended(proc)
                host.close()
            self.assertEqual((status, err), (-signal.SIGTERM, b""))


class Root(unittest.TestCase):
    def test_rootwindowwithoutawindownamed(self):
        with Xvfb(1024, 768) as xserver:
            started = time.monotonic()
            proc = startsaver(xserver)
            try:
                first = harness.waitshot("a frame on the root window", xserver, None,
                                         harness.lit)
                n = frameinshot(first, started)
                self.assertIsNotNone(n)
                self.assertGreaterEqual(n, 1)
            finally:
                proc.send_signal(signal.SIGTERM)
                status, _, err = ended(proc)
            self.assertEqual((status, err), (-signal.SIGTERM, b""))


class Failures(unittest.TestCase):
    def test_awindowitcannotdrawin(self):
        # The old library's words on standard output, the cause on standard
        # error, 255; and not a pixel drawn anywhere.
        cases = [
            (["--root"], "0x1zz", "draxum: XSCREENSAVER_WINDOW '0x1zz' is not a window id\n"),
            (["--root"], "0x7ffff01", "draxum: there is no window 0x7ffff01 on :N\n"),
            (["--window-id", "12345"], None, "draxum: there is no window 0x3039 on :N\n"),
        ]
        for args, env, said in cases:
            with self.subTest(args=args, env=env), Xvfb(640, 480) as xserver:
                status, out, err = ended(startsaver(xserver, args, env))
                self.assertEqual(status, 255)
                self.assertEqual(out, NOGRAPHICS)
                self.assertEqual(err.decode().replace(xserver.display, ":N"), said)
                self.assertFalse(harness.lit(harness.screenshot(xserver)))

    def test_nodisplay(self):
        env = harness.programenv()
        env["DISPLAY"] = ":9999"
        done = subprocess.run([harness.BINARY, "--root"], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=HANG)
        self.assertEqual(done.returncode, 255)
        self.assertEqual(done.stdout, NOGRAPHICS)
        self.assertEqual(done.stderr, b"draxum: cannot open the X display ':9999'\n")


if __name__ == "__main__":
    harness.main()
