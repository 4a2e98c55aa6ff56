"""The window pushed about while the lines run: a storm of resizes (down to a
single pixel and up past the screen), moves, unmaps and maps (what minimising
does without a window manager) and the focus going to another window and
back. The program takes it without a crash; afterwards its picture fills the
window, centred on black (at the largest whole scale where that fills it),
and its frames go on. Mapped again after a while hidden, the window shows the screen as it is
now, exactly; and the frames go on while it is hidden: an Esc typed then
ends the run without the window coming back."""

import random
import subprocess
import time
import unittest

import harness
from harness import Program, Xvfb, filledpicture

# Sizes the window is left at after the storm: filled with a border left and
# right, 2 exactly in one direction, filled with the width to spare.
FINALSIZES = [(1000, 700), (1500, 960), (2000, 1100)]
XSCREEN = (2100, 1200)


def storm(xserver, wid, other, rng, seconds):
    """Random window operations, several to an xdotool run, for that long."""
    deadline = time.monotonic() + seconds
    mapped = True  # the X server refuses the focus to an unmapped window
    while time.monotonic() < deadline:
        ops = []
        for _ in range(8):
            kind = rng.randrange(6)
            if kind == 4 and not mapped:
                kind = 3
            if kind == 0:
                ops += ["windowsize", wid, rng.choice([1, 7, 639, 640, 641, 1280,
                                                       rng.randrange(1, 2600)]),
                        rng.choice([1, 5, 479, 480, 481, 960, rng.randrange(1, 1500)])]
            elif kind == 1:
                ops += ["windowmove", wid, rng.randrange(-300, 2000), rng.randrange(-300, 1100)]
            elif kind == 2:
                ops += ["windowunmap", wid]
                mapped = False
            elif kind == 3:
                ops += ["windowmap", wid]
                mapped = True
            elif kind == 4:
                ops += ["windowfocus", rng.choice([wid, other])]
            else:
                ops += ["windowraise", rng.choice([wid, other])]
        xserver.run("xdotool", *map(str, ops))
        time.sleep(rng.uniform(0, 0.03))


class WindowAbuse(unittest.TestCase):
    def test_storm_then_picture_and_frames_go_on(self):
        rng = random.Random(6)
        with Xvfb(*XSCREEN) as xserver, Program(xserver.env()) as prog:
            other = subprocess.Popen(["xlogo", "-geometry", "300x200+50+50"], env=xserver.env(),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     preexec_fn=harness.diewithparent)
            try:
                logo = harness.waitfor("the other window", lambda: subprocess.run(
                    ["xdotool", "search", "--onlyvisible", "--class", "xlogo"], env=xserver.env(),
                    capture_output=True, timeout=harness.HANG).stdout.split(), harness.HANG)[0]
                prog.start()
                wid = prog.findwindow(xserver)
                harness.waitdrawn(xserver, wid)
                storm(xserver, wid, int(logo), rng, 3)
                self.assertTrue(prog.alive(), f"ended ({prog.proc.returncode}) in the storm: "
                                f"{prog.output[-300:]!r}")

                # Out of the way of the shots: a window on top shows in them.
                other.kill()
                other.wait()
                xserver.run("xdotool", "windowmap", "--sync", str(wid))
                for w, h in FINALSIZES:
                    with self.subTest(size=f"{w}x{h}"):
                        xserver.run("xdotool", "windowmove", str(wid), "0", "0",
                                    "windowsize", str(wid), str(w), str(h))
                        harness.waitfor(f"the window at {w}x{h}",
                                        lambda: harness.windowsize(xserver, wid) == (w, h),
                                        harness.HANG)
                        first = filledpicture(xserver, wid, w, h)
                        harness.waitfor("the frames to go on", lambda: filledpicture(
                            xserver, wid, w, h).changedfrom(first), harness.HANG)

                prog.type(b"\x1b")
                self.assertEqual(prog.wait(), 0)
                self.assertEqual(prog.modes(), prog.modesbefore)
            finally:
                other.kill()
                other.wait()

    def test_hidden_then_mapped(self):
        # "0" comes with the start key and the first frame takes it, so each
        # shot can be told apart as the screen after so many frames. Mapped
        # again, the window must come to show the screen after more frames
        # than it did before: a blank or stale picture, or one without what
        # was drawn while it was hidden, is the screen after none of them.
        with Xvfb(800, 600) as xserver, Program(xserver.env()) as prog, \
                harness.Counted(xserver, prog) as frames:
            wid = frames.wid
            before = frames.waitframe()

            xserver.run("xdotool", "windowunmap", "--sync", str(wid))
            time.sleep(0.5)  # some frames while hidden
            xserver.run("xdotool", "windowmap", "--sync", str(wid))
            frames.waitframe(first=before + 1)

            # The frames take the keys; had they stopped while the window was
            # hidden, the Esc would wait for it to come back.
            xserver.run("xdotool", "windowunmap", "--sync", str(wid))
            prog.type(b"\x1b")
            try:
                status = prog.wait()
            except AssertionError as e:
                self.fail(f"the frames stopped while the window was hidden: {e}")
            self.assertEqual(status, 0)
            self.assertEqual(prog.modes(), prog.modesbefore)


if __name__ == "__main__":
    harness.main()
