// The terminal session: raw mode's bits and what goes back on the way out,
// in this process on a pseudo-terminal of its own (the session is reset onto
// it for each case); then each way out of a whole program (exit, signals, a
// crash, a stop and continue), which ends or stops the process it happens
// to, so each runs in a child on a pty of its own as a shell would start it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keysource.h"
#include "platform/pacer.h"
#include "platform/terminal/session.h"
#include "platform/terminal/stdinkeys.h"
#include "platform/view.h"
#include "tests/ptypair.h"

namespace {

// --- In this process, on a pty of the test's own ---------------------------

constexpr char MARK[] = "<mark>";

class session : public testing::Test {
  protected:
    ptypair pty;

    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        terminalreset(pty.slave, pty.slave);
    }
    void TearDown() override {
        terminalrestore();
        terminalreset(STDIN_FILENO, STDOUT_FILENO);
    }
    // What the session has written to the terminal since the last look: all
    // that comes out before a mark written after it.
    std::string written() {
        terminalwrite(MARK, strlen(MARK));
        if (!pty.readuntil(MARK)) return pty.output + "<no mark>";
        std::string text = pty.output.substr(0, pty.output.find(MARK));
        pty.output.erase(0, pty.output.find(MARK) + strlen(MARK));
        return text;
    }
};

TEST_F(session, rawmodeanditsbits) {
    terminalstart();
    ASSERT_TRUE(terminalmakeraw()) << "a pty is a terminal";
    termios raw = pty.modes();
    EXPECT_FALSE(raw.c_lflag & ECHO);
    EXPECT_FALSE(raw.c_lflag & ICANON);
    EXPECT_FALSE(raw.c_lflag & IEXTEN);
    EXPECT_FALSE(raw.c_iflag & ICRNL) << "Enter must come as 13";
    EXPECT_FALSE(raw.c_iflag & IXON) << "Ctrl-S must be a key";
    EXPECT_TRUE(raw.c_lflag & ISIG) << "Ctrl-C must still interrupt";
    EXPECT_TRUE(raw.c_oflag & OPOST) << "output keeps its processing";
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);

    // Asked again, it answers the same and keeps the modes it first found.
    EXPECT_TRUE(terminalmakeraw());
    terminalrestore();
    EXPECT_TRUE(samemodes(pty.modes(), pty.before));
}

TEST_F(session, inputthatisnoterminal) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    terminalreset(p[0], pty.slave);
    terminalstart();
    EXPECT_FALSE(terminalmakeraw());
    EXPECT_TRUE(samemodes(pty.modes(), pty.before));
    close(p[0]);
    close(p[1]);
}

// What goes out to the terminal when a view puts its screen on and on the way
// back, and the modes after it.
struct waybackcase {
    const char *what;
    bool keywait;        // a key wait began (terminalstart): the prompt's line is open
    bool screen;         // a view put its screen on
    bool screenoff;      // ... and took it off again
    bool lineended;      // the program's own last words ended the line
    const char *before;  // written before the way out
    const char *written; // at the way out
};

const waybackcase WAYSBACK[] = {
    {"after a key wait, the prompt's line ended", true, false, false, false, "", "\r\n"},
    {"a view's screen left first", true, true, false, false, "<enter>", "<leave>\r\n"},
    {"the program ended the line itself", true, true, false, true, "<enter>", "<leave>"},
    {"no key wait, so no open line", false, true, false, false, "<enter>", "<leave>"},
    {"the screen taken off by the view", true, true, true, false, "<enter><leave>", "\r\n"},
};

void PrintTo(const waybackcase &c, std::ostream *os) {
    *os << c.what;
}

class wayback : public session, public testing::WithParamInterface<waybackcase> {};

