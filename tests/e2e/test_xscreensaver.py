"""The saver under the real xscreensaver (Debian's), on a private X server:
listed as the one hack in a throwaway user's ~/.xscreensaver, it draws the
demo's frames on the blanked screen at -activate, a later shot a later
frame, and is gone after -deactivate. xscreensaver runs no hack as root, so
the test makes an unprivileged user of its own and runs it as that user,
with a copy of the program and its window module in that user's home."""

import os
import pwd
import shutil
import subprocess
import tempfile
import time
import unittest

import harness
from harness import HANG, Xvfb
from test_saver import frameinshot

CONFIG = """mode: one
selected: 0
lock: False
splash: False
fade: False
unfade: False
timeout: 0:30:00
programs: "DRAXUM" {program} --root \\n
"""


class ThrowawayUser:
    """A user with no home of its own in the system (useradd -M), its home a
    temporary folder; gone again, with every process it left, at the end."""

    def __init__(self):
        self.name = f"draxumsaver{os.getpid()}"
        subprocess.run(["useradd", "-M", "-d", "/nonexistent", "-s", "/usr/sbin/nologin",
                        self.name], check=True, capture_output=True, timeout=HANG)
        entry = pwd.getpwnam(self.name)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid
        self.home = tempfile.mkdtemp(prefix="draxumsaver")
        os.chmod(self.home, 0o755)
        os.chown(self.home, self.uid, self.gid)

    def env(self, display):
        return ["env", "-i", f"HOME={self.home}", f"DISPLAY={display}", "PATH=/usr/bin:/bin"]

    def run(self, display, *args):
        return subprocess.run(["runuser", "-u", self.name, "--", *self.env(display), *args],
                              capture_output=True, text=True, timeout=HANG)

    def start(self, display, *args, log):
        return subprocess.Popen(["runuser", "-u", self.name, "--", *self.env(display), *args],
                                stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                preexec_fn=harness.diewithparent)

    def pids(self, name):
        """The user's running processes of that name (the dead ones not reaped
        yet are gone already)."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/stat") as f:
                    stat = f.read()
                owner = os.stat(f"/proc/{pid}").st_uid
            except OSError:
                continue
            comm = stat[stat.index("(") + 1:stat.rindex(")")]
            state = stat[stat.rindex(")") + 2]
            if owner == self.uid and comm == name and state != "Z":
                found.append(int(pid))
        return found

    def close(self):
        subprocess.run(["pkill", "-KILL", "-u", self.name], capture_output=True, timeout=HANG)
        harness.waitfor("the user's processes gone", lambda: not self.pids("xscreensaver") and
                        not self.pids("draxum"), HANG)
        subprocess.run(["userdel", self.name], capture_output=True, timeout=HANG)
        shutil.rmtree(self.home, ignore_errors=True)


@unittest.skipUnless(os.geteuid() == 0, "making a user to run xscreensaver as needs root")
class XScreenSaver(unittest.TestCase):
    def test_activatedrawsdeactivateends(self):
        user = ThrowawayUser()
        log = tempfile.TemporaryFile()
        try:
            bindir = os.path.join(user.home, "bin")
            os.mkdir(bindir)
            for name in ("draxum", "draxum-window.so"):
                shutil.copy(os.path.join(os.path.dirname(harness.BINARY), name),
                            os.path.join(bindir, name))
            program = os.path.join(bindir, "draxum")
            config = os.path.join(user.home, ".xscreensaver")
            with open(config, "w") as f:
                f.write(CONFIG.format(program=program))
            os.chown(config, user.uid, user.gid)
            with Xvfb(800, 600) as xserver:
                saver = user.start(xserver.display, "xscreensaver", "-no-splash", log=log)
                try:
                    # It takes commands once it has its windows up.
                    def activated():
                        return user.run(xserver.display, "xscreensaver-command",
                                        "-activate").returncode == 0
                    harness.waitfor("xscreensaver to take -activate", activated, HANG, 0.1)
                    started = time.monotonic()
                    hack = harness.waitfor("the hack running", lambda: user.pids("draxum"),
                                           HANG)
                    self.assertEqual(len(hack), 1)
                    first = harness.waitshot("a frame on the blanked screen", xserver, None,
                                             harness.lit)
                    n = frameinshot(first, started)
                    self.assertIsNotNone(n, "the blanked screen shows none of the frames")
                    self.assertGreaterEqual(n, 1)
                    later = harness.waitchange(xserver, None)
                    m = frameinshot(later, started)
                    self.assertIsNotNone(m, "a later shot shows none of the frames")
                    self.assertGreater(m, n)

                    done = user.run(xserver.display, "xscreensaver-command", "-deactivate")
                    self.assertEqual(done.returncode, 0, done.stderr)
                    harness.waitfor("the hack gone", lambda: not user.pids("draxum"), HANG)
                finally:
                    saver.terminate()
                    saver.wait(timeout=HANG)
        except BaseException:
            log.seek(0)
            print(log.read().decode(errors="replace"))
            raise
        finally:
            log.close()
            user.close()


if __name__ == "__main__":
    harness.main()
