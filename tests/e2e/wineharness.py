"""The Windows build under wine, for the end-to-end tests: a private wine
prefix, the program started with wine on a pseudo-terminal, and what the
terminal shows.

wine gives a program started on a terminal a console of its own (conhost
--unix) that keeps the console's screen itself and draws it on the terminal
with escape sequences: text comes out a character at a time, spaces as
"erase to the end of the line, then one column on", the cursor hidden and
shown around every character. So what a person sees is the screen those
sequences draw, which Screen below works out; the program's own bytes are
seen as they are only when its standard output is a pipe or a file. The
console also keeps the terminal in raw mode for as long as it runs, and
holds a lone Esc typed there a second or so before passing it on.
"""

import fcntl
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

import harness

# Set from the command line by main(): the Windows program, the tests'
# launcher, the Linux build's draxum-render and program, and the booted wine
# prefix.
EXE = None
LAUNCH = None
RENDER = None
NATIVE = None
BASEPREFIX = None

PIPE = "pipe"
TERMINAL = "terminal"


def wineenv(prefix, display=None):
    """The environment for wine: the prefix, no debug chatter, no offer to
    install .NET or a browser engine, and the display or none."""
    env = harness.programenv(display)
    env.pop("XDG_RUNTIME_DIR", None)
    env["WINEPREFIX"] = prefix
    env["WINEDEBUG"] = "-all"
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml="
    return env


