"""Standard input and output that are not the terminal a person types in: input
at its end before the start key, output closed, output into a pipe whose
reader has gone or that nobody reads, and input that is random bytes, piped
or typed. None of them crashes the program or hangs it; the demo runs, Esc
still ends it, and the terminal is left as it was.

Standard output is only the banner's way out: when it fails (closed, a
broken pipe, a full one) the demo goes on without it, and never waits for it."""

import fcntl
import os
import random
import threading
import time
import unittest

import harness
from harness import BANNER, CLOSED, ENTERALTSCREEN, Program, RedirectedProgram, View, onpty



def endedpipe():
    """A pipe at its end: the write side closed before anyone reads."""
    readfd, writefd = os.pipe()
    os.close(writefd)
    return readfd


def readerless():
    """A pipe whose reader has gone: a write there breaks."""
    readfd, writefd = os.pipe()
    os.close(readfd)
    return writefd


def fullpipe():
    """A pipe filled to the brim, its reader holding on and never reading."""
    readfd, writefd = os.pipe()
    fcntl.fcntl(writefd, fcntl.F_SETFL, os.O_NONBLOCK)
    try:
        while True:
            os.write(writefd, b"x" * 4096)
    except BlockingIOError:
        pass
    fcntl.fcntl(writefd, fcntl.F_SETFL, 0)
    return readfd, writefd


# Keys with a meaning are left out of the noise: Esc would end the run, the
# digits set pauses of up to 64 ms a key (the bytes would take minutes), and
# in the terminal Ctrl-C, Ctrl-\ and Ctrl-Z raise signals.
def noise(count, seed, leaveout):
    rng = random.Random(seed)
    keep = bytes(b for b in range(256) if b not in leaveout)
    return bytes(rng.choice(keep) for _ in range(count))


PIPENOISE = set(b"\x1b0123456789")
TERMINALNOISE = PIPENOISE | {3, 0x1c, 0x1a}

# What the terminal sends besides typed keys, whole: key sequences, replies,
# a pasted stretch, a title report.
SEQUENCES = [b"\x1b[A", b"\x1bOP", b"\x1b[15;5~", b"\x1b[?1;2c", b"\x1b[12;40R", b"\x1b[I",
             b"\x1b[O", b"\x1b[200~pasted\x1b[201~", b"\x1b]l title\x1b\\", b"\x1b[[B",
             b"\x1bP1$r0m\x1b\\", b"\x1b[<0;3;4M"]


