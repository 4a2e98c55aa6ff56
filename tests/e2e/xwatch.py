"""An X client of the tests' own that watches a program's windows from
outside as a person would see them: every window created and mapped on the
root (SubstructureNotify), the drawing into one (DAMAGE), and its pixels
read back through shared memory (XShmGetImage)."""

import ctypes
import os
import select
import time


CREATENOTIFY, MAPNOTIFY = 16, 19
SUBSTRUCTURENOTIFYMASK = 1 << 19
ZPIXMAP = 2
# The colour's planes alone: a pixel's pad bits come back as 0.
COLOURPLANES = 0x00FFFFFF


class _MapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


class _CreateEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("parent", ctypes.c_ulong), ("window", ctypes.c_ulong)]


class _Rectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort)]


class _DamageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("drawable", ctypes.c_ulong), ("damage", ctypes.c_ulong),
                ("level", ctypes.c_int), ("more", ctypes.c_int), ("timestamp", ctypes.c_ulong),
                ("area", _Rectangle), ("geometry", _Rectangle)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", _MapEvent), ("xcreate", _CreateEvent),
                ("xdamage", _DamageEvent), ("pad", ctypes.c_long * 24)]


class _Image(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class Watcher:
    """A connection of our own that hears of every window mapped on the
    root, and reads a window's pixels back."""

    def __init__(self, xserver):
        x11 = self.x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
        x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.POINTER(_Image)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + \
            [ctypes.POINTER(ctypes.c_ulong)] + [ctypes.POINTER(ctypes.c_int)] * 2 + \
            [ctypes.POINTER(ctypes.c_uint)] * 4
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        self.dpy = x11.XOpenDisplay(xserver.display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {xserver.display}")
        # A window gone under XGetImage (the program ended) is no error of ours.
        self._handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
            lambda d, e: 0)
        x11.XSetErrorHandler(ctypes.cast(self._handler, ctypes.c_void_p))
        x11.XSelectInput(self.dpy, x11.XDefaultRootWindow(self.dpy), SUBSTRUCTURENOTIFYMASK)
        x11.XSync(self.dpy, 0)
        self.fd = x11.XConnectionNumber(self.dpy)
        self.created, self.maps, self.damaged = [], [], []
        self.damagebase = None
        self.shm = _ShmImage(self.dpy)

    def _take(self, event):
        if event.type == CREATENOTIFY:
            self.created.append(event.xcreate.window)
        elif event.type == MAPNOTIFY:
            self.maps.append((event.xmap.window, time.monotonic_ns()))
        elif self.damagebase is not None and event.type == self.damagebase:
            self.damaged.append(event.xdamage.drawable)

    def until(self, done, timeout):
        """Events taken until done() holds (True), or for timeout seconds (False)."""
        end = time.monotonic() + timeout
        event = _Event()
        while True:
            while self.x11.XPending(self.dpy):
                self.x11.XNextEvent(self.dpy, ctypes.byref(event))
                self._take(event)
            if done():
                return True
            left = end - time.monotonic()
            if left <= 0:
                return False
            select.select([self.fd], [], [], left)

    def mapped(self, timeout):
        """The next window mapped on the root, and when (monotonic ns); or
        None after timeout seconds."""
        seen = len(self.maps)
        if not self.until(lambda: len(self.maps) > seen, timeout):
            return None
        return self.maps[seen]

    def watchdrawing(self, wid):
        """From now on each drawing into the window is heard (damaged)."""
        if self.damagebase is None:
            xdamage = self.xdamage = ctypes.CDLL("libXdamage.so.1")
            xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p] + \
                [ctypes.POINTER(ctypes.c_int)] * 2
            xdamage.XDamageCreate.restype = ctypes.c_ulong
            xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
            event, error = ctypes.c_int(), ctypes.c_int()
            if not xdamage.XDamageQueryExtension(self.dpy, ctypes.byref(event),
                                                 ctypes.byref(error)):
                raise RuntimeError("the X server has no DAMAGE")
            self.damagebase = event.value
        self.xdamage.XDamageCreate(self.dpy, wid, 0)  # every rectangle drawn, raw
        self.x11.XSync(self.dpy, 0)

    def size(self, wid):
        root = ctypes.c_ulong()
        x, y = ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = (ctypes.c_uint() for _ in range(4))
        if not self.x11.XGetGeometry(self.dpy, wid, ctypes.byref(root), ctypes.byref(x),
                                     ctypes.byref(y), ctypes.byref(w), ctypes.byref(h),
                                     ctypes.byref(border), ctypes.byref(depth)):
            return 0, 0
        return w.value, h.value

    def lit(self, wid):
        """Whether any pixel of the window is not black: the whole window
        read back through shared memory (XShmGetImage: about 3 ms at 2x here,
        where XGetImage down the connection takes 14)."""
        width, height = self.size(wid)
        return bool(width) and self.shm.lit(wid, width, height)

    def rgb(self, wid):
        """The window's pixels, 3 bytes (r, g, b) each, row by row, and its
        size; its top-left corner as much as the screen holds of it."""
        width, height = self.size(wid)
        data = self.shm.get(wid, width, height)
        out = bytearray(width * height * 3)
        for c, at in ((0, 2), (1, 1), (2, 0)):  # 32-bit pixels of a 24-bit visual, BGRX in memory
            out[c::3] = data[at::4]
        return width, height, bytes(out)

    def close(self):
        self.shm.free()
        self.x11.XCloseDisplay(self.dpy)


