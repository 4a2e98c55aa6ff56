#include "platform/keyqueue.h"

#include "platform/console.h"
#include "platform/keep.h"
#include "platform/keymap.h"

namespace {

constexpr unsigned char ESC = 27;

struct queuedkey {
    unsigned char bytes[2];
    unsigned char length; // 1, or 2 for an extended key
};

// A slot for each key and one more, as the old ring had: a power of two, so
// the indices can run freely and wrap.
constexpr unsigned SLOTS = KEYQUEUEKEYS + 1;
static_assert((SLOTS & (SLOTS - 1)) == 0);

struct keyqueue {
    queuedkey keys[SLOTS];
    unsigned head, tail; // taken from head, posted at tail
    unsigned taken;      // bytes of the key at head already read
    bool quit;
};

keyqueue Q;

void append(const unsigned char *bytes, unsigned length) {
    queuedkey &k = Q.keys[Q.tail++ % SLOTS];
    k.bytes[0] = bytes[0];
    k.bytes[1] = length > 1 ? bytes[1] : 0;
    k.length = static_cast<unsigned char>(length);
}

// Everything waiting but the key already begun.
void dropwaiting() {
    Q.tail = Q.head + (Q.taken > 0 ? 1 : 0);
}

// F12, typed, keeps the picture (keep.h): neither of its bytes is queued.
bool keepkey(const unsigned char *bytes, unsigned length) {
    unsigned char f12[2];
    keybytes(KEY_F12, f12);
    return length == 2 && bytes[0] == f12[0] && bytes[1] == f12[1];
}

void posttyped(const unsigned char *bytes, unsigned length) {
    if (keepkey(bytes, length)) {
        keepwant();
        return;
    }
    if (length == 1 && bytes[0] == ESC) {
        dropwaiting();
        append(bytes, 1);
        return;
    }
    if (keyroom() > 0) append(bytes, length);
}

} // namespace

void postkeys(const unsigned char *bytes, int n, keykind kind) {
    // kbhit looks out of line at its next call, for whatever came.
    CONSOLEFAST.look = 1;
    for (int i = 0; i < n;) {
        unsigned length = 1;
        if (kind == KEY_TYPED && bytes[i] == 0 && i + 1 < n) length = 2;
        if (kind == KEY_TYPED)
            posttyped(bytes + i, length);
        else if (keyroom() > 0)
            append(bytes + i, 1);
        i += int(length);
    }
}

bool haskey() {
    return Q.quit || Q.head != Q.tail;
}

unsigned char takekey() {
    if (Q.quit) return ESC;
    const queuedkey &k = Q.keys[Q.head % SLOTS];
    const unsigned char byte = k.bytes[Q.taken++];
    if (Q.taken == k.length) {
        Q.head++;
        Q.taken = 0;
    }
    return byte;
}

void postquit() {
    Q.quit = true;
    CONSOLEFAST.look = 1;
}

unsigned keyroom() {
    return KEYQUEUEKEYS - (Q.tail - Q.head);
}

void keyqueuereset() {
    Q = keyqueue{};
    CONSOLEFAST.look = 1;
}
