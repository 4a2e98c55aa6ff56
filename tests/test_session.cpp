// Standard input as a key source, in a real pseudo-terminal and in a pipe:
// the raw mode's bits, keys through getch, and the modes put back exactly on
// every way out. Each case runs in a child of its own, since the module's
// state lasts for the life of a process.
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

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyqueue.h"
#include "platform/terminal/session.h"

namespace {

constexpr int64_t WAITNS = 10000 * NS_PER_MS; // a hung child fails, not hangs
constexpr char LEAVE[] = "<leave>";
constexpr char READY[] = "<ready>";

void say(const char *text) {
    if (write(STDOUT_FILENO, text, strlen(text)) < 0) _exit(90);
}

// In the child: the modes are raw before the parent is told to go on.
void startandsayready() {
    terminalsetleavetext(LEAVE);
    terminalstart();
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
    // What came after the ready mark.
    std::string last() const {
        size_t at = output.find(READY);
        return at == std::string::npos ? output : output.substr(at + strlen(READY));
    }
};

bool samemodes(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string hexof(const std::string &keys) {
    std::string s;
    char buf[4];
    for (unsigned char c : keys) {
        snprintf(buf, sizeof buf, "%02x ", c);
        s += buf;
    }
    return s;
}

// The child takes six key bytes through getch and shows them. The last is a
// lone Esc, which only its deadline lets out.
void takesixkeys() {
    startandsayready();
    std::string keys;
    for (int i = 0; i < 6; i++) keys += char(getch());
    say(("<keys " + hexof(keys) + ">").c_str());
    exit(0);
}

TEST(terminal, rawmodewhilerunningandkeysdecoded) {
    ptychild c(takesixkeys);
    ASSERT_GT(c.pid, 0);
    ASSERT_TRUE(c.readuntil(READY)) << c.output;

    termios raw = c.modes();
    EXPECT_FALSE(raw.c_lflag & ECHO);
    EXPECT_FALSE(raw.c_lflag & ICANON);
    EXPECT_FALSE(raw.c_lflag & IEXTEN);
    EXPECT_FALSE(raw.c_iflag & ICRNL) << "Enter must come as 13";
    EXPECT_FALSE(raw.c_iflag & IXON) << "Ctrl-S must be a key";
    EXPECT_TRUE(raw.c_lflag & ISIG) << "Ctrl-C must still interrupt";
    EXPECT_TRUE(raw.c_oflag & OPOST) << "output keeps its processing";

    c.type("\r\x1b[A\x7f\n");
    c.type("\x1b");
    ASSERT_TRUE(c.readuntil(">")) << c.output;
    int status = c.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(c.last(), "<keys 0d 00 48 08 0a 1b ><leave>\r\n");
    EXPECT_TRUE(samemodes(c.modes(), c.before));
}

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
void waitthencrash() {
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
    bool raw = false;
    for (int64_t end = nowns() + WAITNS; !raw && nowns() < end;) {
        raw = !(c.modes().c_lflag & ICANON);
        if (!raw) usleep(1000);
    }
    EXPECT_TRUE(raw);
    c.type("x");
    status = c.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(samemodes(c.modes(), c.before));
}

// A terminal that hangs up ends the input; one that ignores the hangup
// signal (as under nohup) goes on to the end it chose.
void outlivehangup() {
    signal(SIGHUP, SIG_IGN);
    startandsayready();
    int key = getch();
    _exit(key == 27 && terminalended() && terminalfd() == -1 ? 0 : 1);
}

TEST(terminal, hangupendsinput) {
    ptychild c(outlivehangup);
    ASSERT_GT(c.pid, 0);
    ASSERT_TRUE(c.readuntil(READY)) << c.output;
    close(c.master);
    c.master = -1;
    c.closed = true;
    int status = c.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Standard input a pipe, standard output a pipe: every byte is a key as it
// stands, none lost however far the input runs ahead of the reader, and
// nothing written to the output but what the program writes.
std::string pipedkeys() {
    std::string in;
    for (int i = 0; i < 1000; i++) in += "ab\x1b[A\x7f\r\n"[i % 9];
    in += '\x00';
    in += '\xff';
    return in;
}

void echopipedkeys() {
    terminalsetleavetext(LEAVE);
    terminalstart();
    std::string keys;
    while (!terminalended() || haskey()) {
        // Twice before taking any: a reader that took more than the queue
        // holds would lose bytes here.
        terminalpump(nowns());
        terminalpump(nowns());
        if (terminaldeadline() != FOREVER) _exit(4);
        while (haskey()) keys += char(takekey());
    }
    if (terminalfd() != -1) _exit(3);
    if (write(STDOUT_FILENO, keys.data(), keys.size()) != ssize_t(keys.size())) _exit(2);
    exit(0);
}

TEST(terminal, pipedbytesaskeys) {
    std::string in = pipedkeys();
    int inpipe[2], outpipe[2];
    ASSERT_EQ(pipe(inpipe), 0);
    ASSERT_EQ(pipe(outpipe), 0);
    ASSERT_EQ(write(inpipe[1], in.data(), in.size()), ssize_t(in.size()));
    close(inpipe[1]);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(inpipe[0], STDIN_FILENO);
        dup2(outpipe[1], STDOUT_FILENO);
        close(inpipe[0]);
        close(outpipe[0]);
        close(outpipe[1]);
        echopipedkeys();
    }
    close(inpipe[0]);
    close(outpipe[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(outpipe[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    close(outpipe[0]);
    int status;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(out, in) << "no leave text and no line end into a pipe";
}

} // namespace
