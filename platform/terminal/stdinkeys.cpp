// Standard input as a key source: poll and read without blocking, decode,
// post.
#include "platform/terminal/stdinkeys.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/keyqueue.h"
#include "platform/terminal/session.h"
#include "platform/terminal/termkeys.h"

namespace {

struct stdinstate {
    int fd = STDIN_FILENO;
    bool started;
    bool terminal; // a terminal in raw mode, not a stream of bytes
    bool ended;
    termdecoder decoder;
};

stdinstate S;

void postbytes(const unsigned char *bytes, int n) {
    for (int i = 0; i < n; i++) postkey(bytes[i]);
}

void end() {
    S.ended = true;
    unsigned char out[TERMHELDMAX];
    postbytes(out, termtimeout(S.decoder, FOREVER, out)); // an Esc just before the end
}

// How many bytes may be read now without the queue dropping any.
int readroom() {
    int room = int(keyroom());
    if (S.terminal) room -= TERMHELDMAX;
    return room;
}

} // namespace

extern const keysource stdinkeys = {
    "stdin", stdinstart, stdinpump, stdinfd, stdindeadline, stdinended,
};

void stdinstart() {
    if (S.started) return;
    S.started = true;
    terminalstart();
    S.terminal = terminalmakeraw();
}

void stdinpump(int64_t now) {
    if (!S.started || S.ended) return;
    unsigned char out[TERMFEEDMAX];
    if (S.terminal) postbytes(out, termtimeout(S.decoder, now, out));
    unsigned char buf[256];
    for (;;) {
        int room = readroom();
        if (room <= 0) return;
        pollfd p{S.fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return;
        if (p.revents & POLLNVAL) return end();
        size_t want = size_t(room) < sizeof buf ? size_t(room) : sizeof buf;
        ssize_t got = read(S.fd, buf, want);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // End of file, a hung-up terminal (0 or EIO), or any other error.
        if (got <= 0) return end();
        for (ssize_t i = 0; i < got; i++) {
            if (S.terminal)
                postbytes(out, termfeed(S.decoder, buf[i], now, out));
            else
                postkey(buf[i]);
        }
        if (size_t(got) < want) return;
    }
}

int stdinfd() {
    if (!S.started || S.ended || readroom() <= 0) return -1;
    return S.fd;
}

int64_t stdindeadline() {
    if (!S.started || S.ended || !S.terminal) return FOREVER;
    return termdeadline(S.decoder);
}

bool stdinended() {
    return S.ended;
}

void stdinreset(int fd) {
    S = stdinstate{};
    S.fd = fd;
}
