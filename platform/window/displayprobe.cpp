/*
 * Finds out whether a display server answers by connecting to its socket, sending a small greeting
 * and waiting for one byte back. Both probes turn their timeout into one deadline at the start and
 * pass it down through connecting and greeting, so the steps share a single allowance rather than
 * getting one each. A connect that fails outright and one that runs out of time are kept apart all
 * the way up, since they give different answers. The remaining functions only classify names:
 * terminals, video drivers and renderers.
 */
#include "platform/window/displayprobe.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/clock.h"

namespace {

// The first byte of an X setup request, telling the server how to read the numbers after it: 'l'
// for low byte first, 'B' for high byte first.
unsigned char nativebyteorder() {
    const uint16_t one = 1;
    return *reinterpret_cast<const unsigned char *>(&one) == 1 ? 'l' : 'B';
}

// Waits for events on fd until deadline (nowns() time); whether they came.
bool waitfd(int fd, short events, int64_t deadline) {
    for (;;) {
        const int64_t left = deadline - nowns();
        if (left <= 0) return false;
        pollfd p = {fd, events, 0};
        // Rounded up, so that 300000 ns left polls for 1 ms; rounded down it would poll for 0 and
        // spin until the deadline.
        const int ms = int((left + NS_PER_MS - 1) / NS_PER_MS);
        const int n = poll(&p, 1, ms);
        if (n > 0) return true;
        // A signal only restarts the wait, with the time left worked out afresh.
        if (n < 0 && errno != EINTR) return false;
    }
}

// Connect without blocking past the deadline; the socket, or -1 with
// *silent telling a connect still under way from one refused.
int connectby(int family, const sockaddr *addr, socklen_t len, int64_t deadline, bool *silent) {
    *silent = false;
    int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, addr, len) == 0) return fd;
    if (errno == EINPROGRESS || errno == EAGAIN) {
        if (waitfd(fd, POLLOUT, deadline)) {
            int err = 0;
            socklen_t errlen = sizeof err;
            // A socket turns writable when its connect fails too, so the pending error decides.
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errlen) == 0 && err == 0) return fd;
        } else {
            *silent = true;
        }
    }
    close(fd);
    return -1;
}

int connectunix(const char *path, bool abstract, int64_t deadline, bool *silent) {
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    const size_t n = strlen(path);
    // An abstract name starts with a zero byte, already there from the cleared struct, and its
    // length counts no terminator; a path has the terminator instead.
    const size_t at = abstract ? 1 : 0;
    if (n + at >= sizeof a.sun_path) return -1;
    memcpy(a.sun_path + at, path, n);
    const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + at + n + (abstract ? 0 : 1));
    return connectby(AF_UNIX, reinterpret_cast<sockaddr *>(&a), len, deadline, silent);
}

// The greeting sent, then any reply byte before the deadline.
probeanswer greet(int fd, const void *greeting, size_t n, int64_t deadline) {
    probeanswer answer = PROBE_SILENT;
    if (send(fd, greeting, n, MSG_NOSIGNAL) == ssize_t(n) && waitfd(fd, POLLIN, deadline)) {
        char byte;
        // End of stream or an error means the server hung up without a word. A greeting that could
        // not be sent whole leaves the answer at silent.
        answer = recv(fd, &byte, 1, 0) == 1 ? PROBE_ANSWERED : PROBE_NONE;
    }
    close(fd);
    return answer;
}

} // namespace

probeanswer probex11(const char *display, int64_t timeoutns) {
    const int64_t deadline = nowns() + timeoutns;
    if (!display) return PROBE_NONE;
    // The last colon, since the host may contain some itself. For "localhost:10.0", atoi stops at
    // the dot and gives 10, so the port is 6010.
    const char *colon = strrchr(display, ':');
    if (!colon || colon[1] < '0' || colon[1] > '9') return PROBE_NONE;
    const int number = atoi(colon + 1);
    char host[256];
    const char *start = display;
    if (const char *slash = strchr(display, '/'); slash && slash < colon && *display != '/')
        start = slash + 1; // a protocol/ in front
    const size_t hostlen = size_t(colon - start);
    if (hostlen >= sizeof host) return PROBE_NONE;
    memcpy(host, start, hostlen);
    host[hostlen] = 0;

    // The setup request: byte order, protocol 11.0, no authorisation.
    const unsigned char setup[12] = {nativebyteorder(), 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bool silent = false;
    int fd = -1;
    if (host[0] == '/') {
        fd = connectunix(host, false, deadline, &silent);
    } else if (host[0] == 0 || strcmp(host, "unix") == 0) {
        char path[64];
        snprintf(path, sizeof path, "/tmp/.X11-unix/X%d", number);
        fd = connectunix(path, true, deadline, &silent);
        // The socket's file is tried only after a refusal: a silent first try has already used up
        // the time.
        if (fd < 0 && !silent) fd = connectunix(path, false, deadline, &silent);
    } else {
        char port[16];
        snprintf(port, sizeof port, "%d", 6000 + number);
        addrinfo hints = {};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        if (getaddrinfo(host, port, &hints, &found) != 0) return PROBE_NONE;
        // Each address in turn until one connects or the deadline passes.
        for (addrinfo *a = found; a && fd < 0 && !silent; a = a->ai_next)
            fd = connectby(a->ai_family, a->ai_addr, a->ai_addrlen, deadline, &silent);
        freeaddrinfo(found);
    }
    if (fd < 0) return silent ? PROBE_SILENT : PROBE_NONE;
    return greet(fd, setup, sizeof setup, deadline);
}

probeanswer probewayland(const char *path, int64_t timeoutns) {
    const int64_t deadline = nowns() + timeoutns;
    bool silent = false;
    int fd = path ? connectunix(path, false, deadline, &silent) : -1;
    if (fd < 0) return silent ? PROBE_SILENT : PROBE_NONE;
    // wl_display (object 1), request 0 (sync), 12 bytes, new callback id 2.
    const uint32_t sync[3] = {1, 12u << 16, 2};
    return greet(fd, sync, sizeof sync, deadline);
}

int consolenumber(const char *ttyname) {
    if (!ttyname || strncmp(ttyname, "/dev/tty", 8) != 0) return 0;
    const char *digits = ttyname + 8;
    // Turns away "/dev/tty", "/dev/tty0" and serial lines such as "/dev/ttyS0".
    if (*digits < '1' || *digits > '9') return 0;
    char *end;
    const long n = strtol(digits, &end, 10);
    return *end == 0 && n < 64 ? int(n) : 0;
}

bool showsaperson(const char *driver, bool onactiveconsole) {
    if (!driver) return false;
    static const char *const SHOWN[] = {"x11", "wayland", "windows", "cocoa"};
    for (const char *d : SHOWN)
        if (strcmp(driver, d) == 0) return true;
    // The console's own display, only for the one at it.
    return strcasecmp(driver, "kmsdrm") == 0 && onactiveconsole;
}

bool rasterisesoncpu(const char *renderername, bool softwareflag, const char *glrenderer) {
    if (softwareflag || (renderername && strcmp(renderername, "software") == 0)) return true;
    if (!glrenderer) return false;
    static const char *const CPU[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                      "lavapipe"};
    // Matched anywhere in the name and in any case, as drivers add details around it: "llvmpipe
    // (256 bits)" counts.
    for (const char *name : CPU)
        if (strcasestr(glrenderer, name)) return true;
    return false;
}
