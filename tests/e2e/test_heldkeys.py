"""A key already held when the window takes the focus, as when another
window has just closed with Esc and the key is not yet up: it is no press,
nor are the server's repeats of it; once let go, a new press counts."""

import ctypes
import subprocess
import unittest

import harness
from harness import BANNER, Program, Xvfb, onpty

KEYPRESS, KEYPRESSMASK = 2, 1


class HeldKeys(unittest.TestCase):
    def test_esc_held_as_the_window_opens(self):
        with Xvfb(800, 600) as xserver, Program(xserver.env()) as prog, \
                harness.XConnection(xserver) as watch:
            x11 = watch.x11
            x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
            x11.XPending.argtypes = [ctypes.c_void_p]
            x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(harness._XEvent)]
            esc = x11.XKeysymToKeycode(watch.dpy, x11.XStringToKeysym(b"Escape"))
            prog.readuntil("the prompt", lambda out: out.endswith(b"BEGIN"), harness.HANG)
            prog.waitraw()
            xserver.run("xdotool", "keydown", "Escape")
            try:
                prog.type(b"x")
                wid = prog.findwindow(xserver)
                harness.waitdrawn(xserver, wid)
                # The window's key presses seen from a connection of our own.
                x11.XSelectInput(watch.dpy, wid, KEYPRESSMASK)
                x11.XSync(watch.dpy, 0)
                xserver.run("xdotool", "windowfocus", "--sync", str(wid))

                def escrepeated():
                    # A press of the held Esc delivered to the focused window.
                    event = harness._XEvent()
                    while x11.XPending(watch.dpy):
                        x11.XNextEvent(watch.dpy, ctypes.byref(event))
                        if event.xkey.type == KEYPRESS and event.xkey.keycode == esc:
                            return True
                    return False
                harness.waitfor("the server to repeat the held Esc in the window", escrepeated,
                                harness.HANG)
                # A key typed after it, which the demo takes only if Esc did
                # not end it first: "0" slows the frames.
                xserver.run("xdotool", "key", "0")
                harness.waitslow(xserver, wid)
                self.assertTrue(prog.alive(), f"ended with {prog.proc.returncode}")
            finally:
                subprocess.run(["xdotool", "keyup", "Escape"], env=xserver.env(),
                               capture_output=True, timeout=harness.HANG)
            # Let go, then pressed anew: that one ends it.
            xserver.run("xdotool", "key", "Escape")
            self.assertEqual(prog.wait(), 0)
            self.assertEqual(prog.modes(), prog.modesbefore)
            self.assertEqual(prog.output, onpty(BANNER) + b"\r\n")


if __name__ == "__main__":
    harness.main()
