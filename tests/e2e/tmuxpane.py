"""A private tmux server with one pane, for the end-to-end tests of the
terminal view and of job control: keys typed into the pane, the pane read back
as text or as cells of colour, its screen and cursor, and the modes of its
terminal."""

import os
import re
import shlex
import subprocess
import termios

import harness
from harness import PALETTE

UPPERHALF = "\u2580"
SGR = re.compile(r"\x1b\[([0-9;]*)m")

# The 16 ANSI colours as the picture means them: the screen's own palette in
# the ANSI order (black, red, green, yellow, blue, magenta, cyan, white, then
# the bright ones).
ANSI = [PALETTE[i] for i in (0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15)]


def xterm256(n):
    """The colour of entry n of the 256-colour palette: the 16 ANSI colours,
    the 6x6x6 cube, the 24 greys."""
    if n < 16:
        return ANSI[n]
    if n < 232:
        n -= 16
        level = lambda v: 0 if v == 0 else 55 + 40 * v
        return (level(n // 36), level(n // 6 % 6), level(n % 6))
    grey = 8 + 10 * (n - 232)
    return (grey, grey, grey)


def nearest256(colour):
    """The entry of the 256-colour palette past its first 16 nearest to colour."""
    return min(range(16, 256),
               key=lambda n: sum((a - b) ** 2 for a, b in zip(xterm256(n), colour)))


def sgrcolours(params, fg, bg):
    """The foreground and background after one SGR's parameters; raises for
    anything the terminal view never sends."""
    i = 0
    while i < len(params):
        p = params[i]
        if p in (38, 48) and params[i + 1:i + 2] == [2]:
            colour = tuple(params[i + 2:i + 5])
            i += 5
        elif p in (38, 48) and params[i + 1:i + 2] == [5]:
            colour = xterm256(params[i + 2])
            i += 3
        elif 30 <= p <= 37 or 40 <= p <= 47:
            colour = ANSI[p % 10]
            i += 1
        elif 90 <= p <= 97 or 100 <= p <= 107:
            colour = ANSI[8 + p % 10]
            i += 1
        elif p in (0, 39, 49):
            fg = None if p in (0, 39) else fg
            bg = None if p in (0, 49) else bg
            i += 1
            continue
        else:
            raise AssertionError(f"unexpected SGR parameter {p} in {params}")
        if p in (38, 48):
            fg, bg = (colour, bg) if p == 38 else (fg, colour)
        elif p < 40 or 90 <= p <= 97:
            fg = colour
        else:
            bg = colour
    return fg, bg


def sgrkinds(capture):
    """The kinds of colour code capture's SGRs hold: "24-bit", "256", "16"."""
    kinds = set()
    for m in SGR.finditer(capture):
        params = [int(p) if p else 0 for p in m.group(1).split(";")]
        i = 0
        while i < len(params):
            p = params[i]
            if p in (38, 48) and params[i + 1:i + 2] == [2]:
                kinds.add("24-bit")
                i += 5
            elif p in (38, 48) and params[i + 1:i + 2] == [5]:
                kinds.add("256")
                i += 3
            else:
                if 30 <= p <= 37 or 40 <= p <= 47 or 90 <= p <= 97 or 100 <= p <= 107:
                    kinds.add("16")
                i += 1
    return kinds


def parsecells(capture, size=None):
    """The pane's cells from capture-pane -e -N: rows of (upper, lower)
    colours, or raises for anything the terminal view never sends. tmux
    leaves out of a capture the cells at the end of a line that only an erase
    touched, and the lines it left blank: given the pane's size, those are
    the black the terminal view erases to (the cells it erased at the start of
    a line show their colour, and are checked)."""
    rows = []
    # Colours run on from one line to the next, as the capture sends only changes.
    fg = bg = None
    for line in capture.split("\n")[:-1]:
        row = []
        pos = 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if m:
                fg, bg = sgrcolours([int(p) if p else 0 for p in m.group(1).split(";")], fg, bg)
                pos = m.end()
                continue
            ch = line[pos]
            pos += 1
            if ch == UPPERHALF:
                row.append((fg, bg))
            elif ch == " ":
                row.append((bg, bg))
            else:
                raise AssertionError(f"unexpected character {ch!r} in {line!r}")
        rows.append(row)
    if size:
        black = (PALETTE[0], PALETTE[0])
        cols, height = size
        rows = [row + [black] * (cols - len(row)) for row in rows[:height]]
        rows += [[black] * cols for _ in range(height - len(rows))]
    return rows


def paletteindices(cells):
    """The cells as the screen's palette indices, a bytes of upper << 4 |
    lower a cell as termshot --cells writes them; None if a cell shows a
    colour off the palette."""
    index = {colour: i for i, colour in enumerate(PALETTE)}
    out = bytearray()
    for row in cells:
        for upper, lower in row:
            if upper not in index or lower not in index:
                return None
            out.append(index[upper] << 4 | index[lower])
    return bytes(out)


class FrameCells:
    """The terminal view's cells of a cols x rows pane after each frame, as
    termshot --cells gives them, read only as far as asked: a picture is
    looked for among the frames up to a bound that grows with the time the
    demo has run."""

    def __init__(self, size):
        termshot = os.path.join(os.path.dirname(harness.BINARY), "tools", "termshot")
        self.proc = subprocess.Popen([termshot, "--cells", str(size[0]), str(size[1]),
                                      str(10 ** 9)], stdout=subprocess.PIPE)
        self.frames = {}  # cells: the first frame that has them
        self.read = 0

    def frameof(self, cells, last):
        """The first frame up to last whose cells these are, or None."""
        while cells not in self.frames and self.read <= last:
            line = self.proc.stdout.readline()
            if not line:
                raise AssertionError(f"termshot ended after {self.read} frames")
            self.frames.setdefault(bytes.fromhex(line.decode()), self.read)
            self.read += 1
        return self.frames.get(cells)

    def close(self):
        self.proc.kill()
        self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class TmuxServer:
    """A tmux server of its own (socket in workdir) with one pane of
    cols x rows running command, no lone-Esc delay of tmux's own."""

    def __init__(self, workdir, size, command, env=None):
        self.dir = workdir
        self.sock = os.path.join(workdir, "sock")
        env = dict(env if env is not None else harness.programenv())
        for name in ("TMUX", "TMUX_PANE", "XDG_RUNTIME_DIR"):
            env.pop(name, None)
        self.env = env
        cols, rows = size
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(cols), "-y", str(rows),
                  command, ";", "set", "-s", "escape-time", "0")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.sock, *args], env=self.env,
                              capture_output=True, timeout=harness.HANG, check=True).stdout.decode()

    def stop(self):
        subprocess.run(["tmux", "-S", self.sock, "kill-server"], env=self.env,
                       capture_output=True, timeout=harness.HANG)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def line(self, text):
        """Type a line of text and Enter."""
        self.tmux("send-keys", "-l", text)
        self.tmux("send-keys", "Enter")

    def text(self):
        return self.tmux("capture-pane", "-p")

    def coloured(self):
        return self.tmux("capture-pane", "-p", "-e", "-N")

    def shows(self, what):
        return self.tmux("display-message", "-p", what).strip()

    def alternate(self):
        return self.shows("#{alternate_on}") == "1"

    def cursorshown(self):
        return self.shows("#{cursor_flag}") == "1"

    def resize(self, size):
        self.tmux("resize-window", "-x", str(size[0]), "-y", str(size[1]))

    def recordoutput(self, path):
        """Everything the pane's programs write from now on, appended to path."""
        self.tmux("pipe-pane", "-o", "cat >> " + shlex.quote(path))

    def children(self):
        """The pane's shell's children."""
        shell = self.shows("#{pane_pid}")
        with open(f"/proc/{shell}/task/{shell}/children") as f:
            return [int(pid) for pid in f.read().split()]

    def programpid(self):
        """The program: the one child of the pane's shell."""
        children = self.children()
        if len(children) != 1:
            raise AssertionError(f"the pane's shell has children {children}")
        return children[0]

    def modes(self):
        fd = os.open(self.shows("#{pane_tty}"), os.O_RDWR | os.O_NOCTTY)
        try:
            return termios.tcgetattr(fd)
        finally:
            os.close(fd)

    def israw(self):
        return not self.modes()[3] & (termios.ECHO | termios.ICANON)

    def file(self, name):
        try:
            with open(os.path.join(self.dir, name)) as f:
                return f.read()
        except FileNotFoundError:
            return None
