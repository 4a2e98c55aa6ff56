#include "platform/keyqueue.h"

namespace {

// Far more than anyone types between two frames; a power of two so the
// indices can run freely and wrap.
constexpr unsigned QUEUESIZE = 256;

struct keyqueue {
    unsigned char bytes[QUEUESIZE];
    unsigned head, tail; // taken from head, posted at tail
    bool quit;
};

keyqueue Q;

} // namespace

void postkey(unsigned char byte) {
    if (Q.tail - Q.head >= QUEUESIZE) return;
    Q.bytes[Q.tail++ % QUEUESIZE] = byte;
}

bool haskey() {
    return Q.quit || Q.head != Q.tail;
}

unsigned char takekey() {
    return Q.quit ? 27 : Q.bytes[Q.head++ % QUEUESIZE];
}

void postquit() {
    Q.quit = true;
}

unsigned keyroom() {
    return QUEUESIZE - (Q.tail - Q.head);
}
