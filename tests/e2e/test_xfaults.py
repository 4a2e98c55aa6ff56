"""The window on an X server that lets it down, as a person meets it: shared
memory the server cannot reach (a container, ssh -X: here a private IPC
namespace), a second segment not to be had, a server that stops answering
(a stalled link, here SIGSTOP), and one that cannot allocate what a request
asks for; and a screen of 8 bits a pixel with a colour map, where the 16
colours are allocated. The picture goes on where it can; where it cannot, the program
says why in one line; either way the way out works and leaves the terminal
as it was."""

import ctypes
import os
import re
import resource
import signal
import subprocess
import unittest

import harness
from harness import BANNER, PALETTE, Program, Xvfb, onpty

# The line when the window's own path cannot start and SDL's surface takes over.
SURFACE = re.compile(rb"\A\r\ndraxum: the window's own X path cannot start \([^\r\n]+\); "
                     rb"it draws through SDL's window surface\r\n\Z")

# The one line the program gives when the server stops answering.
NOTANSWERING = re.compile(rb"\A\r\ndraxum: the X server \(:\d+\) does not answer; "
                          rb"gave up on the window\r\n\Z")


def unshared(prefix):
    # unshare and nsenter need the right to make namespaces (root here).
    done = subprocess.run([*prefix, "true"], capture_output=True, timeout=harness.HANG)
    if done.returncode:
        raise unittest.SkipTest(f"{' '.join(prefix)} cannot run here: {done.stderr!r}")


