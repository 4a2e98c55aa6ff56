#include "platform/window/wlwait.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <poll.h>
#include <wayland-client.h>

#include "platform/clock.h"

namespace {

// Until fd has one of events, or the deadline: whether it has. At the
// deadline it looks once more without waiting, so what came by then counts
// however late this thread got to look (a busy machine).
bool waitfd(int fd, short events, int64_t deadline) {
    for (;;) {
        const int ms = wlpollms(nowns(), deadline);
        pollfd p = {fd, events, 0};
        const int n = poll(&p, 1, ms);
        if (n > 0) return true;
        if (n == 0 && ms == 0) return false;
        if (n < 0 && errno != EINTR) return false;
    }
}

void ondone(void *data, wl_callback *, uint32_t) {
    *static_cast<bool *>(data) = true;
}

const wl_callback_listener DONELISTENER = {ondone};

// Every request written by the deadline: 0, else why not (ETIMEDOUT at the
// deadline, EPIPE for a compositor that hung up, the connection's error once
// it failed).
int flushby(wl_display *display, int64_t deadline) {
    const int fd = wl_display_get_fd(display);
    for (;;) {
        // A failed connection's flush fails with its error, EAGAIN too:
        // never waited on.
        if (const int error = wl_display_get_error(display)) return error;
        if (wl_display_flush(display) >= 0) return 0;
        if (errno != EAGAIN) return errno;
        if (!waitfd(fd, POLLOUT, deadline)) return ETIMEDOUT;
    }
}

} // namespace

int wlpollms(int64_t now, int64_t deadline) {
    if (deadline <= now) return 0;
    // Apart, not as one sum: deadline - now + NS_PER_MS - 1 overflows at FOREVER.
    const int64_t left = deadline - now;
    const int64_t ms = left / NS_PER_MS + (left % NS_PER_MS != 0);
    return ms > INT_MAX ? INT_MAX : int(ms);
}

bool wlflushby(wl_display *display, int64_t deadline) {
    return flushby(display, deadline) == 0;
}

bool wlroundtripby(wl_display *display, wl_event_queue *queue, int64_t deadline) {
    auto *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    if (!wrapped) return false;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), queue);
    wl_callback *callback = wl_display_sync(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    if (!callback) return false;
    bool done = false;
    wl_callback_add_listener(callback, &DONELISTENER, &done);
    // A compositor that hung up may have said why first: read to its end,
    // which also marks the connection failed.
    const int flushed = flushby(display, deadline);
    bool ok = flushed == 0 || flushed == EPIPE;
    while (ok && !done) {
        // Events already on the queue come first; the socket is read only
        // once it is empty.
        if (wl_display_prepare_read_queue(display, queue) != 0) {
            ok = wl_display_dispatch_queue_pending(display, queue) >= 0;
            continue;
        }
        if (!waitfd(wl_display_get_fd(display), POLLIN, deadline)) {
            wl_display_cancel_read(display);
            ok = false;
            break;
        }
        ok = wl_display_read_events(display) == 0 &&
             wl_display_dispatch_queue_pending(display, queue) >= 0;
    }
    // An answer that comes later goes to a callback no longer there, and is
    // dropped.
    wl_callback_destroy(callback);
    return ok && done;
}

bool wlanswersby(wl_display *display, int64_t deadline) {
    wl_event_queue *queue = wl_display_create_queue(display);
    if (!queue) return false;
    const bool answered = wlroundtripby(display, queue, deadline);
    wl_event_queue_destroy(queue);
    return answered;
}

void wlgonewhy(char *out, size_t room, int error, const char *name, const char *interface,
               uint32_t code) {
    if (error == EPROTO)
        snprintf(out, room, "the Wayland compositor (%s) refused a request: error %u on %s", name,
                 code, interface ? interface : "an unknown object");
    else if (error == EAGAIN)
        snprintf(out, room, "the Wayland compositor (%s) stopped reading requests", name);
    else
        snprintf(out, room, "lost the connection to the Wayland compositor (%s)", name);
}

void wlsilentwhy(char *out, size_t room, const char *name, int64_t waitedns) {
    snprintf(out, room, "the Wayland compositor (%s) did not answer within %lld ms", name,
             static_cast<long long>(waitedns / NS_PER_MS));
}
