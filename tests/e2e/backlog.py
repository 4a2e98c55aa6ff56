"""Keys faster than the frames take them, for the tests and the benchmarks of
Esc behind a backlog: a key held down with the X server's own auto-repeat,
many keys sent to the window at once, a paste into the terminal; and the
demo brought to its slowest speed first, where it takes one key a frame."""

import ctypes
import time

import harness

XKBUSECOREKBD = 0x100


def fastrepeat(xserver, delay_ms=100, interval_ms=5):
    """The server's auto-repeat on, and fast: after delay_ms, a repeat every
    interval_ms, so a held key sends some 200 keys a second."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XkbSetAutoRepeatRate.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint,
                                         ctypes.c_uint]
    x11.XAutoRepeatOn.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(xserver.display.encode())
    if not dpy:
        raise AssertionError(f"cannot open display {xserver.display}")
    try:
        x11.XAutoRepeatOn(dpy)
        if not x11.XkbSetAutoRepeatRate(dpy, XKBUSECOREKBD, delay_ms, interval_ms):
            raise AssertionError("the X server took no auto-repeat rate")
        x11.XSync(dpy, 0)
    finally:
        x11.XCloseDisplay(dpy)


def holdkey(xserver, wid, key, seconds):
    """key held down in the focused window for that long, as a person holds
    it (the server repeats it), then let go."""
    xserver.run("xdotool", "windowfocus", "--sync", str(wid))
    xserver.run("xdotool", "keydown", key)
    try:
        time.sleep(seconds)
    finally:
        xserver.run("xdotool", "keyup", key)


def sendkeys(xserver, wid, key, count):
    """count presses of key sent to the window at once."""
    with harness.XConnection(xserver) as x:
        for _ in range(count):
            x.presskey(wid, key)


def slowest(xserver, wid):
    """"0" pressed in the window, and frames as slow as its pause."""
    harness.presskey(xserver, wid, "0")
    harness.waitslow(xserver, wid)


def paste(prog, count):
    """count bytes typed into the terminal in one write, as a paste comes."""
    prog.type(b"p" * count)
