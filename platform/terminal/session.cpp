// The terminal session on termios: raw mode, the view's screen, job control
// and the way back.
//
// Signal handlers and the main path share the record below. Each step of the
// way back is marked before or after it is taken so that a handler
// interrupting the main path (or another handler) finds a state it can go on
// from: a mode change is undone only while the modes are still the ones the
// program set, and a text is written from where the last writer left it.
// Stops are held off (only they) while the main path changes modes or the
// screen, so a stop always finds the change whole.
#include "platform/terminal/session.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/keysource.h"
#include "platform/parts.h"

namespace {

enum { UNKNOWN, TERMINAL, STREAM };

// Signals whose default action ends the program, and the real-time ones
// (SIGRTMIN..SIGRTMAX, known only at run time). SIGPIPE is ignored instead,
// so a write to a reader that has gone fails and ends nothing.
constexpr int ENDSIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                              SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

constexpr char FRESHLINE[] = "\n";

// Standard output before main, since the banner is the demo's first act. A
// standard descriptor left closed would go to the next file opened (the X
// connection, say), and text meant for stdout would go into that. And as on
// the old console: text on a terminal shows at once (the prompt has no line
// feed to flush it); text into a file or pipe is fully buffered.
[[gnu::constructor]] void setupoutput() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (isatty(STDOUT_FILENO))
        setvbuf(stdout, nullptr, _IONBF, 0);
    else
        setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
}

// What raw mode changes; the modes are still the program's while these are
// as it set them.
constexpr tcflag_t RAWIFLAGS = ICRNL | INLCR | IGNCR | IXON;
constexpr tcflag_t RAWLFLAGS = ECHO | ICANON | IEXTEN;

struct sessionstate {
    int infd = STDIN_FILENO;
    int outfd = STDOUT_FILENO;
    bool hooked;  // the signal handlers are in
    bool started; // terminalstart has run
    int inkind = UNKNOWN;
    bool wantraw;    // keys come from the terminal: raw whenever in the foreground
    bool foreground; // as of the last look

    // Read by the signal handlers too.
    volatile sig_atomic_t outkind = UNKNOWN; // what standard output is
    volatile sig_atomic_t ttyfd = -1;        // the output terminal opened afresh, never waiting
    volatile sig_atomic_t waited;            // a key wait began: the prompt's line is open
    volatile sig_atomic_t linestart;         // the caller's own output ended the line
    termios found;                           // the modes to put back
    termios raw;                             // the modes while it runs, as the terminal took them
    volatile sig_atomic_t own;               // raw was set and not given back
    const char *volatile entertext;          // the view's screen, while it has one
    const char *volatile leavetext;
    volatile sig_atomic_t screenon;  // entertext went out, leavetext not yet
    volatile sig_atomic_t epoch;     // times the screen went on
    volatile sig_atomic_t continued; // a SIGCONT came since the last look
    volatile sig_atomic_t restoring; // the way out has begun
    // How far the texts of the way out and of a stop have gone out, and when
    // the way out gives up on a terminal that does not take them.
    volatile sig_atomic_t leavepos, linepos, stoppos;
    volatile int64_t lastby;

    // A pipe the handlers of a continue (and a resize) write to, so that a
    // wait that was about to sleep wakes at once: the key sources read its
    // other end (terminalevents).
    volatile sig_atomic_t wakeread = -1, wakewrite = -1;

    sigset_t drawmask; // the signal mask around a write of the view's

    // What the hooks replaced, for a reset.
    struct sigaction was[NSIG];
    bool replaced[NSIG];
};

sessionstate S;

bool outisterminal() {
    if (S.outkind == UNKNOWN) S.outkind = isatty(S.outfd) ? TERMINAL : STREAM;
    return S.outkind == TERMINAL;
}

// Any descriptor on the program's terminal.
int terminalfd() {
    if (S.inkind == TERMINAL) return S.infd;
    return S.ttyfd >= 0 ? int(S.ttyfd) : S.outfd;
}

// A terminal that says no group (hung up, or none) counts as the program's:
// there is nobody else's to spoil, and what is tried there fails harmlessly.
bool inforeground() {
    const pid_t group = tcgetpgrp(terminalfd());
    return group < 0 || group == getpgrp();
}

