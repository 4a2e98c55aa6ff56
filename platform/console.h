// Console and keys. What it promises: text goes out through printf, at once
// on a terminal (stdout unbuffered) and fully buffered otherwise. Keys come in
// as DOS key bytes, from the view and the key sources through one queue, in
// the order they were pressed: a character is its code, an extended key is 0
// followed by its scan code. getch takes one byte per call and kbhit never
// blocks; neither echoes. The terminal is left as it was found on every way
// out.
//
// Standard input that is not a terminal gives its bytes as keys as they stand;
// once it ends and no other source is left, getch returns 27 (Esc) instead of
// waiting forever.
//
// C linkage, as the old library's calls had. kbhit runs once a frame, so it
// has an inline half that only counts the frame while no key waits and the
// pacer's turn has not come (countdown.h); the rest is the out-of-line
// half's, behind one branch.
#pragma once

#include <cstdint>

#include "platform/countdown.h"

extern "C" {

// main: the start key, then each key that kbhit announced. Blocks until a key
// byte is there, without echo; returns one byte.
int getch();

// What kbhit's inline half reads: the console module's (console.cpp), but
// look is set by the key queue (keyqueue.cpp) as a key comes, and frames is
// the count the picture's name is made of (keep.cpp). A stand-in for the
// platform defines its own and keeps look set, so every call reaches its own
// kbhitslow.
struct consolefast {
    unsigned kbhitleft; // kbhit calls to the pacer's turn
    int look;           // kbhit's next call goes out of line: a key waits, or may
    uint64_t frames;    // kbhit calls since initgraph: frames ended
};
extern consolefast CONSOLEFAST;

// The out-of-line half: the key sources' start, the pacer's turn (pacerturn)
// and the key waiting. A tool may wrap it at link time by its plain name:
// every call that finds a key comes here (bench_frameloop counts there).
int kbhitslow(int pacerturn);

// main, once a frame: non-zero when a key byte is waiting. Never blocks and
// consumes nothing.
inline int kbhit() {
    const bool turn = countdown(CONSOLEFAST.kbhitleft);
    if (!turn && !CONSOLEFAST.look) [[likely]] {
        ++CONSOLEFAST.frames;
        return 0;
    }
    return kbhitslow(turn);
}
}
