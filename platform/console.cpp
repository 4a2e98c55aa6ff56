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

// kbhit runs once a frame: the key sources' start is looked at once, and the
// pacer is ticked with a count of its own.
struct console {
    bool keysstarted;
    pacerticker kbhitticks;
};

console C;

} // namespace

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

int kbhit() {
    if (!C.keysstarted) [[unlikely]] {
        startkeys();
        C.keysstarted = true;
    }
    pacertick(C.kbhitticks, true);
    keepframe(); // after the pump, so an F12 it found is kept at this frame
    return haskey();
}