// The output terminal opened afresh, so that its no-wait flag is the
// session's alone and not shared with the shell through standard output.
void openttyfd() {
    if (S.ttyfd >= 0 || !outisterminal()) return;
    char path[32];
    snprintf(path, sizeof path, "/proc/self/fd/%d", S.outfd);
    const char *name = ttyname(S.outfd);
    int fd = open(name ? name : path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct stat a, b;
    if (fd >= 0 && (fstat(fd, &a) != 0 || fstat(S.outfd, &b) != 0 || a.st_rdev != b.st_rdev)) {
        close(fd);
        fd = -1;
    }
    S.ttyfd = fd;
}

// From *pos on, all of text to fd, or as much as it takes by the deadline.
// A descriptor that cannot wait is written with every signal held off for
// the one call (it cannot wait), so a handler never finds a write half
// counted; between writes, while polling, signals come in. A descriptor that
// may wait gets a byte at a time once poll says it has room, so no write
// waits. Returns false when it gave up.
bool writeuntil(int fd, const char *text, size_t n, volatile sig_atomic_t *pos, int64_t by) {
    const int flags = fcntl(fd, F_GETFL);
    const bool nowait = flags >= 0 && (flags & O_NONBLOCK);
    while (size_t(*pos) < n) {
        if (!nowait) {
            const int64_t left = by - nowns();
            if (left <= 0) return false;
            pollfd p{fd, POLLOUT, 0};
            const int ready = poll(&p, 1, int((left + NS_PER_MS - 1) / NS_PER_MS));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0 || !(p.revents & POLLOUT)) return false;
        }
        sigset_t all, was;
        sigfillset(&all);
        if (nowait) sigprocmask(SIG_BLOCK, &all, &was);
        const size_t want = nowait ? n - size_t(*pos) : 1;
        const ssize_t w = write(fd, text + *pos, want);
        const int err = errno;
        if (w > 0) *pos = *pos + sig_atomic_t(w);
        if (nowait) sigprocmask(SIG_SETMASK, &was, nullptr);
        if (w > 0 || (w < 0 && err == EINTR)) continue;
        if (w < 0 && err == EAGAIN && nowait) {
            const int64_t left = by - nowns();
            if (left <= 0) return false;
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, int((left + NS_PER_MS - 1) / NS_PER_MS));
            continue;
        }
        return false; // the terminal is gone, or takes nothing
    }
    return true;
}

// Text for the terminal, on its own descriptor if there is one; none when
// standard output is no terminal.
bool say(const char *text, volatile sig_atomic_t *pos, int64_t by) {
    if (!text || S.outkind != TERMINAL) return true;
    const int fd = S.ttyfd >= 0 ? int(S.ttyfd) : S.outfd;
    return writeuntil(fd, text, strlen(text), pos, by);
}

// The deadline of the way out, set by whichever step of it comes first.
int64_t lastwordsby() {
    if (S.lastby == 0) S.lastby = nowns() + LASTWORDSNS;
    return S.lastby;
}

// Are the modes on the terminal still the ones the program set.
bool stillraw() {
    termios now;
    if (tcgetattr(S.infd, &now) != 0) return false;
    return (now.c_iflag & RAWIFLAGS) == (S.raw.c_iflag & RAWIFLAGS) &&
           (now.c_lflag & RAWLFLAGS) == (S.raw.c_lflag & RAWLFLAGS) &&
           now.c_cc[VMIN] == S.raw.c_cc[VMIN] && now.c_cc[VTIME] == S.raw.c_cc[VTIME];
}

// The modes the program found, back, if it still owns the terminal's. Async-
// signal-safe.
void givemodes(bool foreground) {
    if (!S.own) return;
    if (foreground && stillraw()) tcsetattr(S.infd, TCSANOW, &S.found);
    S.own = 0;
}

// Raw mode, from the modes the terminal has now (the shell's, after a stop).
// Only in the foreground, stops held off.
void takemodes() {
    if (!S.wantraw || (S.own && stillraw())) return;
    termios now;
    if (tcgetattr(S.infd, &now) != 0) return;
    S.own = 0;
    S.found = now;
    termios raw = now;
    // Enter as 13 and a line feed as 10; Ctrl-S/Ctrl-Q and Ctrl-V as keys.
    raw.c_iflag &= ~RAWIFLAGS;
    // Ctrl-C still interrupts (ISIG), and output keeps its processing (OPOST).
    raw.c_lflag &= ~RAWLFLAGS;
    // A read after poll said readable takes what is there and never blocks.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    S.raw = raw;
    S.own = 1; // before the change, so a handler in between finds it to undo
    if (tcsetattr(S.infd, TCSANOW, &raw) != 0) {
        S.own = 0;
        return;
    }
    tcgetattr(S.infd, &S.raw); // as the terminal took them
}

// The view's screen, on; the view redraws all of it. Stops held off.
void enterscreen() {
    S.screenon = 1; // first, so a way out in between switches back
    S.epoch = S.epoch + 1;
    volatile sig_atomic_t pos = 0;
    say(S.entertext, &pos, nowns() + LASTWORDSNS);
}

void holdstops(sigset_t *was) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_BLOCK, &stop, was);
}