def windowspath(path):
    """A Linux path as wine's Windows programs name it (Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def stopwine(prefix):
    """End every wine process of the prefix (its wineserver and services)."""
    env = wineenv(prefix)
    subprocess.run(["wineserver", "-k"], env=env, capture_output=True, timeout=30)
    subprocess.run(["wineserver", "-w"], env=env, capture_output=True, timeout=30)


class Wine:
    """A private copy of the booted prefix for one test module, with a
    private X server of the given size, or none at all. Everything of wine's
    is ended before the X server goes. A prefix's wine processes share one
    desktop, made with the display of the first of them: a run without a
    display needs a prefix of its own. The copy is made of hard links but for
    the registry's files, copied whole: wineserver writes a registry file
    that has more than one link in place, which would change the base."""

    def __init__(self, width=None, height=None, name="e2e"):
        self.prefix = BASEPREFIX.rstrip("/") + f"-{name}-{os.getpid()}"
        if os.path.exists(self.prefix):
            shutil.rmtree(self.prefix)
        subprocess.run(["cp", "-al", BASEPREFIX, self.prefix], check=True, timeout=60)
        for name in os.listdir(self.prefix):
            if name.endswith(".reg"):
                path = os.path.join(self.prefix, name)
                os.unlink(path)
                shutil.copy2(os.path.join(BASEPREFIX, name), path)
        self.xserver = harness.Xvfb(width, height) if width else None

    def env(self):
        return wineenv(self.prefix, self.xserver.display if self.xserver else None)

    def stop(self):
        stopwine(self.prefix)
        if self.xserver:
            self.xserver.stop()
        shutil.rmtree(self.prefix, ignore_errors=True)


def findbyname(xserver, pattern, timeout=20):
    """The first visible window whose name matches the pattern, as soon as
    there is one."""
    def search():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                               env=xserver.env(), capture_output=True, timeout=5).stdout.split()
        return int(found[0]) if found else None
    return harness.waitfor(f"a window named {pattern}", search, timeout)


def _controllingterminal(fd):
    # In the child, after setsid: the terminal on fd, if any, becomes its
    # controlling terminal.
    def take():
        harness.diewithparent()
        if fd is not None:
            fcntl.ioctl(fd, termios.TIOCSCTTY, 0)
    return take


class WineProgram(harness.Program):
    """A Windows program under wine with a pseudo-terminal of 80x24 as its
    controlling terminal, as a person would start it from a shell. Standard
    input and output are each the terminal (None), PIPE (self.keys to write
    to, self.piped for what was read) or a descriptor. Standard error, where
    only wine itself writes (now and then a line of its own as a program
    ends), goes to a log of its own, so that the terminal shows what the
    program wrote; or with stderr=TERMINAL to the terminal, which is where
    wine's console draws when standard output is not the terminal."""

    def __init__(self, env, args, stdin=None, stdout=None, stderr=None):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        self.modesbefore = termios.tcgetattr(self.master)
        self.keys = self.pipe = None
        theirs = []
        if stdin == PIPE:
            stdin, self.keys = os.pipe()
            theirs.append(stdin)
        if stdout == PIPE:
            self.pipe, stdout = os.pipe()
            theirs.append(stdout)
        self.winelog = tempfile.TemporaryFile()
        onterminal = [i for i, where in enumerate((stdin, stdout, stderr))
                      if where is (TERMINAL if i == 2 else None)]
        try:
            self.proc = subprocess.Popen(
                ["wine"] + args, stdin=slave if stdin is None else stdin,
                stdout=slave if stdout is None else stdout,
                stderr=slave if stderr is TERMINAL else self.winelog, env=env,
                start_new_session=True,
                preexec_fn=_controllingterminal(onterminal[0] if onterminal else None))
        finally:
            os.close(slave)
            for fd in theirs:
                os.close(fd)
        self.output = b""
        self.piped = b""
        self.pipeended = False
        self.ended = False

    def _readonce(self, timeout):
        fds = [fd for fd in (None if self.ended else self.master,
                             None if self.pipeended else self.pipe) if fd is not None]
        if not fds:
            time.sleep(max(timeout, 0))
            return
        for fd in select.select(fds, [], [], max(timeout, 0))[0]:
            try:
                chunk = os.read(fd, 4096)
            except OSError:  # EIO: nobody holds the terminal's slave side any more
                chunk = b""
            if fd == self.master:
                self.output += chunk
                self.ended = not chunk
            else:
                self.piped += chunk
                self.pipeended = not chunk

    def readpipe(self, what, done, timeout=20):
        """Read until done(what came through the pipe so far) holds."""
        deadline = time.monotonic() + timeout
        while not done(self.piped):
            left = deadline - time.monotonic()
            if left <= 0 or self.pipeended:
                raise AssertionError(f"waiting for {what}; the pipe so far: {self.piped!r}")
            self._readonce(min(left, 0.05))
        return self.piped

    def waitscreen(self, what, done, timeout=20):
        """Read until done(the terminal's Screen) holds; returns the Screen."""
        self.readuntil(what, lambda out: done(Screen(out)), timeout)
        return Screen(self.output)

    def wait(self, timeout):
        status = super().wait(timeout)
        drainby = time.monotonic() + 2
        while self.pipe is not None and not self.pipeended and time.monotonic() < drainby:
            self._readonce(0.05)
        return status

    def winesaid(self):
        self.winelog.seek(0)
        return self.winelog.read()

    def __exit__(self, *exc):
        super().__exit__(*exc)
        self.winelog.close()
        for fd in (self.keys, self.pipe):
            if fd is not None:
                os.close(fd)


