"""The Windows screen saver, draxum.scr, under wine on a private X server, as
Windows runs it: /s over the whole desktop with the demo's frames at a
whole scale, centred on black, ended by a key, a click or a mouse move
beyond a few pixels (and not by a smaller one); /p HWND in a window of
another program, ended when that window goes; /c the settings dialog,
whose choice the next /s takes: its pause and its cycle; and what it says
to a command line it does not take.

wine draws nothing that one process paints into another's window (the
preview's child lives in the settings' process on Windows, here in the
host's), so the preview is seen through the host: the child it was given,
and the saver's end with it."""

import ctypes
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

import harness
import wineharness
from harness import HANG, NOGRAPHICS, PALETTE

# Set from the command line by main().
SCR = HOST = None

# The desktop, and the picture on it: 2x, 32 rows of black above and below.
DESKW, DESKH = 1280, 1024
PICTURE = (0, 32, 1280, 960)
SCALE = 2
# The pause of the default speed key, 7, and of 0, the slowest.
DEFAULTPAUSE = 0.034
SLOWEST = 0.064
BLACK = bytes(PALETTE[0])


def onwindows(text):
    """Text as the program's C library writes it to a pipe: CR LF."""
    return text.replace(b"\n", b"\r\n")


def start(where, *args):
    """The saver under wine, its outputs into files: the desktop process a
    prefix's first window starts may hold on to the descriptors it was
    given, so a pipe would not end with the program."""
    out, err = tempfile.TemporaryFile(), tempfile.TemporaryFile()
    proc = subprocess.Popen(["wine", SCR, *args], env=where.env(), stdin=subprocess.DEVNULL,
                            stdout=out, stderr=err, preexec_fn=harness.diewithparent)
    proc.outputs = out, err
    return proc


def ended(proc, timeout=HANG):
    """The status and both outputs once it has ended by itself; wine's own
    word when its server hangs up at the end is not the program's."""
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        raise AssertionError("the saver did not end") from None
    out, err = proc.outputs
    out.seek(0)
    err.seek(0)
    said = re.sub(rb"wine client error:\d+: [^\n]*\n?", b"", err.read())
    return proc.returncode, out.read(), said


def framein(shot, last):
    """The frame the desktop's shot shows, the picture checked whole-scaled
    and centred on black; None when it is none of frames 1 to last."""
    x, y, w, h = PICTURE
    for r in range(shot.height):
        row = shot.row(r)
        if r < y or r >= y + h:
            assert row == BLACK * shot.width, f"row {r} is round the picture but not black"
        else:
            assert row[:3 * x] == BLACK * x and row[3 * (x + w):] == BLACK * (
                shot.width - x - w), f"row {r} is not black beside the picture"
    return harness.frameof(harness.crop(shot, x, y, w, h).unscaled(SCALE), last)


def frameson(test, where, began, pause, cycle=None):
    """Until the desktop shows the demo's frames; the frame shown. Every shot
    is a frame there can have been by then at that pause (counted from
    before the start; within the cycle, when there is one)."""
    def drawn():
        shot = harness.screenshot(where.xserver)
        return shot if harness.lit(shot) else None
    shot = harness.waitfor("frames on the desktop", drawn, HANG, interval=0.05)
    n = framein(shot, mostframes(began, pause, cycle))
    test.assertIsNotNone(n, "the shot is none of the frames there can have been")
    return n


def mostframes(began, pause, cycle=None):
    seconds = time.monotonic() - began
    if cycle is not None:
        seconds = min(seconds, cycle)
    return int(seconds / pause) + 2


def showing(where):
    """The saver's window: the one visible window as large as the desktop."""
    def search():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^DRAXUM$"],
                               env=where.xserver.env(), capture_output=True,
                               timeout=HANG).stdout.split()
        for wid in found:
            if harness.windowsize(where.xserver, int(wid)) == (DESKW, DESKH):
                return int(wid)
        return None
    return harness.waitfor("the saver's window over the desktop", search, HANG)


def gone(where):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^DRAXUM$"],
                           env=where.xserver.env(), capture_output=True, timeout=HANG)
    return not found.stdout.split()


def goeson(where, proc):
    """Until the picture changes, failing at once should the saver end."""
    before = harness.screenshot(where.xserver)

    def changed():
        if proc.poll() is not None:
            raise AssertionError(f"the saver ended ({proc.returncode})")
        return harness.screenshot(where.xserver).changedfrom(before)
    harness.waitfor("the picture to change", changed, HANG)


class _CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong))]