TEST_P(wayback, writesthenputsmodesback) {
    const waybackcase &w = GetParam();
    if (w.screen) terminalsetscreen("<enter>", "<leave>");
    if (w.screenoff) terminalsetscreen(nullptr, nullptr);
    if (w.keywait) {
        terminalstart();
        ASSERT_TRUE(terminalmakeraw());
        ASSERT_FALSE(samemodes(pty.modes(), pty.before)) << "not raw";
    }
    if (w.lineended) terminalnotelinestart();
    EXPECT_TRUE(terminalisout());
    EXPECT_EQ(written(), w.before);

    terminalrestore();
    EXPECT_EQ(written(), w.written);
    EXPECT_TRUE(samemodes(pty.modes(), pty.before));

    // Twice is once: a signal during the exit path restores again.
    terminalrestore();
    EXPECT_EQ(written(), "");
    EXPECT_TRUE(samemodes(pty.modes(), pty.before));
}

// Modes that someone else set meanwhile (a shell, after the program was
// stopped without a word) are theirs now: the way out leaves them be.
TEST_F(session, modessetbyanotherarenottakenback) {
    terminalstart();
    ASSERT_TRUE(terminalmakeraw());
    termios theirs = pty.before;
    theirs.c_lflag &= ~tcflag_t(ECHOCTL);
    ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &theirs), 0);
    terminalrestore();
    EXPECT_TRUE(samemodes(pty.modes(), theirs));
}

INSTANTIATE_TEST_SUITE_P(session, wayback, testing::ValuesIn(WAYSBACK));

// Output into a pipe: none of the terminal's text goes into it, and a reader
// that has gone makes a write fail quietly instead of raising SIGPIPE.
TEST_F(session, outputintoapipe) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    terminalreset(pty.slave, p[1]);
    terminalsetscreen("<enter>", "<leave>");
    terminalstart();
    ASSERT_TRUE(terminalmakeraw());
    EXPECT_FALSE(terminalisout());
    terminalrestore();
    EXPECT_TRUE(samemodes(pty.modes(), pty.before));

    terminalwrite(MARK, strlen(MARK));
    char buf[64];
    ssize_t n = read(p[0], buf, sizeof buf);
    EXPECT_EQ(std::string(buf, size_t(n > 0 ? n : 0)), MARK) << "only what was written";

    close(p[0]);
    terminalwrite(MARK, strlen(MARK)); // would end this test by SIGPIPE
    close(p[1]);
}

// The hooks go in at the first key wait, and a reset takes them out again;
// a signal some host of the platform handles itself (as a benchmark marks
// its stretches with SIGUSR1) is left to it.
void hostshandler(int) {}

TEST_F(session, signalhooksinandout) {
    struct sigaction host {};
    host.sa_handler = hostshandler;
    sigemptyset(&host.sa_mask);
    struct sigaction wasusr1 {};
    ASSERT_EQ(sigaction(SIGUSR1, &host, &wasusr1), 0);
    struct sigaction before {
    }, during{}, after{}, usr1{};
    sigaction(SIGTERM, nullptr, &before);
    terminalstart();
    sigaction(SIGTERM, nullptr, &during);
    sigaction(SIGUSR1, nullptr, &usr1);
    terminalreset(pty.slave, pty.slave);
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_NE(during.sa_handler, before.sa_handler);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    EXPECT_EQ(usr1.sa_handler, hostshandler) << "the host's own handler taken over";
    sigaction(SIGUSR1, &wasusr1, nullptr);
}

// --- Ways out of a whole program, each in a child of its own ----------------

constexpr int64_t WAITNS = HANGNS; // a hung child fails, not hangs
constexpr char ENTER[] = "<enter>";
constexpr char LEAVE[] = "<leave>";
constexpr char READY[] = "<ready>";

void say(const char *text) {
    if (write(STDOUT_FILENO, text, strlen(text)) < 0) _exit(90);
}

// In the child: the modes are raw before the parent is told to go on.
void startandsayready() {
    terminalsetscreen(ENTER, LEAVE);
    stdinstart();
    say(READY);
}