class Screen:
    """The 80x24 screen that a stream of terminal output draws, from a blank
    screen with the cursor at the top left: text, carriage return, line feed
    (scrolling at the bottom), backspace, and the CSI sequences wine's
    console uses. A sequence it does not know fails the test rather than
    being guessed at."""

    WIDTH, HEIGHT = 80, 24
    CSI = re.compile(rb"\x1b\[([?]?)([0-9;]*)([@-~])")

    def __init__(self, data):
        self.rows = [[" "] * self.WIDTH for _ in range(self.HEIGHT)]
        self.x = self.y = 0
        pos = 0
        while pos < len(data):
            if data[pos] != 0x1B:
                self._byte(data[pos])
                pos += 1
                continue
            m = self.CSI.match(data, pos)
            if not m:
                if len(data) - pos < 8:
                    break  # a sequence cut off at the end: the rest is still coming
                raise AssertionError(f"unknown escape at {pos}: {data[pos:pos + 8]!r}")
            self._csi(m.group(1), m.group(2), m.group(3)[0])
            pos = m.end()

    def _byte(self, byte):
        if byte == 0x0D:
            self.x = 0
        elif byte == 0x0A:
            self._linefeed()
        elif byte == 0x08:
            self.x = max(self.x - 1, 0)
        elif byte >= 0x20:
            if self.x >= self.WIDTH:
                self.x = 0
                self._linefeed()
            self.rows[self.y][self.x] = chr(byte)
            self.x += 1
        else:
            raise AssertionError(f"unexpected control byte {byte:#x}")

    def _linefeed(self):
        if self.y == self.HEIGHT - 1:
            self.rows.pop(0)
            self.rows.append([" "] * self.WIDTH)
        else:
            self.y += 1

    def _csi(self, private, params, final):
        args = [int(p) if p else 0 for p in params.split(b";")] if params else []
        first = args[0] if args else 0
        n = max(first, 1)
        if private:
            if params != b"25" or final not in b"hl":
                raise AssertionError(f"unknown private mode {params!r}{chr(final)}")
            return  # the cursor hidden or shown
        if final == ord("K"):
            start, end = {0: (self.x, self.WIDTH), 1: (0, self.x + 1), 2: (0, self.WIDTH)}[first]
            for i in range(start, end):
                self.rows[self.y][i] = " "
        elif final == ord("C"):
            self.x = min(self.x + n, self.WIDTH - 1)
        elif final == ord("D"):
            self.x = max(self.x - n, 0)
        elif final == ord("A"):
            self.y = max(self.y - n, 0)
        elif final == ord("B"):
            self.y = min(self.y + n, self.HEIGHT - 1)
        elif final == ord("H"):
            row = args[0] if args else 1
            col = args[1] if len(args) > 1 else 1
            self.y = min(max(row, 1), self.HEIGHT) - 1
            self.x = min(max(col, 1), self.WIDTH) - 1
        elif final == ord("m"):
            pass  # colours and attributes: not what these tests look at
        else:
            raise AssertionError(f"unknown sequence CSI {params!r}{chr(final)}")

    def lines(self):
        """The rows down to the last with text or the cursor, trailing
        blanks dropped."""
        text = ["".join(r).rstrip() for r in self.rows]
        last = max([i for i, t in enumerate(text) if t] + [self.y])
        return text[:last + 1]

    def cursor(self):
        return self.x, self.y


def render(frames, workdir):
    """The demo's screen after so many frames, drawn in memory by the Linux
    build's draxum-render, as a Shot."""
    png = os.path.join(workdir, f"frame{frames}.png")
    subprocess.run([RENDER, str(frames), png], check=True, capture_output=True, timeout=30)
    ppm = subprocess.run(["/usr/bin/convert", png, "ppm:-"], capture_output=True, timeout=30,
                         check=True).stdout
    os.unlink(png)
    return harness._parseppm(ppm)


def main():
    """python3 test_wine.py DRAXUM.EXE LAUNCH.EXE DRAXUM-RENDER DRAXUM BASEPREFIX
    [unittest options]"""
    global EXE, LAUNCH, RENDER, NATIVE, BASEPREFIX
    if len(sys.argv) < 6:
        sys.exit(f"usage: {sys.argv[0]} DRAXUM.EXE LAUNCH.EXE DRAXUM-RENDER DRAXUM BASEPREFIX "
                 "[unittest options]")
    EXE, LAUNCH, RENDER, NATIVE, BASEPREFIX = (os.path.abspath(sys.argv.pop(1))
                                               for _ in range(5))
    unittest.main(module="__main__", verbosity=2)
