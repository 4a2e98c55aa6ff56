"""The start where the program cannot draw as asked, as a person meets it:
the old failure text on standard output byte for byte, status 255, and the
cause in one line on standard error. The window module is looked for
beside the program and in the install's library folder; only a regular
file is taken for it (a FIFO in its place must not hang the start); with a
display and no module the terminal takes over and the program says why on
its way out; and the program's folder is found with no /proc."""

import fcntl
import os
import re
import shutil
import struct
import subprocess
import tempfile
import termios
import unittest

import harness
from harness import BANNER, ENTERALTSCREEN, NOGRAPHICS, Program, Xvfb, onpty

MODULE = "draxum-window.so"
NODISPLAY = "no display (DISPLAY and WAYLAND_DISPLAY unset)"


class Started(Program):
    """The program (binary, or the one under test) on a pty of 80x24 as a
    person starts it from a shell, standard error into a file of its own
    (errtopty: onto the pty too), standard output onto the pty or a file."""

    def __init__(self, env, args=(), binary=None, stdout=None, errtopty=False):
        self.err = tempfile.TemporaryFile()
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        self.modesbefore = termios.tcgetattr(self.master)
        self.ttyname = os.ttyname(slave)
        try:
            self.proc = subprocess.Popen(
                [binary or harness.BINARY, *args], stdin=slave,
                stdout=stdout if stdout is not None else slave,
                stderr=slave if errtopty else self.err, env=env, start_new_session=True,
                preexec_fn=harness.takecontrollingterminal)
        finally:
            os.close(slave)
        self.output = b""
        self.ended = False

    def stderr(self):
        self.err.seek(0)
        return self.err.read().decode()

    def __exit__(self, *exc):
        super().__exit__(*exc)
        self.err.close()


def nodisplayenv(**changes):
    env = harness.programenv()
    env.pop("XDG_RUNTIME_DIR", None)
    env.update(changes)
    return env


# A cell of a colour but black in the 16 ANSI colours, on the alternate screen.
LIT16 = re.compile(rb"\x1b\[[0-9;]*?\b(3[1-7]|4[1-7]|9[0-7]|10[0-7])m")


def lit16(output):
    at = output.find(ENTERALTSCREEN)
    return at >= 0 and LIT16.search(output, at)


def installlibdir():
    """The build's CMAKE_INSTALL_LIBDIR, from its cache beside the program."""
    cache = os.path.join(os.path.dirname(harness.BINARY), "CMakeCache.txt")
    with open(cache) as f:
        for line in f:
            if line.startswith("CMAKE_INSTALL_LIBDIR:"):
                return line.split("=", 1)[1].strip()
    raise AssertionError("no CMAKE_INSTALL_LIBDIR in " + cache)


