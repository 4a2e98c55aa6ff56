"""Shared pieces of the end-to-end tests: a private X server, the program in a
pseudo-terminal, its window and screenshots of it.

Everything here waits for a condition (the prompt, the window, a picture that
changed, the exit status) with HANG seconds as a guard against a hang, never
as a measure of speed: a busy machine only makes the waits longer. A hung
program is killed with SIGKILL and fails its test instead of hanging the
suite. Each test starts its own X server, so tests can run in parallel.
"""

import ctypes
import fcntl
import functools
import math
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest
from fractions import Fraction

# Set from the command line by main(): the program under test, the picture
# renderer built beside it, and the frame finder of the tests' build.
BINARY = None
RENDER = None
FRAMEFIND = None

BANNER = (
    b"\nDRAXUM - A VGA Demonstration Of Bouncing Lines\n"
    b"\nFree software under the MIT licence. (c) 2026 the DRAXUM authors.\n"
    b"\nWHILE RUNNING [1]-FASTEST [0]-SLOWEST {DISPLAY SPEED}\n"
    b"\nPRESS A KEY TO BEGIN"
)
NOGRAPHICS = b"\nBGI Error: Graphics not initialized (use 'initgraph')\n\n"

PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
SCREENW, SCREENH = 640, 480

# Seconds any one wait may take before it counts as a hang. Only a guard:
# nothing waits this long when all is well, and a machine busy with builds
# (a load of four times its cores) took more than 10 s to frame a window.
HANG = 30

# The pause after "0", the slowest; and the most pixels a frame can change:
# each of its two lines lights one pixel per column or per row, whichever it
# spans more of, on a screen of 640 columns.
SLOWEST = 0.064
MOSTPIXELSAFRAME = 2 * SCREENW

# The terminal puts a carriage return before every line feed it is given.
def onpty(text):
    return text.replace(b"\n", b"\r\n")