class XFaults(unittest.TestCase):
    def assertshowsandends(self, xserver, prog):
        """The whole picture in the window, then Esc there ends the run: 0,
        the terminal as it was, nothing said but the prompt's line ended."""
        prog.start()
        wid = prog.findwindow(xserver)
        harness.wholepicture(xserver, wid, 640, 480)
        harness.waitchange(xserver, wid)
        harness.presskey(xserver, wid, "Escape")
        self.assertEqual(prog.wait(), 0)
        self.assertEqual(prog.modes(), prog.modesbefore)
        self.assertEqual(prog.output, onpty(BANNER) + b"\r\n")

    def test_no_shared_memory_the_server_can_reach(self):
        # Its own IPC namespace: its segments are there, the server's look
        # finds none of them (XShmAttach fails while MIT-SHM is offered).
        unshared(["unshare", "-i"])
        with Xvfb(800, 600) as xserver:
            self.assertIn("MIT-SHM", xserver.extensions())
            with Program(xserver.env(), prefix=["unshare", "-i"]) as prog:
                self.assertshowsandends(xserver, prog)

    def test_second_segment_not_to_be_had(self):
        # The server and the program share an IPC namespace that holds one
        # segment at most: the first buffer's is had, the second's is not.
        unshared(["unshare", "-i"])
        onesegment = ["unshare", "-i", "sh", "-c",
                      'echo 1 > /proc/sys/kernel/shmmni && exec "$0" "$@"']
        with Xvfb(800, 600, prefix=onesegment) as xserver:
            beside = ["nsenter", f"--ipc=/proc/{xserver.proc.pid}/ns/ipc"]
            unshared(beside)
            with Program(xserver.env(), prefix=beside) as prog:
                self.assertshowsandends(xserver, prog)

    def test_frozen_server(self):
        # Esc typed on the terminal, and separately each ending signal: the
        # program ends though the server answers nothing, the terminal's
        # modes back.
        for how in ("Esc", signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(how), Xvfb(800, 600) as xserver, \
                    Program(xserver.env()) as prog:
                prog.start()
                harness.waitdrawn(xserver, prog.findwindow(xserver))
                xserver.proc.send_signal(signal.SIGSTOP)
                try:
                    if how == "Esc":
                        prog.type(b"\x1b")
                        self.assertEqual(prog.wait(), 1)
                        self.assertRegex(prog.output[len(onpty(BANNER)):], NOTANSWERING)
                    else:
                        prog.proc.send_signal(how)
                        self.assertEqual(prog.wait(), -how)
                    self.assertEqual(prog.modes(), prog.modesbefore)
                    self.assertTrue(prog.output.startswith(onpty(BANNER)), prog.output)
                finally:
                    xserver.proc.send_signal(signal.SIGCONT)

    def test_server_out_of_memory_for_the_picture(self):
        # Without RENDER the CPU scales the picture, and the server holds it
        # at that scale: a window of 5200x3900 asks for a pixmap of 79 MB. A
        # server with less address space left fails it (BadAlloc), and the
        # puts into it after. The picture goes on smaller, centred; the part
        # of the window on the screen shows it, and Esc there ends the run.
        with Xvfb(1024, 768, extra=["-extension", "RENDER"]) as xserver, \
                Program(xserver.env()) as prog:
            prog.start()
            wid = prog.findwindow(xserver)
            harness.wholepicture(xserver, wid, 640, 480)
            with open(f"/proc/{xserver.proc.pid}/status") as status:
                vmkb = next(int(line.split()[1]) for line in status if line.startswith("VmSize:"))
            room = (vmkb + 40 * 1024) * 1024
            resource.prlimit(xserver.proc.pid, resource.RLIMIT_AS, (room, room))
            # The picture at 4x (2560x1920) from the window's (1320,990): the
            # window moved so that corner is the screen's.
            with harness.XConnection(xserver) as x:
                x.x11.XMoveResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                                    ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                                    ctypes.c_uint]
                x.x11.XMoveResizeWindow(x.dpy, wid, -1320, -990, 5200, 3900)
                x.x11.XSync(x.dpy, 0)

            def atfour():
                shot = harness.screenshot(xserver)
                try:
                    colours = shot.blocks(4).colours()
                except AssertionError:
                    return None
                if set(colours) - set(PALETTE) or len(colours) < 2:
                    return None
                return shot
            before = harness.waitfor("the picture at 4x on the screen", atfour, harness.HANG)
            harness.waitfor("the picture to go on", lambda: (
                (shot := atfour()) is not None and shot.changedfrom(before)), harness.HANG)
            self.assertTrue(prog.alive())
            harness.presskey(xserver, wid, "Escape")
            self.assertEqual(prog.wait(), 0)
            self.assertEqual(prog.modes(), prog.modesbefore)
            self.assertEqual(prog.output, onpty(BANNER) + b"\r\n")

    def test_no_second_connection(self):
        # Descriptors so few that the window's own path cannot have what it
        # needs (its connection, its wake-up): from the first number of them
        # that gives a window at all up to the first that gives our own path
        # (its display thread), the window is drawn through SDL's surface,
        # never a GL renderer, which here would rasterise on the CPU with
        # threads of its own; and the program says so.
        # A server of its own for each: an Esc whose release never came (the
        # window gone first) would be held on a shared one.
        fallbacks = 0
        for most in range(4, 32):
            fewfiles = ["sh", "-c", f'ulimit -n {most} && exec "$0" "$@"']
            with self.subTest(descriptors=most), Xvfb(800, 600) as xserver, \
                    Program(xserver.env(), args=["--window"], prefix=fewfiles) as prog:
                prog.start()
                shown = harness.waitfor("a window or the end", lambda: (
                    "ended" if not prog.alive() else
                    harness.windows(xserver, prog.proc)), harness.HANG)
                if shown == "ended":
                    continue
                wid = shown[0]
                harness.wholepicture(xserver, wid, 640, 480)
                harness.waitchange(xserver, wid)
                threads = len(os.listdir(f"/proc/{prog.proc.pid}/task"))
                harness.presskey(xserver, wid, "Escape")
                self.assertEqual(prog.wait(), 0)
                self.assertEqual(prog.modes(), prog.modesbefore)
                if threads == 2 and prog.output == onpty(BANNER) + b"\r\n":
                    break  # our own path, with its display thread
                self.assertEqual(threads, 1, "the threads of a GL renderer")
                self.assertRegex(prog.output[len(onpty(BANNER)):], SURFACE)
                fallbacks += 1
        self.assertGreater(fallbacks, 0, "no number of descriptors gave the fallback a window")

    def test_colour_mapped_screen(self):
        # Xvfb at depth 8 gives a PseudoColor default visual (and a 3-3-2
        # direct-colour one beside it, which cannot show the palette).
        with Xvfb(800, 600, depth=8) as xserver, Program(xserver.env()) as prog:
            self.assertshowsandends(xserver, prog)


if __name__ == "__main__":
    harness.main()
