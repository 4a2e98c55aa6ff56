// The terminal session on termios: raw mode, the exit hooks and the way back.
#include "platform/terminal/session.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/parts.h"

namespace {

enum { UNKNOWN, TERMINAL, STREAM };

// Signals that end the program: the modes go back, then the signal takes its
// course so the exit status still tells it.
constexpr int ENDSIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                              SIGBUS, SIGFPE,  SIGILL, SIGABRT};
constexpr int NENDSIGNALS = sizeof ENDSIGNALS / sizeof ENDSIGNALS[0];

constexpr char FRESHLINE[] = "\n";

struct sessionstate {
    int infd = STDIN_FILENO;
    int outfd = STDOUT_FILENO;
    bool hooked;  // the signal handlers are in
    bool started; // terminalstart has run
    int inkind = UNKNOWN;

    // Read by the signal handlers too.
    volatile sig_atomic_t outkind = UNKNOWN; // what standard output is
    volatile sig_atomic_t waited;            // a key wait began: the prompt's line is open
    volatile sig_atomic_t linestart;         // the caller's own output ended the line
    termios found;                           // the modes as the program found them
    termios raw;                             // the modes while it runs
    volatile sig_atomic_t rawon;             // raw is set on the terminal
    volatile sig_atomic_t restored;          // terminalrestore has run
    const char *volatile leavetext;

    // What the hooks replaced, for a reset.
    struct sigaction wasend[NENDSIGNALS];
    bool replaced[NENDSIGNALS];
    struct sigaction wascont;
    struct sigaction waspipe;
};

sessionstate S;

bool outisterminal() {
    if (S.outkind == UNKNOWN) S.outkind = isatty(S.outfd) ? TERMINAL : STREAM;
    return S.outkind == TERMINAL;
}

bool inforeground() {
    return tcgetpgrp(S.infd) == getpgrp();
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

// Back from a stop (Ctrl-Z, fg): the shell has put its own modes back.
void oncontinue(int) {
    int keeperrno = errno;
    if (S.rawon && !S.restored && inforeground()) tcsetattr(S.infd, TCSANOW, &S.raw);
    errno = keeperrno;
}

void restoreatexit() {
    fflush(stdout); // buffered text goes out before the leave text
    terminalrestore();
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
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &S.waspipe);
    // Once a process: exit runs every registration, and a session reset for
    // a test hooks in again.
    static const bool exithooked = atexit(restoreatexit) == 0;
    (void)exithooked;
    struct sigaction act {};
    act.sa_handler = onendsignal;
    act.sa_flags = SA_RESETHAND;
    sigemptyset(&act.sa_mask);
    for (int i = 0; i < NENDSIGNALS; i++) {
        sigaction(ENDSIGNALS[i], nullptr, &S.wasend[i]);
        if (S.wasend[i].sa_handler == SIG_IGN) continue; // nohup and friends meant it
        sigaction(ENDSIGNALS[i], &act, nullptr);
        S.replaced[i] = true;
    }
    struct sigaction cont {};
    cont.sa_handler = oncontinue;
    cont.sa_flags = SA_RESTART;
    sigemptyset(&cont.sa_mask);
    sigaction(SIGCONT, &cont, &S.wascont);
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
    S.raw = S.found;
    // Enter as 13 and a line feed as 10; Ctrl-S/Ctrl-Q and Ctrl-V as keys.
    S.raw.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON);
    // Ctrl-C still interrupts (ISIG), and output keeps its processing (OPOST).
    S.raw.c_lflag &= ~tcflag_t(ECHO | ICANON | IEXTEN);
    // A read after poll said readable takes what is there and never blocks.
    S.raw.c_cc[VMIN] = 1;
    S.raw.c_cc[VTIME] = 0;
    if (tcsetattr(S.infd, TCSANOW, &S.raw) == 0) S.rawon = 1;
    return true;
}

bool terminalisout() {
    return outisterminal();
}

void terminalsetleavetext(const char *text) {
    hook(); // a view may change the screen before the first key wait
    S.leavetext = text;
}

void terminalrestore() {
    // A signal in the middle would find the flag set and leave the rest
    // undone, so none comes in here until it is done.
    sigset_t all, was;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &was);
    if (!S.restored) {
        S.restored = 1;
        if (S.outkind == TERMINAL) {
            const char *text = S.leavetext;
            if (text) terminalwrite(text, strlen(text));
            if (S.waited && !S.linestart) terminalwrite(FRESHLINE, sizeof FRESHLINE - 1);
        }
        if (S.rawon) tcsetattr(S.infd, TCSANOW, &S.found);
        S.rawon = 0;
    }
    sigprocmask(SIG_SETMASK, &was, nullptr);
}

void terminalnotelinestart() {
    S.linestart = 1;
}

void terminalwrite(const char *text, size_t n) {
    while (n > 0) {
        ssize_t w = write(S.outfd, text, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        text += w;
        n -= size_t(w);
    }
}

void terminalreset(int infd, int outfd) {
    if (S.hooked) {
        for (int i = 0; i < NENDSIGNALS; i++)
            if (S.replaced[i]) sigaction(ENDSIGNALS[i], &S.wasend[i], nullptr);
        sigaction(SIGCONT, &S.wascont, nullptr);
        sigaction(SIGPIPE, &S.waspipe, nullptr);
    }
    S = sessionstate{};
    S.infd = infd;
    S.outfd = outfd;
}

extern const session terminalsession = {terminalrestore, terminalnotelinestart};
