"""A short real session under valgrind's memcheck, in each view: the start key,
frames until the picture has changed, then Esc. No invalid read or write, no jump on an
uninitialised value, no leak of our own (tests/sanitizer/valgrind.supp lists
the libraries' with reasons), and the run ends as it should."""

import glob
import os
import shutil
import stat
import tempfile
import unittest

import harness
from harness import BANNER, Program, RedirectedProgram, View, onpty

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPRESSIONS = os.path.join(HERE, "..", "sanitizer", "valgrind.supp")
ERRORSTATUS = 99
# Under valgrind everything takes many times as long: the hang guard too.
SLOW = 3 * harness.HANG


class Valgrind(unittest.TestCase):
    def setUp(self):
        valgrind = shutil.which("valgrind")
        if not valgrind:
            self.skipTest("valgrind is not installed")
        self.dir = tempfile.TemporaryDirectory()
        # The program started through this, under its own pid: exec keeps it.
        wrapper = os.path.join(self.dir.name, "draxum")
        with open(wrapper, "w") as f:
            f.write(f"#!/bin/sh\nexec {valgrind} --error-exitcode={ERRORSTATUS} "
                    "--leak-check=full --errors-for-leak-kinds=definite "
                    f"--show-leak-kinds=definite --suppressions={SUPPRESSIONS} "
                    f"--log-file={self.dir.name}/log.%p {self.binary} \"$@\"\n")
        os.chmod(wrapper, stat.S_IRWXU)
        harness.BINARY = wrapper

    def tearDown(self):
        harness.BINARY = self.binary
        self.dir.cleanup()

    binary = None

    def logs(self):
        text = ""
        for name in sorted(glob.glob(os.path.join(self.dir.name, "log.*"))):
            with open(name) as f:
                text += f.read()
        return text

    def assertclean(self, status):
        logs = self.logs()
        self.assertEqual(status, 0, logs[-3000:])
        self.assertIn("ERROR SUMMARY: 0 errors", logs)

    def test_window(self):
        # As `(echo x; sleep 1; printf '\33') | draxum`, under X.
        readfd, writefd = os.pipe()
        with View("window") as view, RedirectedProgram(view.env, stdin=readfd) as prog:
            os.close(readfd)
            os.write(writefd, b"x")
            view.waitpicture(prog, timeout=SLOW)
            view.waitchange(prog, timeout=SLOW)
            os.write(writefd, b"\x1b")
            self.assertclean(prog.wait(SLOW))
            os.close(writefd)
            self.assertEqual(prog.output, onpty(BANNER) + b"\r\n")

    def test_terminal(self):
        with View("terminal") as view, Program(view.env) as prog:
            prog.start(timeout=SLOW)
            view.waitpicture(prog, timeout=SLOW)
            view.waitchange(prog, timeout=SLOW)
            prog.type(b"\x1b")
            self.assertclean(prog.wait(SLOW))
            self.assertEqual(prog.modes(), prog.modesbefore)
            self.assertTrue(harness.leftonmainscreen(prog.output))


if __name__ == "__main__":
    import sys
    Valgrind.binary = os.path.abspath(sys.argv[1])
    harness.main()