// A child on a new pseudo-terminal, as a shell starts a program: session
// leader, the terminal on 0, 1 and 2 and as its controlling terminal.
struct ptychild {
    int master = -1;
    pid_t pid = -1;
    termios before{};
    std::string output;
    bool closed = false; // no one holds the terminal's other side any more

    explicit ptychild(void (*body)()) {
        int slave;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
        tcgetattr(master, &before);
        fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            close(master);
            if (login_tty(slave) != 0) _exit(91);
            prctl(PR_SET_DUMPABLE, 0); // crashes on purpose leave no core files
            body();
            _exit(0);
        }
        close(slave);
    }
    ~ptychild() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
    }

    bool readonce(int ms) {
        pollfd p{master, POLLIN, 0};
        if (closed || poll(&p, 1, ms) <= 0) return false;
        char buf[512];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            closed = true; // EIO once the child has gone
        else
            output.append(buf, size_t(n));
        return n > 0;
    }
    bool readuntil(const char *text) {
        for (int64_t end = nowns() + WAITNS; nowns() < end;) {
            if (output.find(text) != std::string::npos) return true;
            readonce(20);
        }
        return false;
    }
    void type(const char *bytes) {
        ASSERT_EQ(write(master, bytes, strlen(bytes)), ssize_t(strlen(bytes)));
    }

    // The child's end as waitpid tells it, its last output read; -1 if it
    // does not end in time.
    int wait() {
        int status = 0;
        for (int64_t end = nowns() + WAITNS; nowns() < end;) {
            readonce(10);
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                while (readonce(50)) {
                }
                pid = -1;
                return status;
            }
        }
        return -1;
    }
    termios modes() const {
        termios t{};
        tcgetattr(master, &t);
        return t;
    }
    // Until the program's terminal is raw (no echo, no line buffering); false
    // if it is not in time.
    bool waitraw() const {
        for (int64_t end = nowns() + WAITNS; nowns() < end; usleep(1000))
            if (!(modes().c_lflag & (ECHO | ICANON))) return true;
        return false;
    }
    // What came after the ready mark.
    std::string last() const {
        size_t at = output.find(READY);
        return at == std::string::npos ? output : output.substr(at + strlen(READY));
    }
};

// Ways out of a program waiting for a key; the pty test types the key or
// sends the signal.
void waitthenexit() {
    startandsayready();
    getch();
    exit(0);
}
void waitthenfail() {
    startandsayready();
    getch();
    say("failed\n\n");
    terminalnotelinestart();
    exit(255);
}
// A sanitizer build handles the crash signals itself (its report is what it
// is for); in these children they are put back to their default action
// first, as any other build has them, so that the way out is what is tried.
void asplainbuild() {
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE}) signal(sig, SIG_DFL);
}
void waitthencrash() {
    asplainbuild();
    startandsayready();
    getch();
    volatile int *volatile nowhere = nullptr;
    *nowhere = 1;
}
void waitthenabort() {
    startandsayready();
    getch();
    abort();
}
void waitforever() {
    asplainbuild();
    startandsayready();
    for (;;) getch();
}

struct endingcase {
    const char *what;
    void (*body)();
    const char *typed; // or nullptr, and the signal is sent
    int sent;
    int exitcode; // -1 when the end is by signal
    int signal;
    const char *lastwords;
};

const endingcase ENDINGS[] = {
    {"exit", waitthenexit, "x", 0, 0, 0, "<leave>\r\n"},
    {"its own message ended the line", waitthenfail, "x", 0, 255, 0, "failed\r\n\r\n<leave>"},
    {"Ctrl-C", waitforever, "\x03", 0, -1, SIGINT, "<leave>\r\n"},
    {"SIGTERM", waitforever, nullptr, SIGTERM, -1, SIGTERM, "<leave>\r\n"},
    {"SIGHUP", waitforever, nullptr, SIGHUP, -1, SIGHUP, "<leave>\r\n"},
    {"SIGQUIT", waitforever, nullptr, SIGQUIT, -1, SIGQUIT, "<leave>\r\n"},
    {"a crash", waitthencrash, "x", 0, -1, SIGSEGV, "<leave>\r\n"},
    {"abort", waitthenabort, "x", 0, -1, SIGABRT, "<leave>\r\n"},
};

