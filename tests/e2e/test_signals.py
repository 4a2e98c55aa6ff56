"""Every signal whose default action ends a program, sent to the demo in the
middle of its frames, with the picture in a window and in the terminal: it
ends by that signal (the status the shell reports is the default action's),
with the terminal's modes as `stty -g` showed them before, on its main
screen with the cursor shown. A signal the demo was started with ignored
stays ignored.

And a terminal nobody reads any more (a stalled link, a pty whose reader
hangs): Esc or SIGTERM, in either order, still ends the demo.

The runs are many, so they go several at once, each on a pty of its own,
the windows on one X server."""

import concurrent.futures
import os
import resource
import signal
import subprocess
import unittest

import harness
from harness import ENTERALTSCREEN, Program, View, Xvfb, leftonmainscreen, waitfor

# The core-dumping ones among them dump nothing here.
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

ENDING = [signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGILL, signal.SIGTRAP,
          signal.SIGABRT, signal.SIGBUS, signal.SIGFPE, signal.SIGUSR1, signal.SIGSEGV,
          signal.SIGUSR2, signal.SIGALRM, signal.SIGTERM, signal.SIGSTKFLT, signal.SIGXCPU,
          signal.SIGXFSZ, signal.SIGVTALRM, signal.SIGPROF, signal.SIGIO, signal.SIGPWR,
          signal.SIGSYS] + list(range(signal.SIGRTMIN, signal.SIGRTMAX + 1))

RUNSATONCE = 8


def stty(ttyname):
    return subprocess.run(["stty", "-g", "-F", ttyname], capture_output=True, text=True,
                          timeout=harness.HANG, check=True).stdout


def freshstty():
    """stty -g of a pty as every program here is given one, before anything
    changed it (the demo's own may be raw before a stty could look)."""
    master, slave = os.openpty()
    try:
        return stty(os.ttyname(slave))
    finally:
        os.close(slave)
        os.close(master)


def name(sig):
    if sig >= signal.SIGRTMIN:
        return f"SIGRTMIN+{sig - signal.SIGRTMIN}"
    return signal.Signals(sig).name


def endby(sig, xserver, env):
    """One run ended by sig, its picture in xserver's window or (None) in the
    terminal: what is wrong with it, or None."""
    before = freshstty()
    # A sanitizer build's own handlers of the crash signals stand aside, as a
    # plain build has none: the way out is what is tried.
    env = dict(env, ASAN_OPTIONS=env.get("ASAN_OPTIONS", "") +
               ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0")
    with Program(env) as prog:
        prog.start()
        if xserver:
            prog.findwindow(xserver)
        else:
            prog.readuntil("the picture", lambda out: harness.litcells(out) > 0, harness.HANG)
        prog.proc.send_signal(sig)
        status = prog.wait()
        wrong = []
        if status != -sig:
            wrong.append(f"ended with {status}")
        if stty(prog.ttyname) != before or prog.modes() != prog.modesbefore:
            wrong.append("stty -g differs")
        if not leftonmainscreen(prog.output):
            wrong.append(f"not on the main screen with the cursor shown: {prog.output[-200:]!r}")
        if not xserver and ENTERALTSCREEN not in prog.output:
            wrong.append("no picture in the terminal")
        return "; ".join(wrong) or None


def tryendby(run):
    try:
        return endby(*run)
    except AssertionError as e:
        return str(e)


class Signals(unittest.TestCase):
    def test_every_ending_signal_in_both_views(self):
        with Xvfb(1600, 1200) as xserver, View("terminal") as terminal:
            runs = [(sig, xserver, xserver.env()) for sig in ENDING]
            runs += [(sig, None, terminal.env) for sig in ENDING]
            with concurrent.futures.ThreadPoolExecutor(RUNSATONCE) as pool:
                results = list(pool.map(tryendby, runs))
        for (sig, xserver, _), wrong in zip(runs, results):
            with self.subTest(signal=f"{sig} ({name(sig)})",
                              view="window" if xserver else "terminal"):
                self.assertIsNone(wrong)

    def test_a_signal_ignored_at_start_stays_ignored(self):
        with View("terminal") as view:
            # As nohup does for SIGHUP: ignored before exec, so kept ignored.
            previous = signal.signal(signal.SIGUSR1, signal.SIG_IGN)
            try:
                prog = Program(view.env)
            finally:
                signal.signal(signal.SIGUSR1, previous)
            with prog:
                prog.start()
                view.waitpicture(prog)
                prog.proc.send_signal(signal.SIGUSR1)
                view.waitchange(prog)
                self.assertTrue(prog.alive(), f"ended with {prog.proc.returncode}")
                prog.type(b"\x1b")
                self.assertEqual(prog.wait(), 0)
                self.assertEqual(prog.modes(), prog.modesbefore)


def stall(prog):
    """Fill what the pty holds for a reader that no longer reads."""
    fd = os.open(prog.ttyname, os.O_WRONLY | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        while True:
            os.write(fd, b"." * 4096)
    except BlockingIOError:
        pass
    finally:
        os.close(fd)


class StalledTerminal(unittest.TestCase):
    def test_esc_and_sigterm_end_it_either_way(self):
        for viewname in ("terminal", "window"):
            for escfirst in (True, False):
                with self.subTest(view=viewname, first="Esc" if escfirst else "SIGTERM"), \
                        View(viewname) as view, Program(view.env) as prog:
                    prog.start()
                    view.waitpicture(prog)
                    stall(prog)
                    if escfirst:
                        prog.type(b"\x1b")
                    prog.proc.send_signal(signal.SIGTERM)
                    if not escfirst:
                        prog.type(b"\x1b")
                    # Not prog.wait(), which reads the pty; nobody reads it now.
                    try:
                        status = prog.proc.wait(timeout=harness.HANG)
                    except subprocess.TimeoutExpired:
                        self.fail("still running with the terminal stalled")
                    self.assertIn(status, (0, -signal.SIGTERM))


if __name__ == "__main__":
    harness.main()
