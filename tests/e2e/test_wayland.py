"""The window on a Wayland desktop with no X server for it: Debian's weston
(its desktop shell, nested on an X server of its own), the program's
DISPLAY unset. The window appears whole on weston's output, its title bar
and the panel included: at 1x on 1600x1000 (at 2x they would not fit), at 2x
on 1920x1080. Every shot of it is exactly the screen after some whole number
of frames, in the palette's colours; "0" slows it to the pause; Alt+Enter
takes it full screen, at 2x centred on black, and back; Esc ends it with
the terminal as it was."""

import time
import unittest

import harness
from harness import Program, Weston

# Weston's output, and the scale the window opens at there.
OUTPUTS = [(1600, 1000, 1), (1920, 1080, 2)]
MOSTFPS = 10_000_000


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
            window(width, height)
            weston.key("alt+Return")
            window(pw, ph)

            weston.key("Escape")
            self.assertEqual(prog.wait(), 0)
            self.assertEqual(prog.modes(), prog.modesbefore)


if __name__ == "__main__":
    harness.main()
