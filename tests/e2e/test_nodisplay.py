"""No display to be had: the banner, the start key from a pipe, then the
graphics failure text and status 255, or a normal end when the start key
was Esc. Standard output goes to a file, as in `draxum <keys >log`. A display
is none too when SDL's video driver shows nobody anything (dummy, offscreen,
evdev, the console's own display away from the console), though an X server
is there; and when the X server accepts the connection and never answers,
once the program's few seconds for it are up. With a terminal, the terminal
view takes over instead."""

import os
import socket
import subprocess
import tempfile
import unittest

import harness
from harness import BANNER, NOGRAPHICS, Program, Xvfb

# The program waits this long for a display to answer; the test's guard is a
# few seconds beyond.
PROBESECONDS = 3

DRIVERS = ["dummy", "offscreen", "evdev", "KMSDRM", "nosuchdriver"]

# Standard input, DISPLAY (None: unset), the file's content, the exit status.
CASES = [
    (b"x", None, BANNER + NOGRAPHICS, 255),
    (b"\x1b", None, BANNER, 0),
    # End of input reads as Esc.
    (b"", None, BANNER, 0),
    # A display that names no server is no display either.
    (b"x", ":65000", BANNER + NOGRAPHICS, 255),
]


class NoDisplay(unittest.TestCase):
    def test_no_display(self):
        for keys, display, expected, status in CASES:
            with self.subTest(keys=keys, display=display):
                env = harness.programenv(display)
                env.pop("XDG_RUNTIME_DIR", None)
                with tempfile.TemporaryFile() as out:
                    run = subprocess.run([harness.BINARY], input=keys, stdout=out,
                                         stderr=subprocess.PIPE, env=env,
                                         start_new_session=True,
                                         preexec_fn=harness.diewithparent, timeout=harness.HANG)
                    out.seek(0)
                    self.assertEqual(out.read(), expected, run.stderr)
                self.assertEqual(run.returncode, status, run.stderr)

    def failed(self, env, timeout=harness.HANG):
        env.pop("XDG_RUNTIME_DIR", None)
        with tempfile.TemporaryFile() as out:
            run = subprocess.run([harness.BINARY], input=b"x", stdout=out,
                                 stderr=subprocess.PIPE, env=env, start_new_session=True,
                                 preexec_fn=harness.diewithparent, timeout=timeout)
            out.seek(0)
            self.assertEqual(out.read(), BANNER + NOGRAPHICS, run.stderr)
        self.assertEqual(run.returncode, 255, run.stderr)

    def test_drivers_that_show_nobody(self):
        with Xvfb(800, 600) as xserver:
            for driver in DRIVERS:
                with self.subTest(driver=driver):
                    env = xserver.env()
                    env["SDL_VIDEODRIVER"] = driver
                    self.failed(env)
            with self.subTest("the terminal takes over"):
                env = xserver.env()
                env["SDL_VIDEODRIVER"] = "dummy"
                with Program(env) as prog:
                    prog.start()
                    prog.readuntil("the terminal view", lambda out: harness.litcells(out) > 0,
                                   harness.HANG)
                    prog.type(b"\x1b")
                    self.assertEqual(prog.wait(), 0)
                    self.assertEqual(prog.modes(), prog.modesbefore)

    def test_a_server_that_never_answers(self):
        # A socket where an X server's would be, that takes connections and
        # never says a word.
        silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        for number in range(9100 + os.getpid() % 500, 9700):
            try:
                silent.bind(f"\0/tmp/.X11-unix/X{number}")
                break
            except OSError:
                continue
        silent.listen(8)
        try:
            self.failed(harness.programenv(f":{number}"), timeout=PROBESECONDS + 5)
        finally:
            silent.close()


if __name__ == "__main__":
    harness.main()
