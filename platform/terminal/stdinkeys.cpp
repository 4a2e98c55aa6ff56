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

// A terminal is read in pieces of this size, and at most DRAINBYTES a pump:
// enough for any paste ahead of an Esc, and a terminal flooded without end
// still lets the frames go on.
constexpr int READBYTES = 1024;
constexpr int DRAINBYTES = 4 * READBYTES;

struct stdinstate {
    int fd = STDIN_FILENO;
    bool started;
    bool terminal; // a terminal in raw mode, not a stream of bytes
    bool ended;
    termdecoder decoder;
};

stdinstate S;

// What the terminal gives was typed; anything else is a script of keys.
void post(const unsigned char *bytes, int n) {
    postkeys(bytes, n, S.terminal ? KEY_TYPED : KEY_STREAMED);
}

void end() {
    S.ended = true;
    unsigned char out[TERMHELDMAX];
    post(out, termtimeout(S.decoder, FOREVER, out)); // an Esc just before the end
}

// How many bytes to read now. A stream gives no more than the queue has room
// for, so none is dropped and the rest waits in the pipe. A terminal is
// drained, so a paste or a held key's backlog never sits in the kernel's
// buffer in front of an Esc; what the queue has no room for is dropped.
int readroom() {
    return S.terminal ? DRAINBYTES : int(keyroom());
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
    terminalcheck();
    // In the background a read would fail (or, unhooked, stop the program);
    // the keys wait until it is back in the foreground.
    if (S.terminal && !terminalforeground()) return;
    unsigned char out[TERMFEEDMAX];
    if (S.terminal) post(out, termtimeout(S.decoder, now, out));
    unsigned char buf[READBYTES];
    for (int room = readroom(); room > 0;) {
        pollfd p{S.fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return;
        if (p.revents & POLLNVAL) return end();
        size_t want = size_t(room) < sizeof buf ? size_t(room) : sizeof buf;
        ssize_t got = read(S.fd, buf, want);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (got < 0 && errno == EIO && S.terminal && !terminalforegroundnow()) return;
        // End of file, a hung-up terminal (0 or EIO), or any other error.
        if (got <= 0) return end();
        if (S.terminal) {
            for (ssize_t i = 0; i < got; i++) post(out, termfeed(S.decoder, buf[i], now, out));
        } else {
            post(buf, int(got));
        }
        if (size_t(got) < want) return;
        room = S.terminal ? room - int(got) : readroom();
    }
}

int stdinfd() {
    if (!S.started || S.ended || readroom() <= 0) return -1;
    if (S.terminal && !terminalforeground()) return -1;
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
