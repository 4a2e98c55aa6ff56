// getch and kbhit over the key queue, and the console's buffering.
#include "platform/console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/keyqueue.h"
#include "platform/service.h"
#include "platform/terminal.h"

namespace {

// A standard descriptor left closed would go to the next file opened (the X
// connection, say), and text meant for stdout would go into that.
void fillclosed() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
}

// Into a pipe no write may wait: a reader that stopped reading must not hold
// up the key wait or the frames; what it does not take is lost. The pipe
// opened afresh has a no-wait flag of its own, not one shared with the other
// writers of that pipe.
void nowaitpipe() {
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    int fd = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return; // no reader left (or no /proc): a write fails at once anyway
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

// Standard output carries only the banner; the demo is in its picture. So a
// failing output (closed, a reader that has gone, a full pipe) ends nothing
// and holds up nothing: the text is dropped. A write to a reader that has
// gone fails instead of raising SIGPIPE, which would end the program with the
// terminal still raw; so does one to an X server that has gone, which then
// ends the program its own way.
//
// As on the old console: text on a terminal shows at once (the prompt has no
// line feed to flush it); text into a file or pipe is fully buffered. Runs
// before main, since the banner is the demo's first act.
[[gnu::constructor]] void setupoutput() {
    fillclosed();
    signal(SIGPIPE, SIG_IGN);
    nowaitpipe();
    if (isatty(STDOUT_FILENO))
        setvbuf(stdout, nullptr, _IONBF, 0);
    else
        setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
}

} // namespace

int getch() {
    terminalstart();
    fflush(stdout); // a buffered prompt still goes out before the wait
    while (!haskey()) {
        servicewait(FOREVER, true);
        // Nothing left that could ever send a key: take it as Esc, not a hang.
        if (!haskey() && terminalended() && !currentview()) return 27;
    }
    return takekey();
}

int kbhit() {
    terminalstart();
    servicetick();
    return haskey();
}
