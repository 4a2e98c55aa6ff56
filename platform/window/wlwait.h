// Waits on a Wayland compositor, each no longer than its deadline (a nowns()
// time). A compositor that stopped (frozen, or stalled behind a hung client
// of its own) never answers, and libwayland's own waits (a round trip, a
// blocking dispatch) would then wait for good: a way out that took one would
// never end. All on the thread that reads the compositor's socket.
#pragma once

#include <cstddef>
#include <cstdint>

struct wl_display;
struct wl_event_queue;

// poll's timeout for a wait at now until deadline: whole milliseconds rounded
// up, so a wait neither ends before its deadline nor spins on 0 just short of
// it; 0 once the deadline is past; at most INT_MAX, never the -1 that would
// wait for ever.
int wlpollms(int64_t now, int64_t deadline);

// Every request made so far written to the compositor's socket, waiting for
// room while it is full: false at the deadline or when the connection failed.
bool wlflushby(wl_display *display, int64_t deadline);

// A round trip on queue, its events dispatched on the way (those for other
// queues are read and left queued): whether the compositor answered by the
// deadline.
bool wlroundtripby(wl_display *display, wl_event_queue *queue, int64_t deadline);

// Whether the compositor answers by the deadline: a round trip on a queue of
// its own, so no one else's events are dispatched.
bool wlanswersby(wl_display *display, int64_t deadline);

// The one line for a connection to compositor name (WAYLAND_DISPLAY) that
// failed with error (wl_display_get_error); with EPROTO, the interface and
// code of the protocol error.
void wlgonewhy(char *out, size_t room, int error, const char *name, const char *interface,
               uint32_t code);

// The one line for a compositor that did not answer in waitedns.
void wlsilentwhy(char *out, size_t room, const char *name, int64_t waitedns);
