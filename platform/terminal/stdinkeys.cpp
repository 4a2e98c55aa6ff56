// Standard input as a key source, and the controlling terminal when standard
// input is not one: poll and read without blocking, decode, post.
#include "platform/terminal/stdinkeys.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/keyqueue.h"
#include "platform/pacer.h"
#include "platform/terminal/session.h"
#include "platform/terminal/termkeys.h"

namespace {

// A terminal is read in pieces of this size, and at most DRAINBYTES a pump:
// enough for any paste ahead of an Esc, and a terminal flooded without end
// still lets the frames go on.
constexpr int READBYTES = 1024;
constexpr int DRAINBYTES = 4 * READBYTES;

// One descriptor read for keys: a terminal, decoded, or a stream.
struct keyreader {
    int fd = -1;
    bool terminal; // a terminal in raw mode, not a stream of bytes
    bool ended;
    termdecoder decoder;
};

struct stdinstate {
    bool started;
    keyreader in{STDIN_FILENO, false, false, {}};
};

// The controlling terminal, read while a view is up when standard input is
// not a terminal itself.
struct ttystate {
    bool open;
    keyreader in;
};

stdinstate S;
ttystate T;

// What a terminal gives was typed; anything else is a script of keys.
void post(const keyreader &r, const unsigned char *bytes, int n) {
    postkeys(bytes, n, r.terminal ? KEY_TYPED : KEY_STREAMED);
}

void end(keyreader &r) {
    r.ended = true;
    unsigned char out[TERMHELDMAX];
    post(r, out, termtimeout(r.decoder, FOREVER, out)); // an Esc just before the end
}

// How many bytes to read now. A stream gives no more than the queue has room
// for, so none is dropped and the rest waits in the pipe. A terminal is
// drained, so a paste or a held key's backlog never sits in the kernel's
// buffer in front of an Esc; what the queue has no room for is dropped.
int readroom(const keyreader &r) {
    return r.terminal ? DRAINBYTES : int(keyroom());
}

void readerpump(keyreader &r, int64_t now) {
    if (r.ended) return;
    terminalcheck();
    // In the background a read would fail (or, unhooked, stop the program);
    // the keys wait until it is back in the foreground.
    if (r.terminal && !terminalforeground()) return;
    unsigned char out[TERMFEEDMAX];
    if (r.terminal) post(r, out, termtimeout(r.decoder, now, out));
    unsigned char buf[READBYTES];
    for (int room = readroom(r); room > 0;) {
        pollfd p{r.fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return;
        if (p.revents & POLLNVAL) return end(r);
        size_t want = size_t(room) < sizeof buf ? size_t(room) : sizeof buf;
        ssize_t got = read(r.fd, buf, want);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (got < 0 && errno == EIO && r.terminal && !terminalforegroundnow()) return;
        // End of file, a hung-up terminal (0 or EIO), or any other error.
        if (got <= 0) return end(r);
        if (r.terminal) {
            for (ssize_t i = 0; i < got; i++) post(r, out, termfeed(r.decoder, buf[i], now, out));
        } else {
            post(r, buf, int(got));
        }
        if (size_t(got) < want) return;
        room = r.terminal ? room - int(got) : readroom(r);
    }
}

int readerfd(const keyreader &r) {
    if (r.ended || readroom(r) <= 0) return -1;
    if (r.terminal && !terminalforeground()) return -1;
    return r.fd;
}

int64_t readerdeadline(const keyreader &r) {
    return r.ended || !r.terminal ? FOREVER : termdeadline(r.decoder);
}

} // namespace

extern const keysource stdinkeys = {
    "stdin", stdinstart, stdinpump, stdinfd, stdindeadline, stdinended,
};

extern const keysource ttykeys = {
    "tty", nullptr, ttypump, ttyfd, ttydeadline, ttyended,
};

void stdinstart() {
    if (S.started) return;
    S.started = true;
    terminalstart();
    S.in.terminal = terminalmakeraw();
}

void stdinpump(int64_t now) {
    if (S.started) readerpump(S.in, now);
}

int stdinfd() {
    return S.started ? readerfd(S.in) : -1;
}

int64_t stdindeadline() {
    return S.started ? readerdeadline(S.in) : FOREVER;
}

bool stdinended() {
    return S.in.ended;
}

void stdinreset(int fd) {
    S = stdinstate{};
    S.in.fd = fd;
}

void ttypump(int64_t now) {
    // Only once the demo is under way: before the start key, a standard input
    // at its end is still the end, as it was.
    const bool wanted = S.started && !S.in.terminal && currentview() != nullptr;
    if (wanted && !T.open) {
        T.open = true;
        T.in = keyreader{terminalkeysopen(), true, false, {}};
        if (T.in.fd < 0) T.in.ended = true;
    } else if (!wanted && T.open) {
        terminalkeysclose();
        T = ttystate{};
    }
    if (T.open) readerpump(T.in, now);
}

int ttyfd() {
    return T.open ? readerfd(T.in) : -1;
}

int64_t ttydeadline() {
    return T.open ? readerdeadline(T.in) : FOREVER;
}

bool ttyended() {
    return !T.open || T.in.ended;
}

void ttyreset() {
    if (T.open) terminalkeysclose();
    T = ttystate{};
}