def waitfor(what, probe, timeout, interval=0.02):
    """Call probe every interval seconds until it gives something true."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def programenv(display=None):
    """The caller's environment with the display set (or taken away) and no
    other way to a screen left open."""
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    # A terminal of today, whatever the caller's own: 24-bit colour, UTF-8.
    env["TERM"] = "xterm"
    env["COLORTERM"] = "truecolor"
    env["LC_ALL"] = "C.UTF-8"
    if display is not None:
        env["DISPLAY"] = display
    return env


_libc = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1


def diewithparent():
    # Children run in sessions of their own; should this test be killed (a
    # ctest timeout), they go too instead of lingering.
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def takecontrollingterminal():
    # Runs in the child after setsid: the pty on stdin becomes its terminal,
    # so Ctrl-C typed into the master reaches it as SIGINT.
    diewithparent()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class Xvfb:
    """A private X server with one screen of the given size and depth, run
    through prefix (a command that runs the rest, as `unshare -i`) if given."""

    def __init__(self, width, height, depth=24, extra=(), prefix=()):
        self.log = tempfile.TemporaryFile()
        readfd, writefd = os.pipe()
        try:
            self.proc = subprocess.Popen(
                [*prefix, "Xvfb", "-displayfd", str(writefd), "-noreset", "-nolisten", "tcp",
                 "-screen", "0", f"{width}x{height}x{depth}", *extra],
                pass_fds=(writefd,), stdin=subprocess.DEVNULL,
                stdout=self.log, stderr=self.log, start_new_session=True,
                preexec_fn=diewithparent)
        finally:
            os.close(writefd)
        try:
            number = self._readdisplay(readfd, timeout=HANG)
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(readfd)
        self.display = f":{number}"

    def _readdisplay(self, fd, timeout):
        deadline = time.monotonic() + timeout
        got = b""
        while not got.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise AssertionError(f"Xvfb gave no display number in {timeout} s")
            chunk = os.read(fd, 64)
            if not chunk:
                self.log.seek(0)
                raise AssertionError("Xvfb ended before it was ready: "
                                     + self.log.read().decode(errors="replace"))
            got += chunk
        return int(got)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=3)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()

    def env(self):
        return programenv(self.display)

    def extensions(self):
        """The names of the extensions the server offers."""
        info = self.run("xdpyinfo", "-queryExtensions").decode()
        return set(re.findall(r"^    (\S+)\s+\(opcode", info, re.M))

    def run(self, *args, timeout=HANG):
        """An X client (xdotool, xwd, xwininfo) against this server."""
        done = subprocess.run(args, env=self.env(), capture_output=True, timeout=timeout)
        if done.returncode:
            raise AssertionError(f"{' '.join(args)} failed ({done.returncode}): "
                                 + done.stderr.decode(errors="replace"))
        return done.stdout

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class Weston:
    """Debian's weston on an X server of its own, its output filling that
    server's screen, as a Wayland desktop: its desktop shell with a panel on
    top and a plain background of a colour off the palette (BACKGROUND), its
    socket in a private runtime directory. env() is a client's environment:
    no DISPLAY, only the way to this compositor. Keys typed on the X server
    (key()) reach the window it has given the keyboard to."""

    BACKGROUND = (0x20, 0x40, 0x60)

    def __init__(self, width, height):
        # A machine where weston cannot run at all skips; one that starts and
        # then fails is the test's failure.
        if not shutil.which("weston"):
            raise unittest.SkipTest("weston is not installed (make test installs it)")
        # The pointer off weston's window while it starts; room below the
        # output for it.
        self.width, self.height = width, height
        self.xserver = Xvfb(width, height + 16)
        self.xserver.run("xdotool", "mousemove", "0", str(height + 8))
        self.runtime = tempfile.mkdtemp(prefix="draxum-weston-")  # 0700
        self.log = open(os.path.join(self.runtime, "weston.log"), "w+b")
        config = os.path.join(self.runtime, "weston.ini")
        with open(config, "w") as f:
            f.write("[core]\nidle-time=0\n[shell]\nbackground-image=/nonexistent\n"
                    "background-color=0xff%02x%02x%02x\npanel-position=top\nlocking=false\n"
                    % self.BACKGROUND)
        env = self.xserver.env()
        env["XDG_RUNTIME_DIR"] = self.runtime
        self.proc = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", f"--config={config}", "--socket=wayland-test",
             f"--width={width}", f"--height={height}"],
            env=env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
            start_new_session=True, preexec_fn=diewithparent)
        try:
            self.output = waitfor("weston's output window", self._outputwindow, HANG)
            self.xserver.run("xdotool", "windowfocus", "--sync", str(self.output))
            # Its shell is up once the background is drawn, and no cursor on it.
            plain = bytes(self.BACKGROUND) * width

            def drawn():
                shot = self.shot()
                return all(shot.row(y) == plain for y in range(height // 2, height, 8))
            waitfor("weston's desktop", drawn, HANG)
            # Its pointer where no window goes: the panel's far corner.
            self.xserver.run("xdotool", "mousemove", str(width - 1), "4")
        except BaseException:
            self.stop()
            raise

    def _outputwindow(self):
        if self.proc.poll() is not None:
            self.log.seek(0)
            raise unittest.SkipTest(f"weston could not start ({self.proc.returncode}): "
                                    + self.log.read().decode(errors="replace")[-2000:])
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--class",
                              "Weston Compositor"], env=self.xserver.env(),
                             capture_output=True, timeout=HANG).stdout.split()
        return int(ids[0]) if ids else None

    def env(self):
        env = programenv()
        env["XDG_RUNTIME_DIR"] = self.runtime
        env["WAYLAND_DISPLAY"] = "wayland-test"
        # Under the sanitizers, no leak check here: SDL's Wayland side leaks
        # at exit (its seat's strings at SDL_Init, the title bar's frame at
        # SDL_DestroyWindow), so do libdecor's pango and fontconfig, and the
        # GL driver SDL_CreateWindow loads and SDL_Quit unloads, whose frames
        # then have no module to be told apart by. None of it is ours; every
        # other check stays on.
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] += ":detect_leaks=0"
        return env

    def key(self, key):
        self.xserver.run("xdotool", "key", key)

    def shot(self):
        """Weston's output."""
        return crop(screenshot(self.xserver), 0, 0, self.width, self.height)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()
        self.xserver.stop()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class Program:
    """The program on a pseudo-terminal of 80x24, as a person would start it
    from a shell, through prefix (a command that runs the rest in its place,
    as `unshare -i`) if given. All of its output (stdout and stderr) lands in
    self.output."""

    def __init__(self, env, args=(), prefix=()):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        self.modesbefore = termios.tcgetattr(self.master)
        self.ttyname = os.ttyname(slave)
        try:
            self.proc = subprocess.Popen(
                [*prefix, BINARY, *args], stdin=slave, stdout=slave, stderr=slave, env=env,
                start_new_session=True, preexec_fn=takecontrollingterminal)
        finally:
            os.close(slave)
        self.output = b""
        self.ended = False  # the last holder of the pty's slave side has gone

    def _readonce(self, timeout):
        if self.ended:
            time.sleep(max(timeout, 0))
            return
        if not select.select([self.master], [], [], max(timeout, 0))[0]:
            return
        try:
            chunk = os.read(self.master, 4096)
        except OSError:  # EIO: nobody holds the slave side any more
            chunk = b""
        if chunk:
            self.output += chunk
        else:
            self.ended = True

    def readuntil(self, what, done, timeout):
        """Read output until done(output) holds."""
        deadline = time.monotonic() + timeout
        while not done(self.output):
            left = deadline - time.monotonic()
            if left <= 0 or self.ended:
                raise AssertionError(f"waiting for {what}; the output so far: {self.output!r}")
            self._readonce(min(left, 0.05))
        return self.output

    def modes(self):
        return termios.tcgetattr(self.master)

    def israw(self):
        return not self.modes()[3] & (termios.ECHO | termios.ICANON)

    def waitraw(self, timeout=HANG):
        """Until the program has put the terminal in raw mode (its first key wait)."""
        waitfor("raw mode", self.israw, timeout)

    def type(self, data):
        os.write(self.master, data)

    def unread(self):
        """Bytes typed that the program has not read yet."""
        fd = os.open(self.ttyname, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]
        finally:
            os.close(fd)

    def start(self, timeout=HANG):
        """Wait for the prompt and raw mode, as a person waits for the prompt,
        and press a key. Returns the output up to then."""
        self.readuntil("the prompt", lambda out: out.endswith(b"BEGIN"), timeout)
        self.waitraw(timeout)
        shown = self.output
        self.type(b"x")
        return shown

    def wait(self, timeout=HANG):
        """The exit status as subprocess reports it (-N for a signal). Kills
        the program and fails when it does not end in time."""
        deadline = time.monotonic() + timeout
        while self.proc.poll() is None:
            left = deadline - time.monotonic()
            if left <= 0:
                self.kill()
                raise AssertionError(f"the program did not end within {timeout} s")
            self._readonce(min(left, 0.02))
        # Its last words are in the pty by now; take them until the slave closes.
        drainby = time.monotonic() + 2
        while not self.ended and time.monotonic() < drainby:
            self._readonce(0.05)
        return self.proc.returncode

    def alive(self):
        return self.proc.poll() is None

    def findwindow(self, xserver, timeout=HANG):
        return findwindow(xserver, self.proc, timeout, lambda: f"output: {self.output!r}")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
        os.close(self.master)


