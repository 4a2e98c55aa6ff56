"""The Windows build as a person uses it, under wine on a private X server:
the banner on the console it was started from (and on a console of its own
when it was started with none), keys from the console and from the window,
the window's picture equal to the demo's frames at a whole scale, centred on
black, in a resized window and full screen, or filling the screen's height
sharply (--whole and Alt+W for whole scales), the digit keys' pace, and every
way out (Esc, closing the window, Ctrl-C) with the console and the terminal
left as they were; and F12 in the window keeps the picture in the Pictures
folder, the one draxum-render draws for the frames in its name.

wine is not Windows: these runs show the program's own logic and its use of
the Win32 calls on wine's implementation of them."""

import math
import operator
import os
import re
import subprocess
import tempfile
import time
import unittest

import harness
import wineharness
from harness import BANNER, NOGRAPHICS, PALETTE
from wineharness import PIPE, TERMINAL, WineProgram

# Windowed, the frame leaves no room for 2x on 1280 columns; full screen,
# 1280x1024 holds 2x with 32 black rows above and below.
SCREENW, SCREENH = 1280, 1024
BLACK = PALETTE[0]
# Screens no whole scale fills: a laptop's, and full HD.
LAPTOP, FULLHD = (1366, 768), (1920, 1080)
# Frames a way of showing the picture is held before it is judged or left:
# enough lines for a fault to show in.
DWELL = 30
BANNERLINES = BANNER.decode().split("\n")
PROMPT = BANNERLINES[-1]
ESC = b"\x1b"
# wine's console holds a lone Esc typed on the terminal a second or so.
CONSOLEESC = 15

SLOWEST = 0.064  # seconds between frames after "0"
MOSTPIXELSPERLINE = 640
# Windows' status for a program ended by a console break.
STATUS_CONTROL_C_EXIT = 0xC000013A

wine = blind = None


def setUpModule():
    global wine, blind
    wine = wineharness.Wine(SCREENW, SCREENH)
    blind = wineharness.Wine(name="blind")


def tearDownModule():
    wine.stop()
    blind.stop()


def onwindows(text):
    """What the program's C library makes of text written to a pipe or a
    file: each line feed written as carriage return and line feed, as DOS
    and Windows write text."""
    return text.replace(b"\n", b"\r\n")


def start(args=None, display=True, **kw):
    """Under wine with the X server, or with no display at all."""
    where = wine if display else blind
    return WineProgram(where.env(), args or [wineharness.EXE], **kw)


def waitprompt(prog):
    """Until the whole banner and the prompt are on the terminal's screen,
    the cursor just after the prompt; by then the terminal echoes no key."""
    screen = prog.waitscreen("the banner and the prompt",
                             lambda s: s.lines() == BANNERLINES and
                             s.cursor() == (len(PROMPT), len(BANNERLINES) - 1))
    if not prog.israw():
        raise AssertionError("the prompt is shown, but the terminal would still echo a key")
    return screen


def mostchanged(seconds):
    # The frames that can run in that time at the slowest setting, one more
    # already drawn but not shown yet, two lines each.
    return (math.floor(seconds / SLOWEST) + 2) * 2 * MOSTPIXELSPERLINE


def change(wid, seconds):
    """Pixels changed over about that many seconds, and the time it took."""
    began = time.monotonic()
    before = harness.screenshot(wine.xserver, wid)
    time.sleep(seconds)
    after = harness.screenshot(wine.xserver, wid)
    return after.changedfrom(before), time.monotonic() - began


def within(changed, seconds):
    return changed <= mostchanged(seconds)


def outpacesslowest(wid, timeout=20):
    """Until the picture has changed by more than the slowest setting could
    have changed it in the same time."""
    began = time.monotonic()
    first = harness.screenshot(wine.xserver, wid)

    def faster():
        now = harness.screenshot(wine.xserver, wid)
        return now.changedfrom(first) > mostchanged(time.monotonic() - began)
    harness.waitfor("the picture to change faster than the slowest setting allows", faster,
                    timeout, interval=0.1)


