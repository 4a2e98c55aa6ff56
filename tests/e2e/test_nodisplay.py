"""No display to be had: the banner, the start key from a pipe, then the
graphics failure text and status 255, or a normal end when the start key
was Esc. Standard output goes to a file, as in `draxum <keys >log`."""

import subprocess
import tempfile
import unittest

import harness
from harness import BANNER, NOGRAPHICS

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


if __name__ == "__main__":
    harness.main()
