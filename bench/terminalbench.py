"""make bench's figures of the terminal and the keys: what the terminal view
costs at the slow speeds (CPU, and how often it wakes), its memory in a
terminal that claims to be huge, how long Esc takes behind a backlog of
keys, and the pause between frames with half the cores kept busy by other
programs.

Runs as a user would run the program: when make bench runs as root, the
program runs as nobody (setpriv), as root's real-time priority is not a
user's; the pause is measured both ways."""

import fcntl
import os
import random
import select
import struct
import subprocess
import sys
import termios
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import backlog  # noqa: E402
import harness  # noqa: E402

NOBODY = 65534


def asuser():
    """The command prefix that runs a program as an ordinary user."""
    if os.geteuid() != 0:
        return []
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]


def programenv():
    env = harness.programenv()
    env.pop("XDG_RUNTIME_DIR", None)
    return env


class PtyProgram:
    """draxum on a pty of cols x rows as a user runs it, the pty read at once
    by a thread of this process as a fast terminal reads it."""

    def __init__(self, binary, cols, rows, env):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        if os.geteuid() == 0:
            os.fchown(slave, NOBODY, NOBODY)  # its terminal is its user's
        self.proc = subprocess.Popen(
            asuser() + [binary], stdin=slave, stdout=slave, stderr=slave, env=env,
            start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.bytes = 0
        self.output = b""
        self.stop = False
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()
        self.pid = None

    def read(self):
        while not self.stop:
            if select.select([self.master], [], [], 0.05)[0]:
                try:
                    chunk = os.read(self.master, 1 << 16)
                except OSError:
                    return
                self.bytes += len(chunk)
                if len(self.output) < 4096:
                    self.output += chunk

    def program(self):
        """The program's pid: setpriv's child once it has exec'd, or itself."""
        if self.pid:
            return self.pid
        harness.waitfor("the program's start", lambda: b"BEGIN" in self.output, harness.HANG)
        self.pid = self.proc.pid
        return self.pid

    def type(self, data):
        os.write(self.master, data)

    def close(self):
        if self.proc.poll() is None:
            try:
                self.type(b"\x1b")
                self.proc.wait(timeout=5)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()
        self.stop = True
        self.reader.join(2)
        os.close(self.master)


def status(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {field} for {pid}")


def cpuns(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0])


# --- The terminal view at the slow speeds -------------------------------------

IDLERUNS = 3
IDLESECONDS = 3.0


def termidle(binary, key, cols=200, rows=60):
    """CPU per wall second and wake-ups a second (voluntary context switches:
    each sleep that ends) of the terminal view after key, IDLERUNS runs."""
    runs = []
    for _ in range(IDLERUNS):
        prog = PtyProgram(binary, cols, rows, programenv())
        try:
            pid = prog.program()
            time.sleep(0.3)
            prog.type(b"x" + key)
            time.sleep(1.0)  # the key taken, the picture under way
            t0, c0, w0 = time.monotonic(), cpuns(pid), status(pid, "voluntary_ctxt_switches")
            time.sleep(IDLESECONDS)
            t1, c1, w1 = time.monotonic(), cpuns(pid), status(pid, "voluntary_ctxt_switches")
            runs.append({"cpu": (c1 - c0) / 1e9 / (t1 - t0), "wakes": (w1 - w0) / (t1 - t0)})
        finally:
            prog.close()
    return runs


def hugeterminal(binary):
    """Peak resident memory (kB) of the terminal view in a pty that claims
    65535 x 65535 cells, once its picture is under way."""
    prog = PtyProgram(binary, 65535, 65535, programenv())
    try:
        pid = prog.program()
        time.sleep(0.3)
        prog.type(b"x")
        time.sleep(1.5)
        return status(pid, "VmHWM")
    finally:
        prog.close()


# --- Esc behind a backlog -------------------------------------------------------

ESCRUNS = 6


def escbehind(binary, how):
    """ms from Esc to the end of draxum at "0", behind a backlog of keys: a
    1000-byte paste into the terminal ("paste", the terminal view), 400 keys
    sent to the window at once ("keys"), a key held in the window for 2 s
    with the server repeating it 200 times a second ("held"). The Esc comes
    at a random point of the pause each time."""
    rng = random.Random(13)
    harness.BINARY = binary
    took = []
    for _ in range(ESCRUNS):
        viewname = "terminal" if how == "paste" else "window"
        with harness.View(viewname) as view, harness.Program(view.env) as prog:
            if how == "paste":
                prog.readuntil("the prompt", lambda out: out.endswith(b"BEGIN"), harness.HANG)
                prog.waitraw()
                prog.type(b"x0")
                view.waitpicture(prog)
                time.sleep(0.5)
                backlog.paste(prog, 1000)
                press = lambda: prog.type(b"\x1b")
            else:
                if how == "held":
                    backlog.fastrepeat(view.xserver)
                prog.start()
                wid = prog.findwindow(view.xserver)
                harness.waitdrawn(view.xserver, wid)
                backlog.slowest(view.xserver, wid)
                if how == "held":
                    backlog.holdkey(view.xserver, wid, "x", 2)
                else:
                    backlog.sendkeys(view.xserver, wid, "x", 400)
                press = lambda: harness.presskey(view.xserver, wid, "Escape")
            ended = os.pidfd_open(prog.proc.pid)
            try:
                time.sleep(rng.uniform(0, 0.064))
                sent = time.monotonic()
                press()
                if not select.select([ended], [], [], 10)[0]:
                    raise RuntimeError(f"Esc behind {how} did not end draxum")
                took.append((time.monotonic() - sent) * 1e3)
            finally:
                os.close(ended)
            prog.wait()
    return took


# --- The pause under load -------------------------------------------------------

LOADRUNS = 3
LOADCALLS = 150


def hogs():
    """Half the cores kept busy, each by a program that only counts."""
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
            for _ in range(max(1, (os.cpu_count() or 2) // 2))]


def pauses(benchdelay, user, runs=None):
    """bench_delay's rows at each speed setting, runs times (LOADRUNS), with
    half the cores busy: as a user, or (user False) as root may, with the
    real-time priority the pauses then take."""
    out = []
    for _ in range(runs or LOADRUNS):
        busy = hogs()
        try:
            time.sleep(0.5)
            done = subprocess.run((asuser() if user else []) + [benchdelay, str(LOADCALLS), "rows"],
                                  capture_output=True, text=True, check=True, timeout=600)
        finally:
            for h in busy:
                h.kill()
                h.wait()
        out.append([line for line in done.stdout.splitlines() if line.startswith("key=")])
    return out