# The program's one blocking call, ppoll, by machine: its main thread asleep
# in it at the prompt waits for the key, with all it does ahead done.
PPOLL = {"x86_64": 271, "aarch64": 73, "i686": 309, "armv7l": 336}


def waitingforkey(proc):
    """Whether the process's main thread is asleep in ppoll."""
    try:
        with open(f"/proc/{proc.pid}/syscall") as f:
            number = f.read().split()[0]
    except (OSError, IndexError):
        return False
    return number != "running" and int(number) == PPOLL[os.uname().machine]


def windows(xserver, proc):
    """The ids of the process's visible windows."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)],
                         env=xserver.env(), capture_output=True, timeout=HANG).stdout.split()
    return [int(i) for i in ids]


def findwindow(xserver, proc, timeout=HANG, said=lambda: ""):
    """Until the process shows a window; its id. Fails at once should the
    process end first (said() tells what it said)."""
    def search():
        if proc.poll() is not None:
            raise AssertionError(f"the program ended ({proc.returncode}) before showing a "
                                 f"window; {said()}")
        ids = windows(xserver, proc)
        return ids[0] if ids else None
    return waitfor("the window", search, timeout)


def windowsize(xserver, wid):
    info = xserver.run("xwininfo", "-id", str(wid)).decode()
    fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
    return int(fields["Width"]), int(fields["Height"])


def presskey(xserver, wid, key):
    """Press and release a key (an X keysym name) in the window."""
    done = subprocess.run(["xdotool", "key", "--window", str(wid), key], env=xserver.env(),
                          capture_output=True, timeout=HANG)
    # A key that ends the program can take the window away before its release
    # is sent; the press has gone through.
    if done.returncode and b"BadWindow" not in done.stderr:
        raise AssertionError(f"xdotool key {key} failed: "
                             + done.stderr.decode(errors="replace"))


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _KeyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("root", ctypes.c_ulong),
                ("subwindow", ctypes.c_ulong), ("time", ctypes.c_ulong),
                ("x", ctypes.c_int), ("y", ctypes.c_int), ("x_root", ctypes.c_int),
                ("y_root", ctypes.c_int), ("state", ctypes.c_uint), ("keycode", ctypes.c_uint),
                ("same_screen", ctypes.c_int)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("xkey", _KeyEvent), ("pad", ctypes.c_long * 24)]


class XConnection:
    """A connection of our own to the X server, to send the program's window
    events as a window manager or a keyboard would; they go out at once, with
    no helper program to start on the way."""

    def __init__(self, xserver):
        x11 = self.x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(_XEvent)]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                            ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_uint)]
        x11.XFree.argtypes = [ctypes.c_void_p]
        self.dpy = x11.XOpenDisplay(xserver.display.encode())
        if not self.dpy:
            raise AssertionError(f"cannot open display {xserver.display}")

    def send(self, wid, event, mask=0):
        self.x11.XSendEvent(self.dpy, wid, 1 if mask else 0, mask, ctypes.byref(event))
        self.x11.XSync(self.dpy, 0)

    def closewindow(self, wid):
        # WM_DELETE_WINDOW, as a window manager sends it when the user clicks
        # the close button.
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = wid
        event.xclient.message_type = self.x11.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = self.x11.XInternAtom(self.dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        self.send(wid, event)

    def presskey(self, wid, key):
        """Press and release a key (an X keysym name) in the window, as
        `xdotool key --window` does."""
        event = _XEvent()
        k = event.xkey
        k.window = wid
        k.root = self.x11.XDefaultRootWindow(self.dpy)
        k.keycode = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(key.encode()))
        k.same_screen = 1
        for kind, mask in ((2, 1), (3, 2)):  # KeyPress, KeyRelease and their masks
            k.type = kind
            self.send(wid, event, mask)

    def newwindow(self):
        """A small window of our own, mapped."""
        x11 = self.x11
        wid = x11.XCreateSimpleWindow(self.dpy, x11.XDefaultRootWindow(self.dpy), 0, 0, 10, 10,
                                      0, 0, 0)
        x11.XMapWindow(self.dpy, wid)
        x11.XSync(self.dpy, 0)
        return wid

    def parent(self, wid):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, n = ctypes.c_void_p(), ctypes.c_uint()
        self.x11.XQueryTree(self.dpy, wid, ctypes.byref(root), ctypes.byref(parent),
                            ctypes.byref(children), ctypes.byref(n))
        if children.value:
            self.x11.XFree(children)
        return parent.value

    def destroy(self, wid):
        self.x11.XDestroyWindow(self.dpy, wid)
        self.x11.XSync(self.dpy, 0)

    def close(self):
        if self.dpy:
            self.x11.XCloseDisplay(self.dpy)
            self.dpy = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def closewindow(xserver, wid):
    with XConnection(xserver) as x:
        x.closewindow(wid)


class WindowManager:
    """A window manager on the X server (openbox by default: full screen
    needs one, as on a desktop), ready once it has taken a window of ours
    into a frame of its own: its loop is running.
    Started and not waited for, it is still reading its settings and fonts
    when the program maps its window (longer on a busy machine): the window
    then appears late, or appears and is taken from the screen a moment to be
    framed, and a screenshot in that moment fails."""

    def __init__(self, xserver, name="openbox", timeout=HANG):
        self.proc = subprocess.Popen([name, "--sm-disable"] if name == "openbox" else [name],
                                     env=xserver.env(), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True, preexec_fn=diewithparent)
        try:
            with XConnection(xserver) as x:
                probe = x.newwindow()
                root = x.x11.XDefaultRootWindow(x.dpy)

                def framed():
                    if self.proc.poll() is not None:
                        raise AssertionError(f"{name} ended ({self.proc.returncode})")
                    return x.parent(probe) != root
                waitfor(f"{name} to frame a window", framed, timeout)
                x.destroy(probe)
        except BaseException:
            self.stop()
            raise

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class Shot:
    """A screenshot: width x height pixels, 3 bytes (r, g, b) each, row by row."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def row(self, y):
        return self.rgb[3 * self.width * y:3 * self.width * (y + 1)]

    def unscaled(self, scale):
        """The 640x480 picture behind a window shown at a whole scale. Fails
        unless every scale x scale block is one colour (no smoothing, no
        stray rows or columns)."""
        if (self.width, self.height) != (SCREENW * scale, SCREENH * scale):
            raise AssertionError(f"a {self.width}x{self.height} shot is not 640x480 "
                                 f"at scale {scale}")
        return self.blocks(scale)

    def blocks(self, scale):
        """One pixel for each scale x scale block of a shot whose sides are
        multiples of scale; fails unless every block is one colour."""
        if self.width % scale or self.height % scale:
            raise AssertionError(f"a {self.width}x{self.height} shot is not in blocks of "
                                 f"{scale}")
        w = self.width // scale
        rows = []
        for y in range(self.height // scale):
            first = self.row(y * scale)
            for k in range(1, scale):
                if self.row(y * scale + k) != first:
                    raise AssertionError(f"rows {y * scale} and {y * scale + k} differ")
            small = bytearray(3 * w)
            for c in range(3):
                small[c::3] = first[c::3 * scale]
            wide = bytearray(len(first))
            for k in range(scale):
                for c in range(3):
                    wide[3 * k + c::3 * scale] = small[c::3]
            if wide != first:
                raise AssertionError(f"row {y * scale} is not made of {scale}-pixel runs")
            rows.append(bytes(small))
        return Shot(w, self.height // scale, b"".join(rows))

    def colours(self):
        """How many pixels of each (r, g, b)."""
        counts = {}
        for i in range(0, len(self.rgb), 3):
            px = self.rgb[i:i + 3]
            counts[px] = counts.get(px, 0) + 1
        return {tuple(px): n for px, n in counts.items()}

    def changedfrom(self, other):
        """Pixels that differ from the same-sized other shot."""
        a, b = self.rgb, other.rgb
        return sum(a[i:i + 3] != b[i:i + 3] for i in range(0, len(a), 3))


def _parseppm(data):
    # P6, then width, height and maxval as whitespace-separated tokens
    # (comments after #), then one whitespace byte, then the pixels.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise AssertionError(f"unexpected PPM header {fields}")
    width, height = int(fields[1]), int(fields[2])
    rgb = data[pos + 1:pos + 1 + 3 * width * height]
    if len(rgb) != 3 * width * height:
        raise AssertionError("short PPM")
    return Shot(width, height, rgb)


def screenshot(xserver, wid=None):
    """The window (its own pixels, by id), or with no id the whole screen."""
    where = ["-id", str(wid)] if wid is not None else ["-root"]
    xwd = xserver.run("xwd", "-silent", *where)
    ppm = subprocess.run(["/usr/bin/convert", "xwd:-", "ppm:-"], input=xwd,
                         capture_output=True, timeout=HANG, check=True).stdout
    return _parseppm(ppm)


def lit(shot):
    """Whether anything but black is in the shot."""
    return shot.rgb.count(0) != len(shot.rgb)


def waitshot(what, xserver, wid, good, timeout=HANG):
    """Screenshots until one is good(shot); that one."""
    def probe():
        shot = screenshot(xserver, wid)
        return shot if good(shot) else None
    return waitfor(what, probe, timeout)


def waitdrawn(xserver, wid, timeout=HANG):
    """Until the window shows lines: the frames have begun."""
    return waitshot("lines in the window", xserver, wid, lit, timeout)


def waitchange(xserver, wid, timeout=HANG):
    """Until the window shows something other than it does now: frames go on."""
    before = screenshot(xserver, wid)
    return waitshot("the picture to change", xserver, wid, lambda shot: shot.changedfrom(before),
                    timeout)


class Renders:
    """The screen after n frames, as draxum-render draws it from the demo's own
    frames, in RGB bytes to hold against a shot of the window at scale 1."""

    def __init__(self):
        self.dir = tempfile.TemporaryDirectory()
        self.rgb = {}

    def upto(self, last):
        todo = [n for n in range(last + 1) if n not in self.rgb]
        if not todo:
            return
        paths = [os.path.join(self.dir.name, f"{n}.png") for n in todo]
        for n, path in zip(todo, paths):
            subprocess.run([RENDER, str(n), path], capture_output=True, timeout=HANG, check=True)
        rgb = subprocess.run(["/usr/bin/convert", *paths, "-depth", "8", "rgb:-"],
                             capture_output=True, timeout=HANG, check=True).stdout
        size = 3 * SCREENW * SCREENH
        for i, n in enumerate(todo):
            self.rgb[n] = rgb[i * size:(i + 1) * size]

    def frameof(self, shot, last):
        """The largest n up to last whose screen the shot is, or None."""
        self.upto(last)
        return next((n for n in range(last, -1, -1) if self.rgb[n] == shot.rgb), None)

    def close(self):
        self.dir.cleanup()


class Counted:
    """The program's frames, counted. Its start key comes with "0", so the
    first frame takes the "0": each frame after it comes at least SLOWEST
    after the last, and a shot of the window (at scale 1) can be told apart
    as the screen after so many frames.

    That bounds how many there can be at any time: one more than the pauses
    since the keys allow; and after a shot that began at s and showed the
    screen after a frames, at most two more than the pauses since s allow
    (one drawn and not yet shown when the shot was taken, one at once after
    it). A busy machine only draws fewer."""

    def __init__(self, xserver, prog):
        self.xserver = xserver
        self.renders = Renders()
        self.seen = []  # (a, s)
        prog.readuntil("the prompt", lambda out: out.endswith(b"BEGIN"), HANG)
        prog.waitraw()
        self.typed = time.monotonic()
        prog.type(b"x0")
        self.wid = prog.findwindow(xserver)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.renders.close()

    def most(self, now):
        bounds = [math.floor((now - self.typed) / SLOWEST) + 1]
        bounds += [a + 2 + math.floor((now - s) / SLOWEST) for a, s in self.seen]
        return min(bounds)

    def waitframe(self, first=0, timeout=HANG):
        """Until a shot is exactly the screen after some number of frames, no
        more than can have been drawn, and from first on; that number. A shot
        taken between the two lines of a frame matches none, and the next is
        taken."""
        last = []

        def probe():
            began = time.monotonic()
            shot = screenshot(self.xserver, self.wid).unscaled(1)
            last[:] = [self.most(time.monotonic())]
            n = self.renders.frameof(shot, last[0])
            if n is None:
                return None
            self.seen.append((n, began))
            return [n] if n >= first else None

        try:
            return waitfor(f"the window to show the screen after {first} or more frames",
                           probe, timeout)[0]
        except AssertionError as e:
            raise AssertionError(f"{e}; the last shot was the screen after none of 0 to "
                                 f"{last[0]} frames, all there can be by then at 64 ms "
                                 f"each") from None


def mostchangedat0(seconds):
    """The most pixels the frames after "0" can change in that many seconds:
    each frame comes at least SLOWEST after the last, and one more may have
    been drawn but not yet shown when the first shot was taken. A busy
    machine only draws fewer."""
    return (math.floor(seconds / SLOWEST) + 2) * MOSTPIXELSAFRAME


def slowstretch(xserver, wid, seconds, shoot=None):
    """Pixels changed over a stretch of about that many seconds, and whether
    that is within what frames at "0" can change in the time it really took.
    shoot gives the picture at scale 1 (by default a shot of the window)."""
    shoot = shoot or (lambda: screenshot(xserver, wid))
    start = time.monotonic()
    before = shoot()
    time.sleep(seconds)
    changed = shoot().changedfrom(before)
    took = time.monotonic() - start
    return changed, took, changed <= mostchangedat0(took)


def waitslow(xserver, wid, seconds=0.4, timeout=HANG, shoot=None):
    """After "0" was typed: until a stretch of frames is as slow as the pause
    makes them. A stretch that began before the program took the key (it
    takes keys once a frame, later on a busy machine) may hold many frames
    at full speed; once it has the key every stretch is that slow. A program
    that never slows fails here after timeout seconds."""
    last = []

    def probe():
        last[:] = slowstretch(xserver, wid, seconds, shoot)
        return last[2]

    try:
        waitfor("a stretch as slow as the pause after 0", probe, timeout, interval=0)
    except AssertionError as e:
        raise AssertionError(f"{e}: the last one changed {last[0]} pixels in {last[1]:.2f} s, "
                             f"at most {mostchangedat0(last[1])} at 0") from None


def main():
    """Run a test module: python3 test_x.py PATH_TO_DRAXUM [unittest options]."""
    global BINARY, RENDER, FRAMEFIND
    if len(sys.argv) < 2:
        sys.exit(f"usage: {sys.argv[0]} PATH_TO_DRAXUM [unittest options]")
    BINARY = os.path.abspath(sys.argv.pop(1))
    RENDER = os.path.join(os.path.dirname(BINARY), "draxum-render")
    FRAMEFIND = os.path.join(os.path.dirname(BINARY), "tests", "framefind")
    unittest.main(module="__main__", verbosity=2)


# For RedirectedProgram: standard input or output not there at all.
CLOSED = "closed"


class RedirectedProgram(Program):
    """The program with the pseudo-terminal as its controlling terminal and
    standard error, and standard input and output each the terminal (None), a
    descriptor or file object the caller passes, or CLOSED. Only what reaches
    the terminal lands in self.output."""

    def __init__(self, env, stdin=None, stdout=None):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        self.modesbefore = termios.tcgetattr(self.master)
        self.ttyname = os.ttyname(slave)
        closing = [fd for fd, what in ((0, stdin), (1, stdout)) if what is CLOSED]

        def child():
            diewithparent()
            fcntl.ioctl(2, termios.TIOCSCTTY, 0)
            for fd in closing:
                os.close(fd)

        def given(what):
            return slave if what is None or what is CLOSED else what

        try:
            self.proc = subprocess.Popen(
                [BINARY], stdin=given(stdin), stdout=given(stdout), stderr=slave, env=env,
                start_new_session=True, preexec_fn=child)
        finally:
            os.close(slave)
        self.output = b""
        self.ended = False


def leftonmainscreen(output):
    """Whether output leaves a terminal on its main screen with the cursor
    shown: the last switch of screens in it is the one back to the main
    screen, and the last cursor switch shows it (true when there were none)."""
    def lastis(off, on):
        return output.rfind(off) <= output.rfind(on)
    return lastis(b"\x1b[?1049h", b"\x1b[?1049l") and lastis(b"\x1b[?25l", b"\x1b[?25h")


ENTERALTSCREEN = b"\x1b[?1049h"


class View:
    """Where the picture goes: "window", a window on a private X server of
    800x600, or "terminal", the terminal itself, as there is no display."""

    def __init__(self, name):
        self.name = name
        self.xserver = None
        self.env = None

    def __enter__(self):
        if self.name == "window":
            self.xserver = Xvfb(800, 600)
            self.env = self.xserver.env()
        else:
            self.env = programenv()
            self.env.pop("XDG_RUNTIME_DIR", None)
        return self

    def __exit__(self, *exc):
        if self.xserver:
            self.xserver.stop()

    def waitpicture(self, prog, timeout=HANG):
        """Until the program shows lines: its frames are under way."""
        if self.xserver:
            waitdrawn(self.xserver, prog.findwindow(self.xserver, timeout), timeout)
        else:
            prog.readuntil("lines in the terminal", lambda out: litcells(out) > 0, timeout)

    def waitchange(self, prog, timeout=HANG):
        """Until the picture changes from what it shows now."""
        if self.xserver:
            waitchange(self.xserver, prog.findwindow(self.xserver, timeout), timeout)
        else:
            before = litcells(prog.readuntil("lines in the terminal",
                                             lambda out: litcells(out) > 0, timeout))
            prog.readuntil("more lines in the terminal", lambda out: litcells(out) > before,
                           timeout)


# A colour the terminal view sets for a cell, foreground or background.
CELLCOLOUR = re.compile(rb"[34]8;2;(\d+);(\d+);(\d+)")


def litcells(output):
    """How many times output sets a colour other than black on the alternate
    screen: it grows with each update that draws lines."""
    at = output.find(ENTERALTSCREEN)
    if at < 0:
        return 0
    return sum(m.groups() != (b"0", b"0", b"0") for m in CELLCOLOUR.finditer(output, at))


def indices(shot, palette=PALETTE):
    """A 640x480 shot as palette indices, one byte a pixel; fails on a colour
    off the palette."""
    lookup = {bytes(c): i for i, c in enumerate(palette)}
    out = bytearray(SCREENW * SCREENH)
    rgb = shot.rgb
    for i in range(SCREENW * SCREENH):
        px = rgb[3 * i:3 * i + 3]
        if px not in lookup:
            raise AssertionError(f"pixel {i % SCREENW},{i // SCREENW} is {tuple(px)}, "
                                 "off the palette")
        out[i] = lookup[px]
    return bytes(out)


def frameof(shot, last):
    """The number of frames after which the demo's screen is exactly this
    640x480 shot, looked for up to last frames; None if none is."""
    with tempfile.NamedTemporaryFile() as f:
        f.write(indices(shot))
        f.flush()
        found = subprocess.run([FRAMEFIND, f.name, str(last)], capture_output=True, text=True,
                               timeout=10 * HANG, check=True).stdout.strip()
    return None if found == "none" else int(found)


def scaleof(w, h):
    return max(1, min(w // SCREENW, h // SCREENH))


def crop(shot, x, y, w, h):
    rows = [shot.row(r)[3 * x:3 * (x + w)] for r in range(y, y + h)]
    return Shot(w, h, b"".join(rows))


def wrongwith(shot, w, h, palette=PALETTE):
    """Why the shot of a w x h window is not the screen at its whole scale,
    centred on black, in palette colours with something drawn; None if it is."""
    black = bytes(palette[0])
    if (shot.width, shot.height) != (w, h):
        return f"the shot is {shot.width}x{shot.height}, not {w}x{h}"
    s = scaleof(w, h)
    x, y = (w - SCREENW * s) // 2, (h - SCREENH * s) // 2
    right = x + SCREENW * s  # the first column past the picture
    for r in range(h):
        row = shot.row(r)
        if r < y or r >= y + SCREENH * s:
            if row != black * w:
                return f"row {r} is in the border but not black"
        elif row[:3 * x] != black * x or row[3 * right:] != black * (w - right):
            return f"row {r} is not black left and right of the picture"
    try:
        picture = crop(shot, x, y, SCREENW * s, SCREENH * s).unscaled(s)
    except AssertionError as e:
        return f"not at scale {s} from ({x},{y}): {e}"
    colours = picture.colours()
    if set(colours) - set(palette):
        return f"colours off the palette: {set(colours) - set(palette)}"
    if set(colours) == {palette[0]}:
        return "the picture is all black"
    return None


_PALETTERUN = re.compile(b"(?:" + b"|".join(re.escape(bytes(c)) for c in PALETTE) + b")*")


def _onpalette(shot, y, x0, x1):
    return _PALETTERUN.fullmatch(shot.rgb, 3 * (y * shot.width + x0),
                                 3 * (y * shot.width + x1)) is not None


def findpicture(shot):
    """Where a window showing the picture is in a shot of a whole desktop:
    (x, y, w, h) of the largest block of palette colours at least 640 wide
    round the shot's middle row (the desktop, the frame and the panel round
    it are off the palette), or None."""
    y = shot.height // 2
    best, x = None, 0
    while x < shot.width:
        end = x
        while end < shot.width and _onpalette(shot, y, end, end + 1):
            end += 1
        if end - x >= SCREENW and (not best or end - x > best[1] - best[0]):
            best = (x, end)
        x = end + 1
    if not best:
        return None
    x0, x1 = best
    top, bottom = y, y + 1
    while top > 0 and _onpalette(shot, top - 1, x0, x1):
        top -= 1
    while bottom < shot.height and _onpalette(shot, bottom, x0, x1):
        bottom += 1
    return x0, top, x1 - x0, bottom - top


def wholepicture(xserver, wid, w, h, timeout=HANG, palette=PALETTE):
    """A shot once the window shows the whole picture at w x h; fails with the
    last reason after timeout seconds."""
    last = [None]

    def probe():
        shot = screenshot(xserver, wid)
        last[0] = wrongwith(shot, w, h, palette)
        return shot if last[0] is None else None

    try:
        return waitfor(f"the picture at {w}x{h}", probe, timeout, interval=0.05)
    except AssertionError as e:
        raise AssertionError(f"{e}: {last[0]}") from None


def fillarea(w, h):
    """The picture filling a w x h window: the largest 4:3 area, centred,
    (x, y, fw, fh)."""
    if w * 3 >= h * 4:
        fw, fh = h * 4 // 3, h
    else:
        fw, fh = w, w * 3 // 4
    return (w - fw) // 2, (h - fh) // 2, fw, fh


def fillexact(w, h):
    """Whether the fill of a w x h window is a whole multiple of 640x480: then
    it is the picture at that whole scale."""
    _, _, fw, fh = fillarea(w, h)
    return fw % SCREENW == 0 and fw // SCREENW == fh / SCREENH


@functools.lru_cache(maxsize=None)
def fillinsides(size, n):
    """For each of size screen pixels along an axis filled n pixels across:
    the output pixel nearest its block's centre whose sample takes that block
    alone, or None. The picture is up by the least whole number that covers
    n, and output pixel i samples it at (i + 1/2) * size * up / n - 1/2,
    between the pixels either side."""
    up = max(1, -(-n // size))
    big = size * up
    best = [None] * size
    for i in range(n):
        p = max(Fraction(0), (i + Fraction(1, 2)) * big / n - Fraction(1, 2))
        lo = int(p)
        k = lo // up
        if p != lo and (lo + 1) // up != k:
            continue
        off = abs(p - (k * up + Fraction(up - 1, 2)))
        if best[k] is None or off < best[k][1]:
            best[k] = (i, off)
    return tuple(b and b[0] for b in best)


def fillinsidecolours(shot, x, y, w, h):
    """The colours of each screen pixel's block inside a fill w x h at (x, y)
    of the shot: {(r, g, b): count}, over the blocks that have an inside."""
    cols, rows = fillinsides(SCREENW, w), fillinsides(SCREENH, h)
    counts = {}
    for j in rows:
        if j is None:
            continue
        row = shot.row(y + j)
        for i in cols:
            if i is not None:
                px = tuple(row[3 * (x + i):3 * (x + i) + 3])
                counts[px] = counts.get(px, 0) + 1
    return counts


def fillwrongwith(shot, w, h, palette=PALETTE):
    """Why the shot of a w x h window is not the picture filling it, centred
    on black, each screen pixel's block inside a palette colour, something
    drawn; None if it is. Where the fill is a whole multiple, the whole
    picture (wrongwith)."""
    if fillexact(w, h):
        return wrongwith(shot, w, h, palette)
    if (shot.width, shot.height) != (w, h):
        return f"the shot is {shot.width}x{shot.height}, not {w}x{h}"
    black = bytes(palette[0])
    x, y, fw, fh = fillarea(w, h)
    for r in range(h):
        row = shot.row(r)
        if r < y or r >= y + fh:
            if row != black * w:
                return f"row {r} is above or below the fill but not black"
        elif row[:3 * x] != black * x or row[3 * (x + fw):] != black * (w - x - fw):
            return f"row {r} is not black left and right of the fill"
    colours = fillinsidecolours(shot, x, y, fw, fh)
    if fw >= SCREENW and set(colours) - set(palette):
        return f"blocks' insides off the palette: {sorted(set(colours) - set(palette))[:4]}"
    if not lit(crop(shot, x, y, fw, fh)):
        return "the picture is all black"
    return None


def filledpicture(xserver, wid, w, h, timeout=HANG, palette=PALETTE):
    """A shot once the window shows the picture filling w x h; fails with the
    last reason after timeout seconds."""
    last = [None]

    def probe():
        shot = screenshot(xserver, wid)
        last[0] = fillwrongwith(shot, w, h, palette)
        return shot if last[0] is None else None

    try:
        return waitfor(f"the picture filling {w}x{h}", probe, timeout, interval=0.05)
    except AssertionError as e:
        raise AssertionError(f"{e}: {last[0]}") from None