def focus(wid):
    wine.xserver.run("xdotool", "windowfocus", "--sync", str(wid))


def keys(wid, *names):
    """Typed on the keyboard into the focused window (XTEST), so modifiers
    are held as a person holds them."""
    focus(wid)
    wine.xserver.run("xdotool", "key", *names)


def filtertaps(size, up, n):
    """The sharp filter's taps along an axis of size screen pixels shown in n
    window pixels from an upscale of up: window pixel i samples the picture
    scaled up by up at (i + 0.5) * size * up / n - 0.5 and blends the two
    screen pixels there, (a, b, the weight of b in 256ths)."""
    big, den, taps = size * up, 2 * n, []
    for i in range(n):
        num = max((2 * i + 1) * big - n, 0)
        at = min(num // den, big - 1)
        a, b = at // up, min(at + 1, big - 1) // up
        taps.append((a, b, 0 if a == b else num % den * 256 // den))
    return taps


def blockcentres(size, n, up):
    """For each screen pixel along the axis, the window pixel under its
    block's centre and whether the filter gives that pixel the screen
    pixel's own colour, unblended."""
    taps = filtertaps(size, up, n)
    centres = []
    for k in range(size):
        i = (2 * k + 1) * n // (2 * size)
        a, b, weight = taps[i]
        centres.append((i, a == k and (b == k or weight == 0)))
    return centres


def filledpicture(rgb, w, h, up, only=None):
    """A 640x480 picture (RGB bytes) filled into w x h by the sharp filter,
    as RGB bytes, channel by channel with the filter's rounding; only the
    output rows listed in only, if given."""
    cols, rows = filtertaps(harness.SCREENW, up, w), filtertaps(harness.SCREENH, up, h)
    if only is not None:
        rows = [rows[i] for i in only]
    picka = operator.itemgetter(*[3 * a + c for a, _, _ in cols for c in range(3)])
    pickb = operator.itemgetter(*[3 * b + c for _, b, _ in cols for c in range(3)])
    wb = [weight for _, _, weight in cols for c in range(3)]
    wa = [256 - weight for weight in wb]
    width = 3 * harness.SCREENW
    across = []
    for y in range(harness.SCREENH):
        row = rgb[width * y:width * (y + 1)]
        across.append([p * x + q * z for p, x, q, z in zip(picka(row), wa, pickb(row), wb)])
    out = bytearray()
    for a, b, weight in rows:
        out += bytes((u * (256 - weight) + v * weight + 32768) >> 16
                     for u, v in zip(across[a], across[b]))
    return bytes(out)


class Renders:
    """draxum-render's frames, each drawn once, as RGB bytes, and filled."""

    def __init__(self, work):
        self.work = work
        self.rgb = {}
        self.filled = {}

    def frame(self, n):
        if n not in self.rgb:
            self.rgb[n] = wineharness.render(n, self.work).rgb
        return self.rgb[n]

    def fill(self, n, w, h, up, only=None):
        key = (n, w, h, None if only is None else tuple(only))
        if key not in self.filled:
            self.filled[key] = filledpicture(self.frame(n), w, h, up, only)
        return self.filled[key]


def filledframe(xserver, wid, area, up, renders, began, after=0, timeout=30):
    """Until a screenshot of the window shows the picture filling area (x, y,
    w, h) through the sharp filter from an upscale of up, black all round;
    the frame's count. Wherever the filter leaves the pixel under a screen
    pixel's block centre unblended, it is a palette colour, and those pixels
    are the picture after some whole frame (one after the frame after); the
    whole area is exactly that frame filled."""
    x, y, w, h = area
    cols = blockcentres(harness.SCREENW, w, up)
    rows = blockcentres(harness.SCREENH, h, up)
    exactcols = [i for i, exact in cols if exact]
    exactrows = [i for i, exact in rows if exact]
    # Shrunk, a block is less than a pixel: no centre of its own to look at,
    # and the frame is told by every sixteenth row of the area instead.
    shrunk = not exactcols or not exactrows
    sparse = list(range(0, h, 16))
    if not shrunk:
        pickshot = operator.itemgetter(*[3 * (x + i) + c for i in exactcols for c in range(3)])
        pickframe = operator.itemgetter(*[3 * k + c for k, (_, exact) in enumerate(cols)
                                          if exact for c in range(3)])
    framerows = [k for k, (_, exact) in enumerate(rows) if exact]
    palette = {bytes(p) for p in PALETTE}
    width = 3 * harness.SCREENW
    problem = []

    def probe():
        shot = harness.screenshot(xserver, wid)
        if shot.width < x + w or shot.height < y + h:
            problem[:] = [f"the window is {shot.width}x{shot.height}"]
            return None
        outside = [shot.row(r) for r in list(range(y)) + list(range(y + h, shot.height))]
        outside += [shot.row(r)[:3 * x] + shot.row(r)[3 * (x + w):] for r in range(y, y + h)]
        if any(row.strip(b"\0") for row in outside):
            problem[:] = ["the border is not black"]
            return None
        last = math.floor((time.monotonic() - began) / SLOWEST) + 3
        if shrunk:
            some = b"".join(shot.row(y + r)[3 * x:3 * (x + w)] for r in sparse)
            n = next((n for n in range(after + 1, last)
                      if renders.fill(n, w, h, up, sparse) == some), None)
            if n is None:
                problem[:] = [f"every sixteenth row is none of frames {after + 1}..{last - 1}"]
                return None
        else:
            exact = b"".join(bytes(pickshot(shot.row(y + i))) for i in exactrows)
            off = {exact[j:j + 3] for j in range(0, len(exact), 3)} - palette
            if off:
                problem[:] = [f"block centres off the palette: {sorted(off)[:5]}"]
                return None

            def centresof(n):
                rgb = renders.frame(n)
                return b"".join(bytes(pickframe(rgb[width * k:width * (k + 1)]))
                                for k in framerows)
            n = next((n for n in range(after + 1, last) if centresof(n) == exact), None)
            if n is None:
                problem[:] = [f"the block centres are none of frames {after + 1}..{last - 1}"]
                return None
        inside = b"".join(shot.row(r)[3 * x:3 * (x + w)] for r in range(y, y + h))
        want = renders.fill(n, w, h, up)
        if inside != want:
            j = next(j for j in range(len(want)) if inside[j] != want[j]) // 3
            problem[:] = [f"frame {n} by its samples, but the area is not that frame "
                          f"filled: first at {j % w},{j // w}"]
            return None
        return n
    try:
        return harness.waitfor(f"the picture filling {area} from {up}x", probe, timeout,
                               interval=0.1)
    except AssertionError as e:
        raise AssertionError(f"{e}: {problem[0] if problem else ''}") from None


class Console(unittest.TestCase):
    def test_banner_then_keys_from_the_console(self):
        with start() as prog:
            # The whole banner and the prompt are there before any key.
            waitprompt(prog)
            prog.type(b"x")
            wid = prog.findwindow(wine.xserver, timeout=20)
            self.assertEqual(harness.windowsize(wine.xserver, wid), (640, 480))
            outpacesslowest(wid)

            # After "0" the picture soon changes no faster than 64 ms a
            # frame allows, which the loop at full speed never does.
            prog.type(b"0")
            harness.waitfor("the pace of 0", lambda: within(*change(wid, 0.5)), 20, interval=0)
            # "1" typed in the window: 1 ms a frame, far faster again.
            harness.presskey(wine.xserver, wid, "1")
            outpacesslowest(wid)

            prog.type(ESC)
            self.assertEqual(prog.wait(CONSOLEESC), 0)
            self.assertEqual(prog.modes(), prog.modesbefore)
            # No echo of any key; the line after the prompt's begun.
            screen = wineharness.Screen(prog.output)
            self.assertEqual(screen.lines(), BANNERLINES + [""])
            self.assertEqual(screen.cursor(), (0, len(BANNERLINES)))

    def test_banner_bytes_on_a_pipe(self):
        # Standard output a pipe, the keys from the console; with no display
        # the first drawing request fails as the old library's did.
        cases = [
            ("no display, a key", False, b"x", NOGRAPHICS, 255),
            ("no display, Esc", False, ESC, b"", 0),
            ("a display, Esc: opened and closed at once", True, ESC, b"", 0),
        ]
        for what, display, key, after, status in cases:
            with self.subTest(what), start(stdout=PIPE, display=display) as prog:
                self.assertEqual(prog.readpipe("the banner", lambda out: len(out) >= len(
                    onwindows(BANNER))), onwindows(BANNER), "before any key")
                prog.type(key)
                self.assertEqual(prog.wait(CONSOLEESC), status)
                self.assertEqual(prog.piped, onwindows(BANNER + after))
                self.assertEqual(prog.modes(), prog.modesbefore)

    def test_ctrl_c_in_the_console(self):
        with start() as prog:
            waitprompt(prog)
            prog.type(b"x")
            prog.findwindow(wine.xserver, timeout=20)
            prog.type(b"\x03")
            # What status wine gives a console break is wine's business.
            prog.wait(10)
            self.assertEqual(prog.modes(), prog.modesbefore)

    def test_started_with_no_console(self):
        # As from a launcher that gives it no console: it makes one of its
        # own, a window of wine's here, with the banner in it; the start key
        # is typed there.
        with start([wineharness.LAUNCH, "detached", wineharness.windowspath(wineharness.EXE)],
                    stdin=PIPE, stdout=PIPE) as launch:
            report = launch.readpipe("the new console's text",
                                     lambda out: f"line {PROMPT}\r\n".encode() in out)
            self.assertEqual(report.decode().split("\r\n")[1:-1],
                             ["line " + text for text in BANNERLINES])
            keys(wineharness.findbyname(wine.xserver, r"draxum\.exe$"), "x")
            wid = wineharness.findbyname(wine.xserver, "^DRAXUM$")
            harness.presskey(wine.xserver, wid, "Escape")
            launch.readpipe("its status", lambda out: b"status " in out and out.endswith(b"\n"))
            self.assertTrue(launch.piped.endswith(b"status 0\r\n"), launch.piped)


class Picture(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.work.cleanup()

    def frameshot(self, wid, box, scale, began, timeout=20):
        """Until a screenshot of the window shows, in its box (x, y, w, h),
        the picture after some whole frame at the scale, and black all
        round; the frame's count. A shot may fall inside a repaint (a resize
        paints the border and the picture in turn), so the window is given
        time to settle; what it settles into must be exact."""
        x, y, w, h = box
        problem = []

        def exactframe():
            shot = harness.screenshot(wine.xserver, wid)
            outside = [shot.row(r) for r in list(range(y)) + list(range(y + h, shot.height))]
            outside += [shot.row(r)[:3 * x] + shot.row(r)[3 * (x + w):] for r in range(y, y + h)]
            if any(row.strip(b"\0") for row in outside):
                problem[:] = ["the border is not black"]
                return None
            inner = harness.Shot(w, h, b"".join(shot.row(r)[3 * x:3 * (x + w)]
                                                for r in range(y, y + h)))
            # Frame 0 reads the "0" typed with the start key; every frame
            # after it begins with 64 ms.
            frames = range(1, math.floor((time.monotonic() - began) / SLOWEST) + 3)
            try:
                small = inner.unscaled(scale)
            except AssertionError as e:
                problem[:] = [str(e)]
                return None
            off = set(small.colours()) - set(PALETTE)
            if off:
                problem[:] = [f"colours off the palette: {sorted(off)[:5]}"]
                return None
            for n in frames:
                if wineharness.render(n, self.work.name).rgb == small.rgb:
                    return n
            problem[:] = [f"the picture is none of frames 1..{frames.stop - 1}"]
            return None
        try:
            return harness.waitfor(f"an exact frame at {scale}x in {box}", exactframe, timeout,
                                   interval=0.1)
        except AssertionError as e:
            raise AssertionError(f"{e}: {problem[0] if problem else ''}") from None

    def test_frames_at_a_whole_scale_windowed_resized_and_full_screen(self):
        with start([wineharness.EXE, "--whole"], stdin=PIPE, stdout=PIPE) as prog:
            began = time.monotonic()
            os.write(prog.keys, b"x0")  # the start key, and "0" for frame 0 to read
            wid = prog.findwindow(wine.xserver, timeout=20)
            self.assertEqual(harness.windowsize(wine.xserver, wid), (640, 480))
            seen = self.frameshot(wid, (0, 0, 640, 480), 1, began)

            # Resized: still 1x, centred.
            wine.xserver.run("xdotool", "windowsize", str(wid), "1000", "700")
            harness.waitfor("the new size",
                            lambda: harness.windowsize(wine.xserver, wid) == (1000, 700), 10)
            time.sleep(0.2)
            later = self.frameshot(wid, (180, 110, 640, 480), 1, began)
            self.assertGreaterEqual(later, seen)

            # Alt+Enter: the whole screen at 2x, and back to the window as it was.
            keys(wid, "alt+Return")
            harness.waitfor("full screen", lambda: harness.windowsize(
                wine.xserver, wid) == (SCREENW, SCREENH), 10)
            time.sleep(0.2)
            self.frameshot(wid, (0, 32, 1280, 960), 2, began)
            keys(wid, "alt+Return")
            harness.waitfor("the window again",
                            lambda: harness.windowsize(wine.xserver, wid) == (1000, 700), 10)
            self.frameshot(wid, (180, 110, 640, 480), 1, began)

            # Alt+W: the window filled, 933x700 from 2x; and whole scales again.
            # All on the screen first, or the screenshot is clipped.
            wine.xserver.run("xdotool", "windowmove", str(wid), "0", "0")
            renders = Renders(self.work.name)
            keys(wid, "alt+w")
            filled = filledframe(wine.xserver, wid, (33, 0, 933, 700), 2, renders, began)
            keys(wid, "alt+w")
            self.frameshot(wid, (180, 110, 640, 480), 1, began)

            # Smaller than the picture, whole scales or not: all of it, shrunk.
            wine.xserver.run("xdotool", "windowsize", str(wid), "400", "300")
            harness.waitfor("the small size",
                            lambda: harness.windowsize(wine.xserver, wid) == (400, 300), 10)
            filledframe(wine.xserver, wid, (0, 0, 400, 300), 1, renders, began, after=filled)

            # Closing the window ends it as Esc does.
            harness.closewindow(wine.xserver, wid)
            self.assertEqual(prog.wait(10), 0)
            self.assertEqual(prog.piped, onwindows(BANNER))


class Filled(unittest.TestCase):
    """Full screen on screens that no whole scale of 640x480 fills: the
    picture at the screen's full height, 4:3, centred, sharp; --whole and
    Alt+W for whole scales on black instead."""

    @classmethod
    def setUpClass(cls):
        cls.laptop = wineharness.Wine(*LAPTOP, name="laptop")
        cls.fullhd = wineharness.Wine(*FULLHD, name="fullhd")

    @classmethod
    def tearDownClass(cls):
        cls.laptop.stop()
        cls.fullhd.stop()

    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.renders = Renders(self.work.name)

    def tearDown(self):
        self.work.cleanup()

    def fullscreen(self, where, size, *args):
        prog = WineProgram(where.env(), [wineharness.EXE, "--fullscreen", *args], stdin=PIPE,
                           stdout=PIPE)
        try:
            began = time.monotonic()
            os.write(prog.keys, b"x0")  # the start key, and "0" for frame 0 to read
            wid = prog.findwindow(where.xserver, timeout=20)
            harness.waitfor("full screen",
                            lambda: harness.windowsize(where.xserver, wid) == size, 10)
        except BaseException:
            prog.__exit__(None, None, None)
            raise
        return prog, wid, began

    def wholeframe(self, where, wid, box, began, after=0):
        """Until the window shows a whole frame at 1x in box, black all round,
        one after the frame after; its count."""
        x, y, w, h = box

        def exact():
            shot = harness.screenshot(where.xserver, wid)
            if any(shot.row(r).strip(b"\0") for r in list(range(y)) + list(
                    range(y + h, shot.height))):
                return None
            if any((shot.row(r)[:3 * x] + shot.row(r)[3 * (x + w):]).strip(b"\0")
                   for r in range(y, y + h)):
                return None
            inner = b"".join(shot.row(r)[3 * x:3 * (x + w)] for r in range(y, y + h))
            last = math.floor((time.monotonic() - began) / SLOWEST) + 3
            return next((n for n in range(after + 1, last) if self.renders.frame(n) == inner),
                        None)
        return harness.waitfor(f"a whole frame at 1x in {box}", exact, 30, interval=0.1)

    def end(self, prog, where, wid):
        harness.presskey(where.xserver, wid, "Escape")
        self.assertEqual(prog.wait(10), 0)
        self.assertEqual(prog.piped, onwindows(BANNER))

    def test_a_laptop_screen_filled_and_alt_w_whole(self):
        # 1366x768: 1024x768 from 2x, 171 columns of black each side; at 1.6
        # pixels a block, the filter leaves the block's centre unblended in
        # four blocks of five each way. Alt+W: 1x, centred; again: filled.
        # Each way is held for some frames first, so that a picture left
        # behind by the other would show.
        where = self.laptop
        area = (171, 0, 1024, 768)
        prog, wid, began = self.fullscreen(where, LAPTOP)
        with prog:
            filled = filledframe(where.xserver, wid, area, 2, self.renders, began, after=DWELL)
            where.xserver.run("xdotool", "windowfocus", "--sync", str(wid))
            where.xserver.run("xdotool", "key", "alt+w")
            whole = self.wholeframe(where, wid, (363, 144, 640, 480), began, after=filled)
            whole = self.wholeframe(where, wid, (363, 144, 640, 480), began, after=whole + DWELL)
            where.xserver.run("xdotool", "key", "alt+w")
            filledframe(where.xserver, wid, area, 2, self.renders, began, after=whole)
            self.end(prog, where, wid)

    def test_whole_scales_asked_for(self):
        where = self.laptop
        prog, wid, began = self.fullscreen(where, LAPTOP, "--whole")
        with prog:
            self.wholeframe(where, wid, (363, 144, 640, 480), began, after=DWELL)
            self.end(prog, where, wid)

    def test_full_hd_filled_with_every_block_centre_exact(self):
        # 1920x1080: 1440x1080 from 3x, 240 columns of black each side; at
        # 2.25 pixels a block every block's centre is its own colour.
        where = self.fullhd
        prog, wid, began = self.fullscreen(where, FULLHD)
        with prog:
            cols = blockcentres(harness.SCREENW, 1440, 3)
            rows = blockcentres(harness.SCREENH, 1080, 3)
            self.assertTrue(all(exact for _, exact in cols + rows))
            filledframe(where.xserver, wid, (240, 0, 1440, 1080), 3, self.renders, began,
                        after=DWELL)
            self.end(prog, where, wid)


class CommandLine(unittest.TestCase):
    def answer(self, program, args):
        done = subprocess.run(program + args, env=blind.env(), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        # wine's own word when its server hangs up as the program ends (seen
        # on a loaded machine: "wine client error:104: "), not the program's.
        err = re.sub(rb"wine client error:\d+: [^\n]*\n?", b"", done.stderr)
        return done.returncode, done.stdout, err

    def test_answered_as_on_linux(self):
        # What the program says to --version and a bad command line, and its
        # status, are the Linux build's, line ends aside.
        cases = [["--version"], ["--bogus"], ["--scale", "0"], ["extra"]]
        for args in cases:
            with self.subTest(args):
                status, out, err = self.answer(["wine", wineharness.EXE], args)
                native, nout, nerr = self.answer([wineharness.NATIVE], args)
                self.assertEqual((status, out, err), (native, onwindows(nout), onwindows(nerr)))
                self.assertIn(status, (0, 2))

    def test_help_of_its_own(self):
        # Its options and keys, and nothing of a terminal or an X server.
        status, out, err = self.answer(["wine", wineharness.EXE], ["--help"])
        self.assertEqual((status, err), (0, b""))
        self.assertTrue(
            out.startswith(b"usage: draxum [--window] [--fullscreen] [--scale N] [--whole] "
                           b"[--speed D]\r\n"), out[:80])
        for option in (b"--fullscreen", b"--scale N", b"--whole", b"--speed D", b"--version",
                       b"Esc", b"Alt+W"):
            self.assertIn(option, out)
        for other in (b"--terminal", b"X server", b"terminal"):
            self.assertNotIn(other, out)

    def test_no_saver_here(self):
        for args in (["--root"], ["--window-id", "5"], ["--root", "--cycle", "9"]):
            with self.subTest(args=args):
                status, out, err = self.answer(["wine", wineharness.EXE], args)
                self.assertEqual((status, out), (2, b""))
                self.assertEqual(err.replace(b"\r\n", b"\n"),
                                 b"draxum: this build is not a screen saver (no --root); "
                                 b"see draxum --help\n")

    def test_no_terminal_view_here(self):
        status, out, err = self.answer(["wine", wineharness.EXE], ["--terminal"])
        self.assertEqual((status, out), (2, b""))
        self.assertEqual(err, b"draxum: --terminal: this build draws only in a window; "
                         b"see draxum --help\r\n")

    def test_opened_full_screen(self):
        with start([wineharness.EXE, "--fullscreen"], stdin=PIPE, stdout=PIPE) as prog:
            os.write(prog.keys, b"x")
            wid = prog.findwindow(wine.xserver, timeout=20)
            harness.waitfor("full screen", lambda: harness.windowsize(
                wine.xserver, wid) == (SCREENW, SCREENH), 10)
            harness.presskey(wine.xserver, wid, "Escape")
            self.assertEqual(prog.wait(10), 0)


class Backlog(unittest.TestCase):
    """Esc behind a backlog of keys at the slowest speed, where the demo
    takes one key a frame (about 15 a second): the keys wait in the queue
    of 15, the rest dropped, and a typed Esc goes ahead of them, so the run
    ends after the frame in which Esc came. Queued ahead of it, the keys
    below would take a minute or more to get through; the guard is a
    hang's."""

    def slowest(self, prog):
        waitprompt(prog)
        prog.type(b"x0")  # the first frame takes the "0"
        wid = prog.findwindow(wine.xserver, timeout=20)
        harness.waitfor("the pace of 0", lambda: within(*change(wid, 0.5)), 20, interval=0)
        return wid

    def test_keys_in_the_window(self):
        with start() as prog:
            wid = self.slowest(prog)
            keys(wid, "--delay", "0", "--repeat", "1000", "x")
            harness.presskey(wine.xserver, wid, "Escape")
            self.assertEqual(prog.wait(10), 0)
            self.assertEqual(prog.modes(), prog.modesbefore)

    def test_a_paste_into_the_console(self):
        with start() as prog:
            self.slowest(prog)
            prog.type(b"p" * 1000)
            prog.type(ESC)
            self.assertEqual(prog.wait(CONSOLEESC), 0)
            self.assertEqual(prog.modes(), prog.modesbefore)


class Keep(unittest.TestCase):
    def test_f12_in_the_window_keeps_the_frame_it_names(self):
        # Standard error on the terminal too, where the program says where,
        # on a line of its own after the prompt's.
        saved = re.compile(r"^draxum: picture saved as (.+?draxum-(\d+)\.png)$")

        def said(screen):
            found = [saved.match(line) for line in screen.lines()]
            return next((m for m in found if m), None)
        with start(stderr=TERMINAL) as prog, tempfile.TemporaryDirectory() as work:
            waitprompt(prog)
            prog.type(b"x")
            wid = prog.findwindow(wine.xserver, timeout=20)
            outpacesslowest(wid)
            harness.presskey(wine.xserver, wid, "F12")
            screen = prog.waitscreen("the saved picture's line", said)
            harness.presskey(wine.xserver, wid, "Escape")
            self.assertEqual(prog.wait(CONSOLEESC), 0)
            self.assertEqual(screen.lines()[len(BANNERLINES) - 1], PROMPT)
            windowspath, frames = said(screen).groups()
            # The Pictures known folder of wine's user.
            self.assertRegex(windowspath, r"^[A-Za-z]:\\.*\\Pictures\\draxum-\d+\.png$")
            path = subprocess.run(["winepath", "-u", windowspath], env=wine.env(),
                                  capture_output=True, text=True, timeout=20,
                                  check=True).stdout.strip()
            again = os.path.join(work, "again.png")
            subprocess.run([wineharness.RENDER, frames, again], check=True, timeout=20)
            kept = harness._parseppm(subprocess.run(["/usr/bin/convert", path, "ppm:-"],
                                                    capture_output=True, check=True,
                                                    timeout=20).stdout)
            want = harness._parseppm(subprocess.run(["/usr/bin/convert", again, "ppm:-"],
                                                    capture_output=True, check=True,
                                                    timeout=20).stdout)
            self.assertEqual((kept.width, kept.height), (640, 480))
            self.assertTrue(kept.rgb == want.rgb, f"{path} is not draxum-render {frames}'s picture")
            os.remove(path)


class WaysOut(unittest.TestCase):
    def test_the_console_mode_is_put_back(self):
        # Started by a launcher on the same console, which reads the
        # console's input mode before and after.
        def esc(wid):
            harness.presskey(wine.xserver, wid, "Escape")

        def close(wid):
            harness.closewindow(wine.xserver, wid)

        def ctrlc(wid):
            keys(wid, "ctrl+c")

        cases = [("Esc in the window", esc, 0), ("the window closed", close, 0),
                 ("Ctrl-C in the window", ctrlc, STATUS_CONTROL_C_EXIT)]
        for what, end, status in cases:
            with self.subTest(what), start(
                    [wineharness.LAUNCH, "console", wineharness.windowspath(wineharness.EXE)],
                    stdout=PIPE, stderr=TERMINAL) as launch:
                report = launch.readpipe("the mode before", lambda out: b"started" in out)
                before = report.split(b"\r\n")[0]
                self.assertTrue(before.startswith(b"before "), report)
                waitprompt(launch)
                launch.type(b"x")
                wid = wineharness.findbyname(wine.xserver, "^DRAXUM$")
                time.sleep(0.2)
                end(wid)
                self.assertEqual(launch.wait(10), 0)
                lines = launch.piped.split(b"\r\n")
                self.assertEqual(lines[2:], [b"after " + before[7:], b"status %x" % status, b""])
                self.assertEqual(launch.modes(), launch.modesbefore)


if __name__ == "__main__":
    wineharness.main()
