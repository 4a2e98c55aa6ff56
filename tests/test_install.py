"""Installed like a package: `cmake --install` into a fresh prefix puts both
programs and their manual pages there, the pages render with man at 80
columns, and the installed programs run from there.

    test_install.py CMAKE BUILDDIR
"""

import os
import subprocess
import sys
import tempfile
import unittest

CMAKE = BUILD = None

FILES = ["bin/draxum", "bin/draxum-render",
         "share/man/man6/draxum.6", "share/man/man6/draxum-render.6"]

# What each page must say, whitespace aside.
PAGES = {
    "draxum.6": ["NAME", "SYNOPSIS", "DESCRIPTION", "KEYS", "EXIT STATUS",
                 "1, 4, 8, 13, 19, 26, 34, 43, 53 and 64 ms", "Esc", "Alt+Enter", "Ctrl-C",
                 "BGI Error: Graphics not initialized (use 'initgraph')",
                 "255", "130", "draxum-render(6)"],
    "draxum-render.6": ["draxum-render FRAMES OUT.png [--every K] [--scale N] [--crop X,Y,W,H]",
                        "--every K", "--scale N", "--crop X,Y,W,H", "--version", "APNG",
                        ".png or .apng", "read-only", "symlink", "FIFO", "progress",
                        "EXIT STATUS", "draxum(6)"],
}


def quiet_env():
    """No display to be had, so nothing opens a window."""
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"):
        env.pop(name, None)
    return env


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.prefix = os.path.join(cls.tmp.name, "prefix")
        run = subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.prefix],
                             capture_output=True, text=True, timeout=60)
        if run.returncode != 0:
            raise AssertionError("cmake --install failed: " + run.stdout + run.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, rel):
        return os.path.join(self.prefix, rel)

    def test_files_in_place(self):
        for rel in FILES:
            with self.subTest(rel):
                self.assertTrue(os.path.isfile(self.path(rel)))
        for rel in FILES[:2]:
            self.assertTrue(os.access(self.path(rel), os.X_OK), rel)

    def test_pages_render(self):
        for page, phrases in PAGES.items():
            with self.subTest(page):
                env = dict(os.environ, MANWIDTH="80")
                env.pop("MANPAGER", None)
                env.pop("PAGER", None)
                run = subprocess.run(["man", "--warnings", "-l",
                                      self.path("share/man/man6/" + page)],
                                     capture_output=True, text=True, env=env, timeout=30)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stderr, "", "groff warnings")
                lines = run.stdout.splitlines()
                self.assertGreater(len(lines), 20)
                self.assertLessEqual(max(len(line) for line in lines), 80)
                text = " ".join(run.stdout.split())
                for phrase in phrases:
                    self.assertIn(phrase, text)

    def test_renderer_runs(self):
        out = os.path.join(self.tmp.name, "still.png")
        run = subprocess.run([self.path("bin/draxum-render"), "100", out],
                             capture_output=True, timeout=30)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(out, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_demo_runs(self):
        # Input ends at once, which reads as Esc: the banner and a clean end.
        run = subprocess.run([self.path("bin/draxum")], stdin=subprocess.DEVNULL,
                             capture_output=True, env=quiet_env(), timeout=30)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(b"PRESS A KEY TO BEGIN", run.stdout)


if __name__ == "__main__":
    CMAKE, BUILD = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
