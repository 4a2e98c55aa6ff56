// Which displays can show a window to a person, and, before SDL is asked for
// one, whether it answers at all, and soon. An X
// server that accepts connections and never replies (or a compositor that
// never does) would otherwise hang the window's opening for good. Each probe
// connects to the server's socket and waits, no longer than it is given, for
// the first bytes of its answer to a plain greeting. POSIX sockets only.
#pragma once

#include <cstdint>

enum probeanswer {
    PROBE_ANSWERED, // it replied: SDL may talk to it
    PROBE_SILENT,   // connected (or connecting) and no word within the time
    PROBE_NONE,     // nothing there: no socket, refused, a name that is no display
};

// The X server of a DISPLAY value ([host]:number[.screen]; a host that is
// empty or "unix" is this machine's socket, one beginning with '/' a socket's
// path, any other is reached over TCP at port 6000 + number): its reply to a
// connection setup.
probeanswer probex11(const char *display, int64_t timeoutns);

// The Wayland compositor at a socket's path: its reply to a sync.
probeanswer probewayland(const char *path, int64_t timeoutns);

// Whether a terminal's device name is a Linux virtual console (/dev/ttyN),
// and which: its number, or 0.
int consolenumber(const char *ttyname);

// SDL's video drivers that show a window to a person: those of a desktop, and
// the console's own display (KMS/DRM) only for the one sitting at it, the
// active virtual console. Any other (dummy, offscreen, evdev, a driver added
// later) shows nobody anything: no display.
bool showsaperson(const char *driver, bool onactiveconsole);

// Whether an SDL renderer draws on the CPU: by its flags or its name, or, on
// OpenGL, by the GL driver's name of its renderer (glrenderer, null when
// unknown): Mesa's software rasterisers.
bool rasterisesoncpu(const char *renderername, bool softwareflag, const char *glrenderer);