class Streams(unittest.TestCase):
    def assertleftclean(self, prog):
        self.assertEqual(prog.modes(), prog.modesbefore, "the terminal's modes were not put back")
        self.assertTrue(harness.leftonmainscreen(prog.output),
                        "not back on the main screen with the cursor shown: "
                        f"{prog.output[-300:]!r}")

    def test_input_at_its_end_before_the_start_key(self):
        # As `true | draxum`: the end of input reads as Esc, so the display
        # opens and closes again without a frame.
        for viewname in ("window", "terminal"):
            with self.subTest(view=viewname):
                readfd = endedpipe()
                with View(viewname) as view, RedirectedProgram(view.env, stdin=readfd) as prog:
                    os.close(readfd)
                    self.assertEqual(prog.wait(), 0)
                    self.assertleftclean(prog)
                    self.assertTrue(prog.output.startswith(onpty(BANNER)), prog.output[:300])
                    self.assertTrue(prog.output.endswith(b"\r\n"), prog.output[-100:])

    def test_piped_start_then_keys_from_the_terminal(self):
        # As `echo x | draxum` typed at a terminal: the pipe gives the start
        # key and ends; from then on the terminal is raw and its keys count,
        # so Esc typed there ends the run, and what is typed never echoes.
        for viewname in ("window", "terminal"):
            with self.subTest(view=viewname):
                readfd, writefd = os.pipe()
                os.write(writefd, b"x\n")
                os.close(writefd)
                with View(viewname) as view, RedirectedProgram(view.env, stdin=readfd) as prog:
                    os.close(readfd)
                    view.waitpicture(prog)
                    prog.waitraw()
                    seen = len(prog.output)
                    prog.type(b"typed")
                    harness.waitfor("the keys read", lambda: prog.unread() == 0, harness.HANG)
                    view.waitchange(prog)
                    self.assertTrue(prog.alive(), f"ended with {prog.proc.returncode}")
                    prog.type(b"\x1b")
                    self.assertEqual(prog.wait(), 0)
                    self.assertNotIn(b"typed", prog.output[seen:], "the keys echoed")
                    self.assertleftclean(prog)

    def test_output_that_fails(self):
        # The keys come from the terminal, the banner goes nowhere useful;
        # the demo runs in its window all the same and Esc ends it.
        def closed():
            return CLOSED, None

        def broken():
            return readerless(), None

        def full():
            readfd, writefd = fullpipe()
            return writefd, readfd

        for name, make in (("closed", closed), ("a broken pipe", broken), ("a full pipe", full)):
            with self.subTest(stdout=name):
                stdout, keep = make()
                try:
                    with View("window") as view, \
                            RedirectedProgram(view.env, stdout=stdout) as prog:
                        if stdout is not CLOSED:
                            os.close(stdout)
                        prog.waitraw()
                        prog.type(b"x")
                        view.waitpicture(prog)
                        self.assertTrue(prog.alive(), f"ended with {prog.proc.returncode}")
                        prog.type(b"\x1b")
                        self.assertEqual(prog.wait(), 0)
                        self.assertleftclean(prog)
                finally:
                    if keep is not None:
                        os.close(keep)

    def test_random_bytes_piped_in(self):
        # The first byte starts it; then 64 KiB of noise, read as keys one a
        # frame, and after it an Esc that must still end the run.
        data = b"x" + noise(64 * 1024, 1, PIPENOISE)
        readfd, writefd = os.pipe()
        with View("window") as view, RedirectedProgram(view.env, stdin=readfd) as prog:
            os.close(readfd)
            feeder = threading.Thread(target=lambda: os.write(writefd, data), daemon=True)
            feeder.start()
            wid = prog.findwindow(view.xserver)
            feeder.join(2 * harness.HANG)
            self.assertFalse(feeder.is_alive(), "the noise was never all taken")
            self.assertTrue(prog.alive(), f"ended with {prog.proc.returncode}")
            harness.waitchange(view.xserver, wid)
            os.write(writefd, b"\x1b")
            self.assertEqual(prog.wait(), 0)
            os.close(writefd)
            self.assertleftclean(prog)

    def test_random_bytes_typed(self):
        # Noise typed into the terminal, with whole sequences and replies
        # among it, in writes of up to 256 bytes; then Esc.
        rng = random.Random(2)
        for viewname in ("window", "terminal"):
            with self.subTest(view=viewname):
                with View(viewname) as view, Program(view.env) as prog:
                    prog.start()
                    view.waitpicture(prog)
                    for i in range(64):
                        chunk = noise(rng.randrange(1, 256), i, TERMINALNOISE)
                        cut = rng.randrange(len(chunk) + 1)
                        prog.type(chunk[:cut] + rng.choice(SEQUENCES) + chunk[cut:])
                        time.sleep(0.005)
                    harness.waitfor("the noise read", lambda: prog.unread() == 0, harness.HANG)
                    view.waitchange(prog)
                    self.assertTrue(prog.alive(), f"ended with {prog.proc.returncode}")
                    prog.type(b"\x1b")
                    self.assertEqual(prog.wait(), 0)
                    self.assertleftclean(prog)
                    if viewname == "terminal":
                        self.assertIn(ENTERALTSCREEN, prog.output)


if __name__ == "__main__":
    harness.main()