class Start(unittest.TestCase):
    def setUp(self):
        self.tmp = os.path.realpath(tempfile.mkdtemp(prefix="draxum-start-"))
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)

    def copied(self, module=None, where="bin"):
        """The program copied alone into tmp/bin; module "file" puts a copy
        of the module in where (relative to tmp), "fifo" a FIFO of its name."""
        bindir = os.path.join(self.tmp, "bin")
        os.makedirs(bindir, exist_ok=True)
        program = os.path.join(bindir, "draxum")
        shutil.copy(harness.BINARY, program)
        if module:
            folder = os.path.join(self.tmp, where)
            os.makedirs(folder, exist_ok=True)
            path = os.path.join(folder, MODULE)
            if module == "fifo":
                os.mkfifo(path)
            else:
                shutil.copy(os.path.join(os.path.dirname(harness.BINARY), MODULE), path)
        return program

    def failed(self, prog, line):
        """The old failure after the start key, the terminal as it was, and
        line (a pattern) all of standard error."""
        prog.start()
        self.assertEqual(prog.wait(), 255, prog.stderr())
        self.assertEqual(prog.output, onpty(BANNER + NOGRAPHICS))
        self.assertRegex(prog.stderr(), "^" + line + "\n$")
        self.assertEqual(prog.modes(), prog.modesbefore)

    def test_terminals_that_cannot_draw(self):
        for term, shown in [("dumb", "TERM=dumb"), ("vt100", "TERM=vt100"),
                            (None, "TERM unset"), ("x\x1b[2J", "TERM=x\\\\x1b\\[2J")]:
            with self.subTest(term=term):
                env = nodisplayenv(TERM=term or "")
                if term is None:
                    del env["TERM"]
                env.pop("COLORTERM")
                with Started(env) as prog:
                    self.failed(prog, re.escape(f"draxum: {NODISPLAY} and the terminal (")
                                + shown + re.escape(") cannot draw the picture; run it in a "
                                                    "colour terminal or on a desktop"))

    def test_standard_output_not_a_terminal(self):
        line = (f"draxum: {NODISPLAY} and standard output is not a terminal; run it in a "
                "terminal or on a desktop\n")
        with self.subTest("typed on a terminal"), tempfile.TemporaryFile() as out, \
                Started(nodisplayenv(), stdout=out) as prog:
            prog.waitraw()
            prog.type(b"x")
            self.assertEqual(prog.wait(), 255, prog.stderr())
            out.seek(0)
            self.assertEqual(out.read(), BANNER + NOGRAPHICS)
            self.assertEqual(prog.stderr(), line)
            self.assertEqual(prog.output, b"")
        with self.subTest("no terminal at all"), tempfile.TemporaryFile() as out:
            run = subprocess.run([harness.BINARY], input=b"x", stdout=out, stderr=subprocess.PIPE,
                                 env=nodisplayenv(), start_new_session=True,
                                 preexec_fn=harness.diewithparent, timeout=harness.HANG)
            out.seek(0)
            self.assertEqual(out.read(), BANNER + NOGRAPHICS)
            self.assertEqual(run.stderr.decode(), line)
            self.assertEqual(run.returncode, 255)

    def test_copied_alone(self):
        program = self.copied()
        bindir = os.path.join(self.tmp, "bin")
        nomodule = (re.escape(f"draxum: no window: no {MODULE} in {bindir} or {self.tmp}/")
                    + r"\S+" + re.escape("/draxum; copy it beside the program, or install "
                                         "draxum whole"))
        with Xvfb(800, 600) as xserver:
            with self.subTest("--window"), Started(xserver.env(), ["--window"], program) as prog:
                self.failed(prog, nomodule)
            # The terminal takes over, and the way out says why it did.
            with self.subTest("a display"), Started(xserver.env(), (), program) as prog:
                prog.start()
                prog.readuntil("lines in the terminal", lambda o: harness.litcells(o) > 0,
                               harness.HANG)
                self.assertEqual(prog.stderr(), "")
                prog.type(b"\x1b")
                self.assertEqual(prog.wait(), 0)
                self.assertRegex(prog.stderr(), "^" + nomodule + "\n$")
                self.assertTrue(harness.leftonmainscreen(prog.output))
                self.assertEqual(prog.modes(), prog.modesbefore)
            # From a desktop's menu: no terminal, input at its end at once
            # (Esc), so no drawing fails; the line is the log's one word.
            with self.subTest("no terminal at all"):
                run = subprocess.run([program], stdin=subprocess.DEVNULL, capture_output=True,
                                     env=xserver.env(), start_new_session=True,
                                     preexec_fn=harness.diewithparent, timeout=harness.HANG)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stdout, BANNER)
                self.assertRegex(run.stderr.decode(), "^" + nomodule + "\n$")
            with self.subTest("no terminal, a key piped"):
                run = subprocess.run([program], input=b"x", capture_output=True,
                                     env=xserver.env(), start_new_session=True,
                                     preexec_fn=harness.diewithparent, timeout=harness.HANG)
                self.assertEqual(run.returncode, 255, run.stderr)
                self.assertEqual(run.stdout, BANNER + NOGRAPHICS)
                self.assertRegex(run.stderr.decode(), "^" + nomodule + "\n$")
            # On the same terminal: below the prompt, once the picture is gone.
            with self.subTest("a display, one terminal"), \
                    Started(xserver.env(), (), program, errtopty=True) as prog:
                prog.start()
                prog.readuntil("lines in the terminal", lambda o: harness.litcells(o) > 0,
                               harness.HANG)
                prog.type(b"\x1b")
                self.assertEqual(prog.wait(), 0)
                said = prog.output.rfind(b"draxum: no window")
                self.assertGreater(said, prog.output.rfind(b"\x1b[?1049l"), prog.output)
                self.assertRegex(prog.output[said - 2:].decode(),
                                 "^\r\n" + nomodule + "\r\n$")

    def test_a_fifo_in_the_modules_place(self):
        program = self.copied(module="fifo")
        fifo = re.escape(f"draxum: no window: {self.tmp}/bin/{MODULE} is a FIFO, not a regular "
                         f"file; put {MODULE} from the build or the install in its place")
        with Xvfb(800, 600) as xserver:
            with self.subTest("--window"), Started(xserver.env(), ["--window"], program) as prog:
                self.failed(prog, fifo)
            with self.subTest("a display"), Started(xserver.env(), (), program) as prog:
                prog.start()
                prog.readuntil("lines in the terminal", lambda o: harness.litcells(o) > 0,
                               harness.HANG)
                prog.type(b"\x1b")
                self.assertEqual(prog.wait(), 0)
                self.assertRegex(prog.stderr(), "^" + fifo + "\n$")

    def test_a_display_that_cannot_be_opened(self):
        env = nodisplayenv(DISPLAY=":65000", TERM="dumb")
        with Started(env) as prog:
            self.failed(prog, re.escape(
                "draxum: no window on the display (DISPLAY=:65000): nothing answers there; "
                "check that it runs and that DISPLAY names it, or run with --terminal"))

    def test_odd_files_as_terminfo_entries(self):
        # What TERMINFO names comes first; anything there but a regular file
        # is passed over for the system's entry (8 colours for xterm).
        for kind in ("fifo", "dir"):
            with self.subTest(kind=kind):
                entry = os.path.join(self.tmp, "terminfo-" + kind, "x", "xterm")
                os.makedirs(os.path.dirname(entry))
                os.mkfifo(entry) if kind == "fifo" else os.mkdir(entry)
                env = nodisplayenv(TERMINFO=os.path.dirname(os.path.dirname(entry)))
                env.pop("COLORTERM")
                with Started(env) as prog:
                    prog.start()
                    prog.readuntil("lines in the terminal's 16 colours", lit16, harness.HANG)
                    self.assertNotRegex(prog.output, rb"[34]8;[25];")
                    prog.type(b"\x1b")
                    self.assertEqual(prog.wait(), 0)
                    self.assertEqual(prog.stderr(), "")

    def window(self, xserver, prog):
        prog.start()
        harness.waitdrawn(xserver, prog.findwindow(xserver))
        prog.type(b"\x1b")
        self.assertEqual(prog.wait(), 0, prog.stderr())
        self.assertEqual(prog.stderr(), "")
        self.assertEqual(prog.modes(), prog.modesbefore)

    def test_where_the_module_is_found(self):
        libdir = installlibdir()
        if os.path.isabs(libdir):
            self.skipTest("an absolute CMAKE_INSTALL_LIBDIR: the install's test covers it")
        with Xvfb(800, 600) as xserver:
            with self.subTest("the install's library folder"):
                program = self.copied(module="file", where=os.path.join(libdir, "draxum"))
                with Started(xserver.env(), ["--window"], program) as prog:
                    self.window(xserver, prog)
            shutil.rmtree(os.path.join(self.tmp, libdir.split("/")[0]))
            with self.subTest("beside, with a FIFO in the install's folder"):
                program = self.copied(module="file")
                os.makedirs(os.path.join(self.tmp, libdir, "draxum"))
                os.mkfifo(os.path.join(self.tmp, libdir, "draxum", MODULE))
                with Started(xserver.env(), ["--window"], program) as prog:
                    self.window(xserver, prog)

    def test_no_proc(self):
        # /proc hidden under an empty tmpfs in a mount namespace of its own.
        if "ASAN_OPTIONS" in os.environ:
            self.skipTest("the sanitizers need /proc")
        probe = subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c",
                                "mount -t tmpfs none /proc && test ! -e /proc/self"],
                               capture_output=True, timeout=harness.HANG)
        if probe.returncode:
            self.skipTest("no mount namespace here: " + probe.stderr.decode())
        program = self.copied(module="file")
        with Xvfb(800, 600) as xserver:
            # unshare and sh each hand their process on: the program's pid is
            # the one started.
            with Started(xserver.env(), ["-m", "--propagation", "private", "sh", "-c",
                                         'mount -t tmpfs none /proc && exec "$0" --window',
                                         program], binary="/usr/bin/unshare") as prog:
                self.window(xserver, prog)


if __name__ == "__main__":
    harness.main()