def pointershown(where):
    """Whether the X server draws any pixel of the pointer where it is now
    (XFixes' picture of the current cursor, alpha in its top byte)."""
    conn = harness.XConnection(where.xserver)
    try:
        xfixes = ctypes.CDLL("libXfixes.so.3")
        xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
        xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        image = xfixes.XFixesGetCursorImage(conn.dpy)
        if not image:
            raise AssertionError("no cursor image from XFixes")
        c = image.contents
        shown = any(c.pixels[i] >> 24 & 0xFF for i in range(c.width * c.height))
        conn.x11.XFree(image)
        return shown
    finally:
        conn.close()


def regquery(where):
    """The saver's kept settings in the prefix, as {name: value}."""
    done = subprocess.run(["wine", "reg", "query", r"HKCU\Software\DRAXUM"], env=where.env(),
                          capture_output=True, text=True, timeout=HANG)
    found = re.findall(r"^\s*(\w+)\s+REG_DWORD\s+0x([0-9a-fA-F]+)", done.stdout, re.M)
    return {name: int(value, 16) for name, value in found}


class WithWine(unittest.TestCase):
    """A prefix and a desktop of its own for each class: the settings one
    class keeps must not change the pace another expects."""

    @classmethod
    def setUpClass(cls):
        cls.wine = wineharness.Wine(DESKW, DESKH, name=f"scr-{cls.__name__}")

    @classmethod
    def tearDownClass(cls):
        cls.wine.stop()

    def xdotool(self, *args):
        self.wine.xserver.run("xdotool", *args)


class CommandLine(WithWine):
    def test_refused(self):
        # A bad command line: status 2 and the line that names it; a handle
        # that is no window: the old library's failure, status 255.
        cases = [
            (["/x"], 2, b"", b"draxum: '/x': not one of /s, /p HWND, /c\n"),
            (["/p"], 2, b"", b"draxum: /p: no window handle after it\n"),
            (["/P:abc"], 2, b"", b"draxum: /P:abc: 'abc' is not a window handle\n"),
            (["/s", "5"], 2, b"", b"draxum: '5': one argument too many\n"),
            (["/p", "3"], 255, NOGRAPHICS, b"draxum: /p: 3 is not a window\n"),
        ]
        for args, status, out, err in cases:
            with self.subTest(args=args):
                got = ended(start(self.wine, *args))
                self.assertEqual(got, (status, onwindows(out), onwindows(err)))


class Show(WithWine):
    def test_frames_until_a_key(self):
        self.xdotool("mousemove", "600", "500")
        self.assertTrue(pointershown(self.wine), "no pointer to hide to begin with")
        began = time.monotonic()
        proc = start(self.wine, "/s")
        try:
            showing(self.wine)
            first = frameson(self, self.wine, began, DEFAULTPAUSE)
            # A pixel's move over the window, taken by the time a frame
            # follows: wine sets the pointer's picture then, if not before.
            self.xdotool("mousemove", "601", "500")
            goeson(self.wine, proc)
            self.assertFalse(pointershown(self.wine), "the pointer is shown over the saver")
            harness.waitchange(self.wine.xserver, None)
            later = frameson(self, self.wine, began, DEFAULTPAUSE)
            self.assertGreater(later, first)
            self.xdotool("key", "space")
            self.assertEqual(ended(proc), (0, b"", b""))
            self.assertTrue(gone(self.wine))
        finally:
            proc.kill()

    def test_ended_by_a_click_or_a_move_but_not_a_jolt(self):
        # The pointer where the window first sees it, then a move within the
        # slack: frames go on. Then what ends it.
        cases = [
            ("a click", ["click", "1"]),
            ("a move of 40 pixels", ["mousemove_relative", "--", "40", "0"]),
            # Beyond the slack from wherever among the jolts it first saw
            # the pointer: wine may fold moves together.
            ("a move of 10 pixels up", ["mousemove_relative", "--", "0", "-10"]),
        ]
        for what, end in cases:
            with self.subTest(what):
                self.xdotool("mousemove", "600", "500")
                proc = start(self.wine, "/s")
                try:
                    showing(self.wine)
                    self.xdotool("mousemove", "602", "500")
                    self.xdotool("mousemove", "604", "497")
                    # Two frames later it still runs.
                    for _ in range(2):
                        goeson(self.wine, proc)
                    self.xdotool("mousemove", "600", "500")
                    self.xdotool(*end)
                    self.assertEqual(ended(proc), (0, b"", b""))
                    harness.waitfor("the saver's window gone", lambda: gone(self.wine), HANG)
                finally:
                    proc.kill()


