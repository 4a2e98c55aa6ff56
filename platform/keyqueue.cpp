#include "platform/keyqueue.h"

namespace {

// Far more than anyone types between two frames; a power of two so the
// indices can run freely and wrap.
constexpr unsigned QUEUESIZE = 256;

unsigned char queue[QUEUESIZE];
unsigned head, tail; // taken from head, posted at tail
bool quit;

} // namespace

void postkey(unsigned char byte) {
    if (tail - head >= QUEUESIZE) return;
    queue[tail++ % QUEUESIZE] = byte;
}

bool haskey() {
    return quit || head != tail;
}

unsigned char takekey() {
    return quit ? 27 : queue[head++ % QUEUESIZE];
}

void postquit() {
    quit = true;
}

unsigned keyroom() {
    return QUEUESIZE - (tail - head);
}