// Failures name the case.
void PrintTo(const endingcase &c, std::ostream *os) {
    *os << c.what;
}

class endings : public testing::TestWithParam<endingcase> {};

TEST_P(endings, modesputbackexactly) {
    const endingcase &e = GetParam();
    ptychild c(e.body);
    ASSERT_GT(c.pid, 0);
    ASSERT_TRUE(c.readuntil(READY)) << c.output;
    ASSERT_FALSE(samemodes(c.modes(), c.before)) << "not raw";
    if (e.typed)
        c.type(e.typed);
    else
        kill(c.pid, e.sent);
    int status = c.wait();
    ASSERT_NE(status, -1) << "did not end";
    if (e.exitcode >= 0) {
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), e.exitcode);
    } else {
        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), e.signal) << "the signal, as the shell reports it";
    }
    EXPECT_EQ(c.last(), e.lastwords);
    EXPECT_TRUE(samemodes(c.modes(), c.before));
}

INSTANTIATE_TEST_SUITE_P(terminal, endings, testing::ValuesIn(ENDINGS),
                         [](const testing::TestParamInfo<endingcase> &info) {
                             std::string name;
                             for (const char *p = info.param.what; *p; p++)
                                 name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// Every signal whose default action ends the program, sent to one waiting
// for a key: the screen and the modes go back, then the signal ends it as it
// would have, so the shell reports the same status.
std::vector<int> endsignals() {
    std::vector<int> sigs = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                             SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                             SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) sigs.push_back(sig);
    return sigs;
}

TEST(terminal, everyendingsignalputsitback) {
    for (int sig : endsignals()) {
        SCOPED_TRACE(testing::Message() << "signal " << sig << " (" << strsignal(sig) << ")");
        ptychild c(waitforever);
        ASSERT_GT(c.pid, 0);
        ASSERT_TRUE(c.readuntil(READY)) << c.output;
        ASSERT_FALSE(samemodes(c.modes(), c.before)) << "not raw";
        kill(c.pid, sig);
        int status = c.wait();
        ASSERT_NE(status, -1) << "did not end";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(c.last(), "<leave>\r\n");
        EXPECT_TRUE(samemodes(c.modes(), c.before));
    }
}

// A signal the program was started with ignored (nohup) stays ignored.
void ignoreusr1thenwait() {
    signal(SIGUSR1, SIG_IGN);
    waitthenexit();
}

TEST(terminal, asignalignoredatstartstaysignored) {
    ptychild c(ignoreusr1thenwait);
    ASSERT_GT(c.pid, 0);
    ASSERT_TRUE(c.readuntil(READY)) << c.output;
    kill(c.pid, SIGUSR1);
    c.type("x");
    int status = c.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(samemodes(c.modes(), c.before));
}

// Ctrl-Z to a program whose group no shell watches over (its parent is
// outside its session): the kernel drops the stop itself, so the program
// leaves its screen and gives the modes back as for a stop, then takes both
// again at once.
TEST(terminal, astopthatdoesnotstoptakestheterminalagain) {
    ptychild c(waitthenexit);
    ASSERT_GT(c.pid, 0);
    ASSERT_TRUE(c.readuntil(READY)) << c.output;
    kill(c.pid, SIGTSTP);
    ASSERT_TRUE(c.readuntil("<leave>\r\n<enter>")) << c.output;
    EXPECT_TRUE(c.waitraw());
    c.type("x");
    int status = c.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(samemodes(c.modes(), c.before));
}

// A terminal that takes no more output (nobody reads it): the way out gives
// up on its last words and the program ends, whether the key that ends it or
// SIGTERM comes first.
TEST(terminal, astalledterminalnevertholdsupanexit) {
    for (bool keyfirst : {true, false}) {
        SCOPED_TRACE(keyfirst ? "the key, then SIGTERM" : "SIGTERM, then the key");
        ptychild c(waitthenexit);
        ASSERT_GT(c.pid, 0);
        ASSERT_TRUE(c.readuntil(READY)) << c.output;
        // Fill what the terminal holds for its reader, which then reads no more.
        int fill = open(ptsname(c.master), O_WRONLY | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fill, 0);
        const std::string block(4096, '.');
        while (write(fill, block.data(), block.size()) > 0) {
        }
        close(fill);
        if (keyfirst) c.type("x");
        kill(c.pid, SIGTERM);
        if (!keyfirst) c.type("x");
        int status = 0;
        bool ended = false;
        for (int64_t end = nowns() + WAITNS; !ended && nowns() < end; usleep(1000))
            ended = waitpid(c.pid, &status, WNOHANG) == c.pid;
        ASSERT_TRUE(ended) << "still running with the terminal stalled";
        c.pid = -1;
        EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                    (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM))
            << status;
    }
}