class Fastest(WithWine):
    def test_every_shot_a_whole_frame(self):
        # At 1 ms a frame, faster than the monitor: what the window shows is
        # several frames' changes at once, and still the screen after a
        # whole number of frames.
        subprocess.run(["wine", "reg", "add", r"HKCU\Software\DRAXUM", "/v", "Speed", "/t",
                        "REG_DWORD", "/d", "1", "/f"], env=self.wine.env(), check=True,
                       capture_output=True, timeout=HANG)
        began = time.monotonic()
        proc = start(self.wine, "/s")
        try:
            showing(self.wine)
            seen = [frameson(self, self.wine, began, 0.001)]
            for _ in range(3):
                goeson(self.wine, proc)
                seen.append(frameson(self, self.wine, began, 0.001))
            self.assertEqual(seen, sorted(seen))
            self.assertGreater(seen[-1], seen[0])
            self.xdotool("key", "Escape")
            self.assertEqual(ended(proc), (0, b"", b""))
        finally:
            proc.kill()


class Preview(WithWine):
    def test_in_the_window_given_until_it_goes(self):
        host = subprocess.Popen(["wine", HOST, "320", "240"], env=self.wine.env(),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, preexec_fn=harness.diewithparent)
        lines = []

        def line(pattern):
            def read():
                got = host.stdout.readline().decode().strip()
                if not got:
                    raise AssertionError(f"the host ended; it said {lines}")
                lines.append(got)
                return re.match(pattern, got)
            return harness.waitfor(f"the host to say {pattern}", read, HANG).group(1)
        saver = None
        try:
            hwnd = line(r"^hwnd (\d+)$")
            saver = start(self.wine, "/p", hwnd)
            # The saver's child, filling the window: shown shrunk whole into it.
            self.assertEqual(line(r"^child (.+)$"), "DRAXUM saver 320x240")
            self.assertIsNone(saver.poll())
            host.stdin.write(b"go\n")
            host.stdin.flush()
            line(r"^(destroyed)$")
            self.assertEqual(ended(saver), (0, b"", b""))
        finally:
            for proc in (host, saver):
                if proc:
                    proc.kill()
                    proc.wait()


class Settings(WithWine):
    def dialog(self, *keys):
        """The settings dialog, the keys typed into it; its status."""
        proc = start(self.wine, "/c")
        try:
            wid = wineharness.findbyname(self.wine.xserver, "^DRAXUM settings$", HANG)
            self.xdotool("windowfocus", "--sync", str(wid))
            for key in keys:
                self.xdotool("key", key)
            return ended(proc)
        finally:
            proc.kill()

    def test_kept_and_taken_by_the_next_run(self):
        # Cancel keeps nothing; OK keeps what was typed over the defaults.
        self.assertEqual(self.dialog("0", "Escape"), (0, b"", b""))
        self.assertEqual(regquery(self.wine), {})
        self.assertEqual(self.dialog("0", "Tab", "2", "Return"), (0, b"", b""))
        self.assertEqual(regquery(self.wine), {"Speed": 0, "Cycle": 2})

        # The pause of 0 and a cycle of 2 seconds: every shot a frame of the
        # cycle so far at 64 ms a frame, and then a shot of an earlier frame
        # than one before it, the picture started afresh.
        began = time.monotonic()
        proc = start(self.wine, "/s")
        try:
            showing(self.wine)
            seen = []

            def startedafresh():
                shot = harness.screenshot(self.wine.xserver)
                if not harness.lit(shot):
                    return None  # cleared, the first line not shown yet
                n = framein(shot, mostframes(began, SLOWEST, 2))
                self.assertIsNotNone(n, f"a shot is none of the frames 2 s at 64 ms give; "
                                     f"seen so far {seen}")
                seen.append(n)
                return n < max(seen)
            harness.waitfor("the picture to start afresh", startedafresh, HANG, interval=0.05)
            self.xdotool("key", "Escape")
            self.assertEqual(ended(proc), (0, b"", b""))
        finally:
            proc.kill()

    def test_the_dialog_shown_alone_or_over_a_window(self):
        for args in (["/c:3"], [], ["/C", "3"]):
            with self.subTest(args=args):
                proc = start(self.wine, *args)
                try:
                    wid = wineharness.findbyname(self.wine.xserver, "^DRAXUM settings$", HANG)
                    self.xdotool("windowfocus", "--sync", str(wid))
                    self.xdotool("key", "Escape")
                    self.assertEqual(ended(proc), (0, b"", b""))
                finally:
                    proc.kill()


def main():
    """python3 test_winscr.py DRAXUM.SCR PREVIEWHOST.EXE DRAXUM BASEPREFIX
    [unittest options]"""
    global SCR, HOST
    if len(sys.argv) < 5:
        sys.exit(f"usage: {sys.argv[0]} DRAXUM.SCR PREVIEWHOST.EXE DRAXUM BASEPREFIX "
                 "[unittest options]")
    SCR, HOST, native, wineharness.BASEPREFIX = (os.path.abspath(sys.argv.pop(1))
                                                for _ in range(4))
    harness.FRAMEFIND = os.path.join(os.path.dirname(native), "tests", "framefind")
    unittest.main(module="__main__", verbosity=2)


if __name__ == "__main__":
    main()
