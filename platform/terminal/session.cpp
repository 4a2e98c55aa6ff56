// Standard input as a key source and the terminal's modes, on termios.
#include "platform/terminal/session.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/keyqueue.h"
#include "platform/terminal/termkeys.h"

namespace {

enum { UNKNOWN, TERMINAL, STREAM };

// Signals that end the program: the modes go back, then the signal takes its
// course so the exit status still tells it.
constexpr int ENDSIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                              SIGBUS, SIGFPE,  SIGILL, SIGABRT};

constexpr char FRESHLINE[] = "\n";

int inkind = UNKNOWN; // what standard input is
bool hooked;          // atexit and the signal handlers are in
bool started;
bool ended;

// Read by the signal handlers too.
volatile sig_atomic_t outkind = UNKNOWN; // what standard output is
volatile sig_atomic_t waited;            // a key wait began: the prompt's line is open
volatile sig_atomic_t linestart;         // the caller's own output ended the line

termios found;                  // the modes as the program found them
termios raw;                    // the modes while it runs
volatile sig_atomic_t rawon;    // raw is set on the terminal
volatile sig_atomic_t restored; // terminalrestore has run
const char *volatile leavetext;

termdecoder decoder;

bool outisterminal() {
    if (outkind == UNKNOWN) outkind = isatty(STDOUT_FILENO) ? TERMINAL : STREAM;
    return outkind == TERMINAL;
}

bool inforeground() {
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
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
    if (rawon && !restored && inforeground()) tcsetattr(STDIN_FILENO, TCSANOW, &raw);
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
    if (hooked) return;
    hooked = true;
    outisterminal(); // known before any handler needs it
    signal(SIGPIPE, SIG_IGN);
    atexit(restoreatexit);
    struct sigaction act {};
    act.sa_handler = onendsignal;
    act.sa_flags = SA_RESETHAND;
    sigemptyset(&act.sa_mask);
    for (int sig : ENDSIGNALS) {
        struct sigaction was {};
        sigaction(sig, nullptr, &was);
        if (was.sa_handler == SIG_IGN) continue; // nohup and friends meant it
        sigaction(sig, &act, nullptr);
    }
    struct sigaction cont {};
    cont.sa_handler = oncontinue;
    cont.sa_flags = SA_RESTART;
    sigemptyset(&cont.sa_mask);
    sigaction(SIGCONT, &cont, nullptr);
}

// Into a pipe no write may wait: a reader that stopped reading must not hold
// up the key wait or the frames. The pipe opened afresh has a no-wait flag of
// its own, not one shared with the other writers of that pipe.
void nowaitpipe() {
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    int fd = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return; // no reader left (or no /proc): a write fails at once anyway
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

void makeraw() {
    if (tcgetattr(STDIN_FILENO, &found) != 0) {
        inkind = STREAM;
        return;
    }
    raw = found;
    // Enter as 13 and a line feed as 10; Ctrl-S/Ctrl-Q and Ctrl-V as keys.
    raw.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON);
    // Ctrl-C still interrupts (ISIG), and output keeps its processing (OPOST).
    raw.c_lflag &= ~tcflag_t(ECHO | ICANON | IEXTEN);
    // A read after poll said readable takes what is there and never blocks.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) rawon = 1;
}

void postbytes(const unsigned char *bytes, int n) {
    for (int i = 0; i < n; i++) postkey(bytes[i]);
}

void end() {
    ended = true;
    unsigned char out[TERMHELDMAX];
    postbytes(out, termtimeout(decoder, FOREVER, out)); // an Esc just before the end
}

// How many bytes may be read now without the queue dropping any.
int readroom() {
    int room = int(keyroom());
    if (inkind == TERMINAL) room -= TERMHELDMAX;
    return room;
}

} // namespace

void terminalstart() {
    if (started) return;
    started = true;
    waited = 1;
    hook();
    nowaitpipe(); // before the banner leaves the buffer
    inkind = isatty(STDIN_FILENO) ? TERMINAL : STREAM;
    if (inkind == TERMINAL) makeraw();
}

void terminalpump(int64_t now) {
    if (!started || ended) return;
    unsigned char out[TERMFEEDMAX];
    if (inkind == TERMINAL) postbytes(out, termtimeout(decoder, now, out));
    unsigned char buf[256];
    for (;;) {
        int room = readroom();
        if (room <= 0) return;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return;
        if (p.revents & POLLNVAL) return end();
        size_t want = size_t(room) < sizeof buf ? size_t(room) : sizeof buf;
        ssize_t got = read(STDIN_FILENO, buf, want);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // End of file, a hung-up terminal (0 or EIO), or any other error.
        if (got <= 0) return end();
        for (ssize_t i = 0; i < got; i++) {
            if (inkind == TERMINAL)
                postbytes(out, termfeed(decoder, buf[i], now, out));
            else
                postkey(buf[i]);
        }
        if (size_t(got) < want) return;
    }
}

int terminalfd() {
    if (!started || ended || readroom() <= 0) return -1;
    return STDIN_FILENO;
}

int64_t terminaldeadline() {
    if (!started || ended || inkind != TERMINAL) return FOREVER;
    return termdeadline(decoder);
}

bool terminalended() {
    return ended;
}

bool terminalisout() {
    return outisterminal();
}

void terminalsetleavetext(const char *text) {
    hook(); // a view may change the screen before the first key wait
    leavetext = text;
}

void terminalrestore() {
    // A signal in the middle would find the flag set and leave the rest
    // undone, so none comes in here until it is done.
    sigset_t all, was;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &was);
    if (!restored) {
        restored = 1;
        if (outkind == TERMINAL) {
            const char *text = leavetext;
            if (text) terminalwrite(text, strlen(text));
            if (waited && !linestart) terminalwrite(FRESHLINE, sizeof FRESHLINE - 1);
        }
        if (rawon) tcsetattr(STDIN_FILENO, TCSANOW, &found);
        rawon = 0;
    }
    sigprocmask(SIG_SETMASK, &was, nullptr);
}

void terminalnotelinestart() {
    linestart = 1;
}

void terminalwrite(const char *text, size_t n) {
    while (n > 0) {
        ssize_t w = write(STDOUT_FILENO, text, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        text += w;
        n -= size_t(w);
    }
}
