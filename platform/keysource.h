// A key source: somewhere key bytes come from apart from the view's own
// events (standard input on Linux, the page on the web). Each posts what it
// reads to the key queue. A build lists its key sources as it lists its views
// (parts.h); a member left null has nothing to do.
#pragma once

#include <cstdint>

struct keysource {
    const char *name;
    // At the first key wait: take the input over (a terminal's raw mode).
    // Idempotent.
    void (*start)();
    // Read what has come, never blocking, and post its keys.
    void (*pump)(int64_t now);
    // A descriptor that becomes readable when more comes; -1 for none now.
    int (*fd)();
    // When pump must run again though nothing came, in nowns() time;
    // FOREVER for never.
    int64_t (*deadline)();
    // Nothing more will ever come.
    bool (*ended)();
};

// The build's key sources taken together.

// getch and kbhit, at the first key wait: every source started. Idempotent,
// as each source's start is.
void startkeys();

// The pacer, on every pump: every source pumped. C linkage, so that
// bench_frameloop can time it by wrapping it at link time (-Wl,--wrap).
extern "C" void pumpkeys(int64_t now);

// The pacer, before it sleeps: the sources' descriptors into fds (room for at
// least MAXKEYFDS); returns how many.
constexpr int MAXKEYFDS = 4;
int keyfds(int *fds);

// The pacer: the earliest of the sources' deadlines.
int64_t keydeadline();

// getch: every source has ended, so none will ever send a key.
bool keysended();
