// The screen shown in the terminal itself, for when no window can be had: the
// alternate screen, the picture fitted to the terminal and refitted when it
// is resized, in what the terminal can show (termcaps.h: 24-bit, 256 or 16
// colours; half blocks, or cells of one colour), and in no terminal that can
// show none of it. Its memory is the picture's, however large the terminal
// says it is.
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
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <iterator>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/posix/regularfile.h"
#include "platform/screen.h"
#include "platform/terminal/session.h"
#include "platform/terminal/termcaps.h"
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
    termcaps caps;
    termpalette palette;

    // Where updates go: the terminal opened afresh, so that its no-wait flag
    // is ours alone and not shared with the shell through standard output.
    int outfd = -1;
    bool ownfd;

    volatile sig_atomic_t resized;
    struct sigaction oldwinch;

    termfit fit;
    std::vector<uint8_t> cells; // the picture as it is now, cell by cell
    std::vector<uint8_t> shown; // what the terminal was last sent
    // The pixels the cells were worked out from: an update works out again
    // only the cells whose pixels changed since.
    std::vector<uint8_t> reduced;
    bool reducedvalid;
    bool shownvalid;       // false: the terminal's cells are not known
    std::vector<char> out; // room for the worst update, allocated on a fit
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

// The terminfo entry of term, where ncurses would look for it; only a
// regular file, as a FIFO or a device there would hold the start.
terminfofacts terminfo(const char *term) {
    std::vector<std::string> dirs;
    if (const char *dir = getenv("TERMINFO")) dirs.push_back(dir);
    if (const char *home = getenv("HOME")) dirs.push_back(std::string(home) + "/.terminfo");
    const std::string system[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    if (const char *list = getenv("TERMINFO_DIRS")) {
        std::string rest = list;
        for (size_t at = 0; at <= rest.size();) {
            size_t colon = rest.find(':', at);
            if (colon == std::string::npos) colon = rest.size();
            // An empty entry stands for the system's own directories.
            if (colon == at)
                dirs.insert(dirs.end(), std::begin(system), std::end(system));
            else
                dirs.push_back(rest.substr(at, colon - at));
            at = colon + 1;
        }
    }
    dirs.insert(dirs.end(), std::begin(system), std::end(system));
    std::vector<uint8_t> entry(64 * 1024);
    for (const std::string &dir : dirs) {
        char first[PATH_MAX], second[PATH_MAX];
        if (!terminfopaths(dir.c_str(), term, first, second, sizeof first)) break;
        for (const char *path : {first, second}) {
            const char *kind;
            const int fd = openregular(path, &kind);
            if (fd < 0) continue;
            const ssize_t n = read(fd, entry.data(), entry.size());
            ::close(fd);
            const terminfofacts facts = terminfofrom(entry.data(), n > 0 ? size_t(n) : 0);
            if (facts.found) return facts;
        }
    }
    return {false, -1, false};
}

// Whether the locale's character set is UTF-8, as the program's own locale
// ("C") would not tell: looked at, then put back as it was.
bool utf8locale() {
    const char *was = setlocale(LC_CTYPE, nullptr);
    const std::string keep = was ? was : "C";
    setlocale(LC_CTYPE, "");
    const char *codeset = nl_langinfo(CODESET);
    const bool utf8 =
        codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
    setlocale(LC_CTYPE, keep.c_str());
    return utf8;
}

termcaps capshere() {
    termenv env{getenv("TERM"), getenv("COLORTERM"), {false, -1, false}, utf8locale()};
    if (env.term && *env.term) env.terminfo = terminfo(env.term);
    return termcapsfor(env);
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
    T.fit = fitpicture(SCREENW, SCREENH, cols, rows, T.caps.halfblocks ? 2 : 1);
    const size_t ncells = size_t(T.fit.width) * size_t(T.fit.boxrows);
    T.cells.assign(ncells, 0);
    T.shown.assign(ncells, 0);
    T.reduced.assign(size_t(SCREENW) * SCREENH, 0);
    T.reducedvalid = false;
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
    if (T.outstart == T.outend || !terminaldrawbegin()) return;
    ssize_t n = write(T.outfd, T.out.data() + T.outstart, T.outend - T.outstart);
    terminaldrawend();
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
    const uint8_t *pixels = screenpixels();
    if (T.reducedvalid)
        shrinkchanged(T.fit, pixels, T.reduced.data(), T.cells.data());
    else
        shrinkpicture(T.fit, pixels, T.cells.data());
    memcpy(T.reduced.data(), pixels, T.reduced.size());
    T.reducedvalid = true;
    T.outstart = 0;
    T.outend = encodeupdate(T.fit, T.palette, T.shownvalid ? T.shown.data() : nullptr,
                            T.cells.data(), T.out.data());
    T.shown = T.cells;
    T.shownvalid = true;
    T.owed = false;
    T.nextupdate = now + REFRESHNS;
    flush();
}

bool termopen() {
    if (!terminalisout()) {
        noteterminalfault(TERMINALFAULT_NOTOUT);
        return false;
    }
    T.caps = capshere();
    if (T.caps.colours == TERMCOLOURS_NONE) {
        noteterminalfault(TERMINALFAULT_CANNOTDRAW);
        return false;
    }
    termpalettefor(T.caps.colours, T.palette);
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

// Its events are signals (a resize, a continue), which wake the wait
// through the session's pipe: no timer, so at the slow speeds the program
// wakes once a frame and for keys, and for nothing else.
int termeventfd() {
    return terminalwakefd();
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