// Standard input a pipe that has ended after its one key, the terminal still
// there: once a view shows, the terminal is raw and its keys come in, so
// the Esc typed there ends the wait for keys, and nothing typed echoes.
void nothing() {}
int64_t norefresh() {
    return 16 * NS_PER_MS;
}
int noeventfd() {
    return -1;
}
bool noopen() {
    return true;
}
const view SOMEVIEW = {"some", noopen, nothing, nothing, noeventfd, norefresh, nothing};

void pipedkeythenterminal() {
    int p[2];
    if (pipe(p) != 0 || write(p[1], "x", 1) != 1) _exit(92);
    close(p[1]);
    dup2(p[0], STDIN_FILENO);
    close(p[0]);
    stdinreset(STDIN_FILENO);
    stdinstart();
    if (getch() != 'x') _exit(93);
    setview(&SOMEVIEW);
    say(READY);
    std::string keys;
    for (int c = 0; c != 27;) {
        c = getch();
        keys += c == 27 ? std::string("<esc>") : std::string(1, char(c));
    }
    say(("<keys>" + keys + "</keys>").c_str());
    setview(nullptr);
    for (int i = 0; i < 3; i++) pumpkeys(nowns()); // the view gone: the terminal given back
    say(getch() == 27 ? "<then Esc>" : "<then a key>");
    exit(0);
}

TEST(terminal, keysfromtheterminalwhenstandardinputisapipe) {
    ptychild c(pipedkeythenterminal);
    ASSERT_GT(c.pid, 0);
    ASSERT_TRUE(c.readuntil(READY)) << c.output;
    ASSERT_TRUE(c.waitraw()) << "the terminal was not made raw once the view showed";
    c.type("ab\x1b");
    int status = c.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(c.last(), "<keys>ab<esc></keys><then Esc>\r\n") << "echoed, or keys lost";
    EXPECT_TRUE(samemodes(c.modes(), c.before));
}

// Stopped and continued, as Ctrl-Z and fg do: the shell puts its own modes
// back meanwhile, and the program takes raw mode up again.
TEST(terminal, rawagainaftercontinue) {
    ptychild c(waitthenexit);
    ASSERT_GT(c.pid, 0);
    ASSERT_TRUE(c.readuntil(READY)) << c.output;
    kill(c.pid, SIGSTOP);
    int status;
    ASSERT_EQ(waitpid(c.pid, &status, WUNTRACED), c.pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    tcsetattr(c.master, TCSANOW, &c.before);
    kill(c.pid, SIGCONT);
    EXPECT_TRUE(c.waitraw());
    c.type("x");
    status = c.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(samemodes(c.modes(), c.before));
}

} // namespace