void onendsignal(int sig) {
    int keeperrno = errno;
    terminalrestore();
    // SA_RESETHAND has put the default action back; it runs as soon as the
    // signal is unblocked on the way out of here.
    raise(sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    errno = keeperrno;
}

void setaction(int sig, void (*handler)(int), int flags) {
    struct sigaction act {};
    act.sa_handler = handler;
    act.sa_flags = flags;
    sigemptyset(&act.sa_mask);
    sigaction(sig, &act, nullptr);
}

// Ctrl-Z: the shell's screen and modes back, then the stop; the rest is up
// to the next pump (terminalcheck), after the continue.
void onstop(int) {
    int keeperrno = errno;
    if (!S.restoring) {
        const bool foreground = inforeground();
        const int64_t by = nowns() + LASTWORDSNS;
        if (S.screenon && foreground) {
            S.stoppos = 0;
            say(S.leavetext, &S.stoppos, by);
        }
        S.screenon = 0;
        givemodes(foreground);
        // The shell's report starts on a line of its own; from here on the
        // shell keeps the lines.
        if (S.waited && !S.linestart && foreground) {
            S.stoppos = 0;
            say(FRESHLINE, &S.stoppos, by);
            S.linestart = 1;
        }
    }
    setaction(SIGTSTP, SIG_DFL, 0);
    raise(SIGTSTP);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr); // stopped here until continued
    setaction(SIGTSTP, onstop, SA_RESTART);
    S.continued = 1;
    terminalwake();
    errno = keeperrno;
}

void oncontinue(int) {
    S.continued = 1;
    terminalwake();
}

void restoreatexit() {
    fflush(stdout); // buffered text goes out before the last words
    terminalrestore();
}

// Takes a signal over while it has its default action: not one the program
// was started with ignored (nohup and friends meant it), nor one a host of
// the platform's (a benchmark, a test) handles itself.
void takeover(int sig, void (*handler)(int), int flags) {
    sigaction(sig, nullptr, &S.was[sig]);
    if (S.was[sig].sa_handler != SIG_DFL) return;
    setaction(sig, handler, flags);
    S.replaced[sig] = true;
}

// Standard output carries only the banner; the demo is in its picture. So
// an output that fails (closed, a reader that has gone, a full pipe) ends
// nothing and holds up nothing: its text is dropped. A write to a reader that
// has gone fails instead of raising SIGPIPE, which would end the program with
// the terminal still raw; so does one to an X server that has gone, which then
// ends the program its own way.
void hook() {
    if (S.hooked) return;
    S.hooked = true;
    outisterminal(); // known before any handler needs it
    openttyfd();
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
        S.wakeread = wake[0];
        S.wakewrite = wake[1];
    }
    takeover(SIGPIPE, SIG_IGN, 0);
    // In the background a read from the terminal or a change of its modes
    // would stop the program; it does neither there, and is never stopped.
    takeover(SIGTTIN, SIG_IGN, 0);
    takeover(SIGTTOU, SIG_IGN, 0);
    // Once a process: exit runs every registration, and a session reset for
    // a test hooks in again.
    static const bool exithooked = atexit(restoreatexit) == 0;
    (void)exithooked;
    for (int sig : ENDSIGNALS) takeover(sig, onendsignal, SA_RESETHAND);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) takeover(sig, onendsignal, SA_RESETHAND);
    takeover(SIGTSTP, onstop, SA_RESTART);
    takeover(SIGCONT, oncontinue, SA_RESTART);
}

