// getch and kbhit over the key queue, and the console's buffering.
#include "platform/console.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/keyqueue.h"
#include "platform/keysource.h"
#include "platform/pacer.h"
#include "platform/textconsole.h"

namespace {

// A standard descriptor left closed would go to the next file opened (the X
// connection, say), and text meant for stdout would go into that.
void fillclosed() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
}

// As on the old console: text on a terminal shows at once (the prompt has no
// line feed to flush it); text into a file or pipe is fully buffered. Runs
// before main, since the banner is the demo's first act.
[[gnu::constructor]] void setupoutput() {
    fillclosed();
    if (isatty(STDOUT_FILENO))
        setvbuf(stdout, nullptr, _IONBF, 0);
    else
        setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
}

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
    return haskey();
}
