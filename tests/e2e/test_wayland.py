"""The window on a Wayland desktop with no X server for it: Debian's weston
(its desktop shell, nested on an X server of its own), the program's
DISPLAY unset. The window appears whole on weston's output, its title bar
and the panel included: at 1x on 1600x1000 (at 2x they would not fit), at 2x
on 1920x1080. Every shot of it is exactly the screen after some whole number
of frames, in the palette's colours; "0" slows it to the pause; Alt+Enter
takes it full screen, at 2x centred on black, and back; Esc ends it with
the terminal as it was.

And the compositor failing under it: frozen (SIGSTOP), Esc on the terminal
and every terminating signal still end the program within a second, the
terminal as it was, Esc with a line saying the compositor did not answer
and status 1; killed or shut down, the program ends with a line and status 1."""

import os
import re
import signal
import time
import unittest

import harness
from harness import BANNER, Program, Weston, onpty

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
