// The screen shown in the terminal itself, for when no window can be had: the
// alternate screen, upper half blocks in 24-bit colour, the picture fitted to
// the terminal and refitted when it is resized.
//
// The terminal may be at the far end of a slow link, and the frame loop must
// not wait for it. So an update is at most one write of only the cells that
// changed, on a descriptor of our own that never blocks; while the terminal
// still has the last update to take, the next one waits, and whatever a write
// could not place goes first next time. Keys come from the terminal decoder.
// The session puts the screen on and takes it off (session.h): stopped or in
// the background nothing is drawn, and back in the foreground all of it is.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/clock.h"
#include "platform/screen.h"
#include "platform/terminal/session.h"
#include "platform/terminal/termfit.h"
#include "platform/view.h"

namespace {

constexpr int64_t REFRESHNS = 1000000000 / 30;

// Alternate screen, cursor hidden, cleared.
constexpr char ENTER[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
// And back, on every way out. CAN first: it cuts off a sequence that a
// signal left half written (xterm and tmux both drop it and return to plain
// text), so what follows is read as meant. The alternate screen is cleared
// before it is left: tmux, resized meanwhile, would otherwise pull some of
// its lines into the screen it goes back to.
constexpr char LEAVE[] = "\x18\x1b[0m\x1b[H\x1b[2J\x1b[?25h\x1b[?1049l";

constexpr int FALLBACKCOLS = 80;
constexpr int FALLBACKROWS = 24;

struct termviewstate {
    // Where updates go: the terminal opened afresh, so that its no-wait flag
    // is ours alone and not shared with the shell through standard output.
    int outfd = -1;
    bool ownfd;

    volatile sig_atomic_t resized;
    struct sigaction oldwinch;

    termfit fit;
    std::vector<uint8_t> cells; // the picture as it is now, cell by cell
    std::vector<uint8_t> shown; // what the terminal was last sent
    bool shownvalid;            // false: the terminal's cells are not known
    std::vector<char> out;      // room for the worst update, allocated on a fit
    size_t outstart;
    size_t outend;

    uint32_t shownversion;
    unsigned epoch; // the session's screen count the terminal's cells are known for
    int64_t nextupdate;
    bool owed; // an update was skipped; pump makes it up
};

// Back as at load when the view closes, its memory released.
termviewstate T;

void onwinch(int) {
    T.resized = 1;
    terminalwake();
}

int opendevice() {
    const char *name = ttyname(STDOUT_FILENO);
    if (!name) return -1;
    int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat a, b;
    if (fstat(fd, &a) != 0 || fstat(STDOUT_FILENO, &b) != 0 || a.st_rdev != b.st_rdev) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void refit() {
    int cols = FALLBACKCOLS;
    int rows = FALLBACKROWS;
    winsize ws;
    if (ioctl(T.outfd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        cols = ws.ws_col;
        rows = ws.ws_row;
    }
    T.fit = fitpicture(SCREENW, SCREENH, cols, rows);
    const size_t ncells = size_t(cols) * size_t(rows);
    T.cells.assign(ncells, 0);
    T.shown.assign(ncells, 0);
    // An unsent rest stays at the front: it ends the sequence it is in.
    T.out.resize(std::max(updatebound(T.fit), T.outend));
    T.shownvalid = false;
    T.owed = true;
}

void checkresize() {
    if (!T.resized) return;
    T.resized = 0;
    refit();
}

// One write of what is waiting; the rest, if the terminal took only part,
// waits for the next call.
void flush() {
    if (T.outstart == T.outend) return;
    ssize_t n = write(T.outfd, T.out.data() + T.outstart, T.outend - T.outstart);
    if (n > 0) {
        T.outstart += size_t(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        T.outstart = T.outend; // the terminal is gone; nothing will reach it
    }
    if (T.outstart == T.outend) T.outstart = T.outend = 0;
}

// Is the terminal still taking the last update. A serial line or the console
// counts what it has yet to send; a pty always says none, and there a write
// that places only part of an update tells instead.
bool draining() {
    int queued = 0;
    if (ioctl(T.outfd, TIOCOUTQ, &queued) == 0 && queued > 0) return true;
    if (T.ownfd) return false;
    // On standard output a write would wait until it is all taken; write
    // only when there is room.
    pollfd p{T.outfd, POLLOUT, 0};
    return poll(&p, 1, 0) != 1 || !(p.revents & POLLOUT);
}

void update() {
    checkresize();
    // Stopped, or in the background: nothing goes to the terminal.
    if (!terminalscreenshown()) {
        T.owed = true;
        return;
    }
    // The screen went on anew (back from a stop): the terminal shows none of
    // the picture, and the rest of an update cut off there means nothing.
    if (terminalscreenepoch() != T.epoch) {
        T.epoch = terminalscreenepoch();
        T.outstart = T.outend = 0;
        T.shownvalid = false;
    }
    flush();
    if (T.outend > 0) {
        T.owed = true;
        return;
    }
    const int64_t now = nowns();
    if (T.shownvalid && screenversion() == T.shownversion) {
        T.owed = false;
        return;
    }
    if (now < T.nextupdate || draining()) {
        T.owed = true;
        return;
    }
    T.shownversion = screenversion();
    shrinkpicture(T.fit, screenpixels(), T.cells.data());
    T.outstart = 0;
    T.outend =
        encodeupdate(T.fit, T.shownvalid ? T.shown.data() : nullptr, T.cells.data(), T.out.data());
    T.cells.swap(T.shown);
    T.shownvalid = true;
    T.owed = false;
    T.nextupdate = now + REFRESHNS;
    flush();
}

bool termopen() {
    if (!terminalisout()) return false;
    T.outfd = opendevice();
    T.ownfd = T.outfd >= 0;
    if (!T.ownfd) T.outfd = STDOUT_FILENO;

    struct sigaction sa = {};
    sa.sa_handler = onwinch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, &T.oldwinch);

    refit();
    terminalsetscreen(ENTER, LEAVE);
    T.epoch = terminalscreenepoch();
    return true;
}

void termpump() {
    terminalcheck();
    checkresize();
    if (T.owed || terminalscreenepoch() != T.epoch) {
        update(); // which sends the rest first
    } else if (terminalscreenshown()) {
        flush();
    }
}

void termpresent() {
    update();
}

int termeventfd() {
    return -1;
}

int64_t termrefreshns() {
    return REFRESHNS;
}

void termclose() {
    // What a write left unsent is dropped; LEAVE ends the sequence it cut.
    terminalsetscreen(nullptr, nullptr);
    sigaction(SIGWINCH, &T.oldwinch, nullptr);
    if (T.ownfd) ::close(T.outfd);
    T = termviewstate{};
}

} // namespace

extern const view termview = {
    "terminal", termopen, termpump, termpresent, termeventfd, termrefreshns, termclose,
};
