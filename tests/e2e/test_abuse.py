"""The window pushed about while the lines run: a storm of resizes (down to a
single pixel and up past the screen), moves, unmaps and maps (what minimising
does without a window manager) and the focus going to another window and
back. The program takes it without a crash; afterwards its picture is at the
largest whole scale the window allows, centred on black; and while the window
was hidden the frames went on, so what it shows when mapped again is the
picture as it is now, neither a stale one nor one with parts missing."""

import random
import subprocess
import time
import unittest

import harness
from harness import PALETTE, SCREENH, SCREENW, Program, Shot, Xvfb

BLACK = bytes(PALETTE[0])

# Sizes the window is left at after the storm: scale 1 with a border all
# round, 2 exactly in one direction, 2 with the width to spare.
FINALSIZES = [(1000, 700), (1500, 960), (2000, 1100)]
XSCREEN = (2100, 1200)


def scaleof(w, h):
    return max(1, min(w // SCREENW, h // SCREENH))


def crop(shot, x, y, w, h):
    rows = [shot.row(r)[3 * x:3 * (x + w)] for r in range(y, y + h)]
    return Shot(w, h, b"".join(rows))


def wrongwith(shot, w, h):
    """Why the shot of a w x h window is not the screen at its whole scale,
    centred on black, in palette colours with something drawn; None if it is."""
    if (shot.width, shot.height) != (w, h):
        return f"the shot is {shot.width}x{shot.height}, not {w}x{h}"
    s = scaleof(w, h)
    x, y = (w - SCREENW * s) // 2, (h - SCREENH * s) // 2
    right = x + SCREENW * s  # the first column past the picture
    for r in range(h):
        row = shot.row(r)
        if r < y or r >= y + SCREENH * s:
            if row != BLACK * w:
                return f"row {r} is in the border but not black"
        elif row[:3 * x] != BLACK * x or row[3 * right:] != BLACK * (w - right):
            return f"row {r} is not black left and right of the picture"
    try:
        picture = crop(shot, x, y, SCREENW * s, SCREENH * s).unscaled(s)
    except AssertionError as e:
        return f"not at scale {s} from ({x},{y}): {e}"
    colours = picture.colours()
    if set(colours) - set(PALETTE):
        return f"colours off the palette: {set(colours) - set(PALETTE)}"
    if set(colours) == {PALETTE[0]}:
        return "the picture is all black"
    return None


def wholepicture(xserver, wid, w, h, timeout=5):
    """A shot once the window shows the whole picture at w x h; fails with the
    last reason after timeout seconds."""
    last = [None]

    def probe():
        shot = harness.screenshot(xserver, wid)
        last[0] = wrongwith(shot, w, h)
        return shot if last[0] is None else None

    try:
        return harness.waitfor(f"the picture at {w}x{h}", probe, timeout, interval=0.05)
    except AssertionError as e:
        raise AssertionError(f"{e}: {last[0]}") from None


def storm(xserver, wid, other, rng, seconds):
    """Random window operations, several to an xdotool run, for that long."""
    deadline = time.monotonic() + seconds
    mapped = True  # the X server refuses the focus to an unmapped window
    while time.monotonic() < deadline:
        ops = []
        for _ in range(8):
            kind = rng.randrange(6)
            if kind == 4 and not mapped:
                kind = 3
            if kind == 0:
                ops += ["windowsize", wid, rng.choice([1, 7, 639, 640, 641, 1280,
                                                       rng.randrange(1, 2600)]),
                        rng.choice([1, 5, 479, 480, 481, 960, rng.randrange(1, 1500)])]
            elif kind == 1:
                ops += ["windowmove", wid, rng.randrange(-300, 2000), rng.randrange(-300, 1100)]
            elif kind == 2:
                ops += ["windowunmap", wid]
                mapped = False
            elif kind == 3:
                ops += ["windowmap", wid]
                mapped = True
            elif kind == 4:
                ops += ["windowfocus", rng.choice([wid, other])]
            else:
                ops += ["windowraise", rng.choice([wid, other])]
        xserver.run("xdotool", *map(str, ops))
        time.sleep(rng.uniform(0, 0.03))


class WindowAbuse(unittest.TestCase):
    def test_storm_then_picture_and_frames_go_on(self):
        rng = random.Random(6)
        with Xvfb(*XSCREEN) as xserver, Program(xserver.env()) as prog:
            other = subprocess.Popen(["xlogo", "-geometry", "300x200+50+50"], env=xserver.env(),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     preexec_fn=harness.diewithparent)
            try:
                logo = harness.waitfor("the other window", lambda: subprocess.run(
                    ["xdotool", "search", "--onlyvisible", "--class", "xlogo"], env=xserver.env(),
                    capture_output=True, timeout=5).stdout.split(), 10)[0]
                prog.start()
                wid = prog.findwindow(xserver)
                time.sleep(0.2)
                storm(xserver, wid, int(logo), rng, 3)
                self.assertTrue(prog.alive(), f"ended ({prog.proc.returncode}) in the storm: "
                                f"{prog.output[-300:]!r}")

                # Out of the way of the shots: a window on top shows in them.
                other.kill()
                other.wait()
                xserver.run("xdotool", "windowmap", "--sync", str(wid))
                for w, h in FINALSIZES:
                    with self.subTest(size=f"{w}x{h}"):
                        xserver.run("xdotool", "windowmove", str(wid), "0", "0",
                                    "windowsize", str(wid), str(w), str(h))
                        harness.waitfor(f"the window at {w}x{h}",
                                        lambda: harness.windowsize(xserver, wid) == (w, h), 5)
                        first = wholepicture(xserver, wid, w, h)
                        time.sleep(0.1)
                        self.assertGreater(wholepicture(xserver, wid, w, h).changedfrom(first), 0,
                                           "the frames stopped")

                self.hiddenframes(prog, xserver, wid, *FINALSIZES[0])
                self.assertTrue(prog.alive())
                prog.type(b"\x1b")
                self.assertEqual(prog.wait(2), 0)
                self.assertEqual(prog.modes(), prog.modesbefore)
            finally:
                other.kill()
                other.wait()

    def hiddenframes(self, prog, xserver, wid, w, h):
        # At 64 ms a frame two seconds of frames change some thousands of
        # pixels. Two seconds hidden must change about as much as two in
        # view: far less would mean the frames stopped while hidden, far more
        # that what came back is not the picture (a blank or a stale one).
        xserver.run("xdotool", "windowsize", str(wid), str(w), str(h))
        prog.type(b"0")
        time.sleep(0.3)
        for attempt in range(3):
            before = wholepicture(xserver, wid, w, h)
            time.sleep(2)
            inview = wholepicture(xserver, wid, w, h)
            xserver.run("xdotool", "windowunmap", "--sync", str(wid))
            time.sleep(2)
            xserver.run("xdotool", "windowmap", "--sync", str(wid))
            back = wholepicture(xserver, wid, w, h)
            visible = inview.changedfrom(before)
            hidden = back.changedfrom(inview)
            if visible > 0:
                break  # else both lines were black on black all along: again
        self.assertGreater(visible, 0, "two seconds in view changed nothing")
        self.assertGreaterEqual(hidden, visible / 4,
                                f"the frames stopped while hidden ({hidden} pixels changed "
                                f"against {visible} in view)")
        self.assertLessEqual(hidden, 4 * visible + 2000,
                             f"the picture came back wrong ({hidden} pixels changed against "
                             f"{visible} in view)")


if __name__ == "__main__":
    harness.main()