// Into a pipe no write may wait: a reader that stopped reading must not hold
// up the key wait or the frames. The pipe opened afresh has a no-wait flag of
// its own, not one shared with the other writers of that pipe.
void nowaitpipe() {
    struct stat st;
    if (fstat(S.outfd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    char path[32];
    snprintf(path, sizeof path, "/proc/self/fd/%d", S.outfd);
    int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return; // no reader left (or no /proc): a write fails at once anyway
    dup2(fd, S.outfd);
    close(fd);
}

} // namespace

void terminalstart() {
    if (S.started) return;
    S.started = true;
    S.waited = 1;
    hook();
    nowaitpipe(); // before the banner leaves the buffer
}

bool terminalmakeraw() {
    if (S.inkind != UNKNOWN) return S.inkind == TERMINAL;
    if (!isatty(S.infd) || tcgetattr(S.infd, &S.found) != 0) {
        S.inkind = STREAM;
        return false;
    }
    S.inkind = TERMINAL;
    S.wantraw = true;
    S.foreground = inforeground();
    if (S.foreground) {
        sigset_t was;
        holdstops(&was);
        takemodes();
        sigprocmask(SIG_SETMASK, &was, nullptr);
    }
    return true;
}

int terminalkeysopen() {
    if (S.inkind == TERMINAL) return -1; // standard input is the terminal
    hook();
    const int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios modes;
    if (fd < 0 || !isatty(fd) || tcgetattr(fd, &modes) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    sigset_t was;
    holdstops(&was);
    S.infd = fd;
    S.inkind = TERMINAL;
    S.wantraw = true;
    S.foreground = inforeground();
    if (S.foreground) takemodes();
    sigprocmask(SIG_SETMASK, &was, nullptr);
    return fd;
}

void terminalkeysclose() {
    if (S.inkind != TERMINAL || S.infd == STDIN_FILENO) return;
    sigset_t was;
    holdstops(&was);
    givemodes(inforeground());
    S.wantraw = false;
    const int fd = S.infd;
    S.inkind = STREAM;
    S.infd = STDIN_FILENO;
    close(fd);
    sigprocmask(SIG_SETMASK, &was, nullptr);
}

bool terminalisout() {
    return outisterminal();
}

void terminalsetscreen(const char *enter, const char *leave) {
    hook(); // a view may change the screen before the first key wait
    sigset_t was;
    holdstops(&was);
    if (enter) {
        S.leavetext = leave;
        S.entertext = enter;
        S.foreground = inforeground();
        if (S.foreground) enterscreen();
    } else {
        if (S.screenon && inforeground()) say(S.leavetext, &S.leavepos, lastwordsby());
        S.screenon = 0;
        S.entertext = nullptr;
        S.leavetext = nullptr;
        S.leavepos = 0;
    }
    sigprocmask(SIG_SETMASK, &was, nullptr);
}

bool terminalscreenshown() {
    return S.screenon && S.foreground;
}

bool terminaldrawbegin() {
    holdstops(&S.drawmask);
    if (terminalscreenshown()) return true;
    sigprocmask(SIG_SETMASK, &S.drawmask, nullptr);
    return false;
}

void terminaldrawend() {
    sigprocmask(SIG_SETMASK, &S.drawmask, nullptr);
}

unsigned terminalscreenepoch() {
    return unsigned(S.epoch);
}

void terminalcheck() {
    if (!S.continued) [[likely]]
        return;
    S.continued = 0;
    S.foreground = inforeground();
    if (!S.foreground || S.restoring) return;
    sigset_t was;
    holdstops(&was);
    takemodes();
    if (S.entertext) enterscreen();
    sigprocmask(SIG_SETMASK, &was, nullptr);
}

bool terminalforeground() {
    return S.foreground;
}

bool terminalforegroundnow() {
    S.foreground = inforeground();
    return S.foreground;
}

void terminalrestore() {
    // Whichever way out comes first sets the deadline; a signal that
    // interrupts this goes on from where it finds it.
    S.restoring = 1;
    const int64_t by = lastwordsby();
    const bool foreground = inforeground();
    givemodes(foreground);
    if (S.screenon) {
        if (foreground) say(S.leavetext, &S.leavepos, by);
        S.screenon = 0;
    }
    if (S.outkind == TERMINAL && S.waited && !S.linestart && foreground)
        say(FRESHLINE, &S.linepos, by);
}

void terminalnotelinestart() {
    S.linestart = 1;
}

void terminalwrite(const char *text, size_t n) {
    volatile sig_atomic_t pos = 0;
    const int fd = outisterminal() && S.ttyfd >= 0 ? int(S.ttyfd) : S.outfd;
    writeuntil(fd, text, n, &pos, nowns() + LASTWORDSNS);
}

void terminalwake() {
    const int keeperrno = errno;
    if (S.wakewrite >= 0 && write(S.wakewrite, "", 1) < 0) {
        // Full: a wake-up is waiting already.
    }
    errno = keeperrno;
}

int terminalwakefd() {
    return S.wakeread;
}

void terminalreset(int infd, int outfd) {
    if (S.hooked) {
        for (int sig = 1; sig < NSIG; sig++)
            if (S.replaced[sig]) sigaction(sig, &S.was[sig], nullptr);
    }
    for (int fd : {int(S.ttyfd), int(S.wakeread), int(S.wakewrite)})
        if (fd >= 0) close(fd);
    S = sessionstate{};
    S.infd = infd;
    S.outfd = outfd;
}

namespace {

// The key wait's side of the wake-up pipe: drained, then whatever the signal
// left to do. It sends no key of its own, so it never keeps a wait for keys
// going.
void eventspump(int64_t) {
    char drain[64];
    if (S.wakeread >= 0)
        while (read(S.wakeread, drain, sizeof drain) > 0) {
        }
    terminalcheck();
}

int eventsfd() {
    return terminalwakefd();
}

bool eventsended() {
    return true;
}

} // namespace

extern const session terminalsession = {terminalrestore, terminalnotelinestart};
extern const keysource terminalevents = {"terminal events", nullptr, eventspump,
                                         eventsfd,          nullptr, eventsended};
