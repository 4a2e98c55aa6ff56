// getch and kbhit over the key queue. Standard output's buffering is set up
// by the build's terminal session (the terminal's, the Windows console's) or
// the page.
#include "platform/console.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/keep.h"
#include "platform/keyqueue.h"
#include "platform/keysource.h"
#include "platform/pacer.h"
#include "platform/textconsole.h"
#include "platform/view.h"

namespace {

// The key sources' start, at kbhit's first call.
struct console {
    bool keysstarted;
};

console C;

} // namespace

// The first call looks out of line, to start the key sources.
consolefast CONSOLEFAST = {TICKSPERCHECK, 1, 0};

int getch() {
    startkeys();
    fflush(stdout); // a buffered prompt still goes out before the wait
    if (!haskey()) prepareview();
    while (!haskey()) {
        textconsolewait(FOREVER);
        // Nothing left that could ever send a key: take it as Esc, not a hang.
        if (!haskey() && keysended() && !currentview()) return 27;
    }
    return takekey();
}

int kbhitslow(int pacerturn) {
    if (!C.keysstarted) {
        startkeys();
        C.keysstarted = true;
    }
    if (pacerturn) pacercheck(true);
    keepframe(); // after the pump, so an F12 it found is kept at this frame
    // Until the key queue says otherwise, the next calls need only count.
    const bool hit = haskey();
    CONSOLEFAST.look = hit;
    return hit;
}