class _ShmSegment(ctypes.Structure):
    _fields_ = [("shmseg", ctypes.c_ulong), ("shmid", ctypes.c_int),
                ("shmaddr", ctypes.c_void_p), ("readOnly", ctypes.c_int)]


class _ShmImage:
    """An image in memory shared with the server, as large as the screen at
    4 bytes a pixel, for XShmGetImage of any window on it; made before the
    key, so the first look costs no more than the others."""

    IPC_PRIVATE, IPC_CREAT, IPC_RMID = 0, 0o1000, 0

    def __init__(self, dpy):
        self.dpy = dpy
        self.libc = libc = ctypes.CDLL(None, use_errno=True)
        xext = self.xext = ctypes.CDLL("libXext.so.6")
        x11 = self.x11 = ctypes.CDLL("libX11.so.6")
        libc.shmat.restype = ctypes.c_void_p
        libc.shmat.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        libc.shmdt.argtypes = [ctypes.c_void_p]
        libc.shmctl.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p]
        libc.memcmp.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        for name in ("XDefaultScreen",):
            getattr(x11, name).argtypes = [ctypes.c_void_p]
        x11.XDefaultVisual.restype = ctypes.c_void_p
        for name in ("XDefaultVisual", "XDefaultDepth", "XDisplayWidth", "XDisplayHeight"):
            getattr(x11, name).argtypes = [ctypes.c_void_p, ctypes.c_int]
        xext.XShmCreateImage.restype = ctypes.POINTER(_Image)
        xext.XShmCreateImage.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint,
                                         ctypes.c_int, ctypes.c_void_p,
                                         ctypes.POINTER(_ShmSegment), ctypes.c_uint,
                                         ctypes.c_uint]
        xext.XShmAttach.argtypes = [ctypes.c_void_p, ctypes.POINTER(_ShmSegment)]
        xext.XShmDetach.argtypes = [ctypes.c_void_p, ctypes.POINTER(_ShmSegment)]
        xext.XShmGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_Image),
                                      ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        screen = x11.XDefaultScreen(dpy)
        width, height = x11.XDisplayWidth(dpy, screen), x11.XDisplayHeight(dpy, screen)
        self.seg = _ShmSegment()
        self.image = xext.XShmCreateImage(dpy, x11.XDefaultVisual(dpy, screen),
                                          x11.XDefaultDepth(dpy, screen), ZPIXMAP, None,
                                          ctypes.byref(self.seg), width, height)
        im = self.image.contents
        if im.bits_per_pixel != 32:
            raise RuntimeError("the watcher reads screens of 32 bits a pixel only")
        size = im.bytes_per_line * height
        self.seg.shmid = libc.shmget(self.IPC_PRIVATE, size, self.IPC_CREAT | 0o600)
        self.seg.shmaddr = libc.shmat(self.seg.shmid, None, 0)
        im.data = self.seg.shmaddr
        self.zeros = (ctypes.c_ubyte * size)()
        xext.XShmAttach(dpy, ctypes.byref(self.seg))
        x11.XSync(dpy, 0)
        libc.shmctl(self.seg.shmid, self.IPC_RMID, None)
        # The first read into the segment costs the server some 8 ms more
        # than the rest (its pages touched for the first time): paid here.
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        xext.XShmGetImage(dpy, x11.XDefaultRootWindow(dpy), self.image, 0, 0, COLOURPLANES)

    def lit(self, wid, width, height):
        im = self.image.contents
        im.width, im.height, im.bytes_per_line = width, height, width * 4
        if not self.xext.XShmGetImage(self.dpy, wid, self.image, 0, 0, COLOURPLANES):
            return False
        return self.libc.memcmp(self.seg.shmaddr, self.zeros, width * height * 4) != 0

    def get(self, wid, width, height):
        """The window's top-left width x height as 32-bit pixels, row by row."""
        im = self.image.contents
        im.width, im.height, im.bytes_per_line = width, height, width * 4
        if not self.xext.XShmGetImage(self.dpy, wid, self.image, 0, 0, COLOURPLANES):
            raise RuntimeError(f"could not read window {wid:#x} back")
        return ctypes.string_at(self.seg.shmaddr, width * height * 4)

    def free(self):
        self.xext.XShmDetach(self.dpy, ctypes.byref(self.seg))
        self.x11.XSync(self.dpy, 0)
        self.libc.shmdt(self.seg.shmaddr)

