"""Started as a desktop menu starts it, with no terminal at all (a session of
its own, standard input and output not terminals): the window opens at once
in the old 80x25 text mode and shows the banner as printed, each cell the
font's own glyph in light grey on black, and the prompt with a blinking
cursor after it. The start key comes from the window (or from piped input);
then the same window shows the picture in palette colours, and Esc there
ends the run with status 0."""

import os
import subprocess
import sys
import tempfile
import unittest

import harness
from harness import BANNER, PALETTE, SCREENH, SCREENW, Xvfb

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import makefont  # noqa: E402  (the font's own glyphs, read from Debian's font file)

BLACK, GREY = PALETTE[0], PALETTE[7]
COLS, ROWS, CELLW, CELLH = 80, 25, 8, 16
TEXTTOP = (SCREENH - ROWS * CELLH) // 2
CURSORLINES = (13, 14)

# What the banner leaves on the text screen: its lines from the top row, the
# cursor after the prompt.
BANNERROWS = BANNER.decode().split("\n")
CURSOR = (len(BANNERROWS) - 1, len(BANNERROWS[-1]))

GLYPHS = dict(zip(range(makefont.FIRST, makefont.LAST + 1), makefont.asciiglyphs(makefont.FONT)))


def cellbits(shot, row, col):
    """The cell's 16 rows of 8 pixels as bytes (the leftmost the top bit);
    None when a pixel is neither black nor light grey."""
    rows = []
    for y in range(CELLH):
        line = shot.row(TEXTTOP + row * CELLH + y)[3 * col * CELLW:3 * (col + 1) * CELLW]
        bits = 0
        for x in range(CELLW):
            px = tuple(line[3 * x:3 * x + 3])
            if px not in (BLACK, GREY):
                return None
            bits |= (px == GREY) << (7 - x)
        rows.append(bits)
    return bytes(rows)


def textscreen(shot):
    """Why the shot (640x480) is not the banner on the text screen; None if
    it is. Also which way the cursor was, in cursorstates."""
    for y in list(range(TEXTTOP)) + list(range(TEXTTOP + ROWS * CELLH, SCREENH)):
        if shot.row(y) != bytes(BLACK) * SCREENW:
            return f"row {y} is outside the text area but not black"
    for r in range(ROWS):
        text = BANNERROWS[r] if r < len(BANNERROWS) else ""
        for c in range(COLS):
            got = cellbits(shot, r, c)
            want = GLYPHS[ord(text[c]) if c < len(text) else 32]
            if got is None:
                return f"cell ({r},{c}) has colours other than light grey and black"
            if (r, c) == CURSOR:
                withcursor = bytes(b | 0xFF if y in CURSORLINES else b for y, b in enumerate(want))
                if got not in (want, withcursor):
                    return f"the cursor's cell ({r},{c}) is {got.hex()}"
                textscreen.cursor = got == withcursor
            elif got != want:
                return (f"cell ({r},{c}) should be {text[c] if c < len(text) else ' '!r} "
                        f"{want.hex()}, is {got.hex()}")
    return None


def picture(shot):
    """The picture: palette colours, some lines drawn in three of them."""
    colours = set(shot.colours())
    return colours <= set(PALETTE) and len(colours - {BLACK}) >= 3


def keyinwindow(xserver, wid, proc):
    harness.presskey(xserver, wid, "x")


def keypiped(xserver, wid, proc):
    proc.stdin.write(b"x")
    proc.stdin.close()


def closeatprompt(xserver, wid, proc):
    harness.closewindow(xserver, wid)


# The Xvfb screen and the scale the window takes; where the start key comes
# from: the window, or bytes piped into standard input; or the window closed
# at the prompt instead, which ends the run as Esc does.
CASES = [
    ((800, 600), 1, subprocess.DEVNULL, keyinwindow),
    ((1920, 1080), 2, subprocess.PIPE, keypiped),
    ((800, 600), 1, subprocess.DEVNULL, closeatprompt),
]


class Console(unittest.TestCase):
    def test_banner_in_the_window_then_the_picture(self):
        for (width, height), scale, stdin, startkey in CASES:
            with self.subTest(screen=f"{width}x{height}", start=startkey.__name__):
                self.runonce(width, height, scale, stdin, startkey)

    def runonce(self, width, height, scale, stdin, startkey):
        with Xvfb(width, height) as xserver, tempfile.TemporaryFile() as out, \
                tempfile.TemporaryFile() as err:
            proc = subprocess.Popen([harness.BINARY], stdin=stdin, stdout=out, stderr=err,
                                    env=xserver.env(), start_new_session=True,
                                    preexec_fn=harness.diewithparent)
            try:
                wid = harness.findwindow(xserver, proc)
                self.assertEqual(harness.windowsize(xserver, wid), (640 * scale, 480 * scale))

                # The banner, every cell of it; and the cursor seen both on
                # and off.
                seen, last = set(), [None]

                def blinked():
                    shot = harness.screenshot(xserver, wid).unscaled(scale)
                    last[0] = textscreen(shot)
                    if last[0] is None:
                        seen.add(textscreen.cursor)
                    return seen == {True, False}
                try:
                    harness.waitfor("the banner with a blinking cursor", blinked, harness.HANG)
                except AssertionError as e:
                    raise AssertionError(f"{e}: {last[0] or 'the cursor never blinked'}") \
                        from None

                startkey(xserver, wid, proc)
                if startkey is not closeatprompt:
                    harness.waitshot("the picture", xserver, wid,
                                     lambda shot: picture(shot.unscaled(scale)))
                    self.assertEqual(harness.windows(xserver, proc), [wid],
                                     "not the same window")
                    self.assertEqual(harness.windowsize(xserver, wid),
                                     (640 * scale, 480 * scale))
                    harness.presskey(xserver, wid, "Escape")
                self.assertEqual(proc.wait(timeout=harness.HANG), 0)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
            # Standard output still got the banner, as it did before.
            out.seek(0)
            err.seek(0)
            self.assertEqual(out.read(), BANNER)
            self.assertEqual(err.read(), b"")


if __name__ == "__main__":
    harness.main()
