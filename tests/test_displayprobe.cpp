// Which displays show a person a window, and the probes that tell a display
// that answers from one that never will: real sockets on this machine, one
// that replies, one that accepts and stays silent, and none at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/window/displayprobe.h"

namespace {

// Case of the name makes no difference (KMSDRM and kmsdrm both show at the console), and only that
// driver's answer turns on the console flag: the same name gives false away from it. An empty or
// null name shows nothing.
TEST(displays, onlythosethatshowapersonawindow) {
    const struct {
        const char *driver;
        bool console, shows;
    } cases[] = {
        {"x11", false, true},       {"wayland", false, true}, {"KMSDRM", true, true},
        {"KMSDRM", false, false},   {"kmsdrm", true, true},   {"dummy", false, false},
        {"offscreen", true, false}, {"evdev", false, false},  {"vivante", true, false},
        {"", false, false},         {nullptr, false, false},
    };
    // A null driver is named "(none)" here because streaming a null char pointer is undefined.
    for (const auto &c : cases)
        EXPECT_EQ(showsaperson(c.driver, c.console), c.shows)
            << (c.driver ? c.driver : "(none)") << (c.console ? " at the console" : "");
}

// Zero stands for "no virtual console": a name must be /dev/tty followed by a number above 0, so
// plain tty, tty0, serial lines, pseudo-terminals and null all give 0.
TEST(displays, virtualconsolesbyname) {
    EXPECT_EQ(consolenumber("/dev/tty3"), 3);
    EXPECT_EQ(consolenumber("/dev/tty12"), 12);
    EXPECT_EQ(consolenumber("/dev/tty"), 0);
    EXPECT_EQ(consolenumber("/dev/tty0"), 0);
    EXPECT_EQ(consolenumber("/dev/ttyS0"), 0);
    EXPECT_EQ(consolenumber("/dev/pts/4"), 0);
    EXPECT_EQ(consolenumber(nullptr), 0);
}

// A listening socket in the abstract namespace as an X display number, or
// at a path; it replies to what it is sent when told to.
struct fakeserver {
    // Stays or becomes -1 when the socket could not be set up; tests assert on it, as a gtest
    // ASSERT cannot be used in a constructor.
    int fd = -1;
    std::thread replier;
    fakeserver(const char *name, bool abstract) {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        const size_t n = strlen(name);
        // An abstract name starts at the second byte, leaving the zeroed first byte that marks it
        // as abstract.
        memcpy(a.sun_path + (abstract ? 1 : 0), name, n);
        // The 1 counts the leading zero of an abstract name or the closing zero of a path. An
        // abstract name is exactly as long as this length says, so passing the whole structure
        // would bind a different name.
        socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + n + 1);
        if (bind(fd, reinterpret_cast<sockaddr *>(&a), len) != 0 || listen(fd, 4) != 0) {
            close(fd);
            fd = -1;
        }
    }
    // Serves one connection with one reply. Without this call the kernel still completes
    // connections from the listen backlog, which makes the silent server.
    void answer() {
        replier = std::thread([this] {
            int c = accept(fd, nullptr, nullptr);
            char buf[64];
            // The work is in the condition: wait for the client's bytes, then reply with one byte,
            // which both probes must count as an answer.
            if (c >= 0 && read(c, buf, sizeof buf) > 0 && write(c, "\1", 1) == 1) {
            }
            if (c >= 0) close(c);
        });
    }
    ~fakeserver() {
        // Joined before the close, as the thread may still be using fd. The join waits until a
        // client has connected and been served.
        if (replier.joinable()) replier.join();
        if (fd >= 0) close(fd);
    }
};

// A display number no X server here uses, its socket's name and DISPLAY.
struct fakedisplay {
    char socket[64], display[32];
    explicit fakedisplay(int k) {
        // Four numbers for each process, so k must stay within 0 to 3: process 12345 with k 1
        // gives 7000 + 345 * 4 + 1 = 8381, hence X8381 and ":8381".
        const int n = 7000 + int(getpid() % 1000) * 4 + k;
        snprintf(socket, sizeof socket, "/tmp/.X11-unix/X%d", n);
        snprintf(display, sizeof display, ":%d", n);
    }
};

TEST(displays, anxserverthatanswers) {
    fakedisplay d(0);
    fakeserver server(d.socket, true);
    ASSERT_GE(server.fd, 0);
    server.answer();
    // With a screen suffix, as in ":8380.0", the probe must still find the socket X8380.
    char screen[40];
    snprintf(screen, sizeof screen, "%s.0", d.display);
    EXPECT_EQ(probex11(screen, 10000 * NS_PER_MS), PROBE_ANSWERED);
}

TEST(displays, anxserverthatneveranswers) {
    fakedisplay d(1);
    fakeserver server(d.socket, true);
    ASSERT_GE(server.fd, 0);
    const int64_t start = nowns();
    EXPECT_EQ(probex11(d.display, 200 * NS_PER_MS), PROBE_SILENT);
    EXPECT_GE(nowns() - start, 200 * NS_PER_MS) << "it waited its time out";
}

TEST(displays, nothingthere) {
    fakedisplay nobody(2);
    EXPECT_EQ(probex11(nobody.display, 2000 * NS_PER_MS), PROBE_NONE);
    // Names without a usable display number must give the same result as a number where nobody
    // listens, not PROBE_SILENT.
    for (const char *bad : {"", "nonsense", ":", ":x", "host"})
        EXPECT_EQ(probex11(bad, 2000 * NS_PER_MS), PROBE_NONE) << bad;
    EXPECT_EQ(probex11(nullptr, 2000 * NS_PER_MS), PROBE_NONE);
    EXPECT_EQ(probewayland("/nonexistent/wayland-0", 2000 * NS_PER_MS), PROBE_NONE);
}

TEST(displays, awaylandcompositor) {
    char dir[] = "/tmp/probeXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char answering[64], silent[64];
    snprintf(answering, sizeof answering, "%s/wayland-1", dir);
    snprintf(silent, sizeof silent, "%s/wayland-2", dir);
    {
        // The inner block ends the servers, joining the replier, before the socket files are
        // removed. Closing a socket bound to a path leaves its file behind, and rmdir needs an
        // empty folder.
        fakeserver a(answering, false), s(silent, false);
        ASSERT_GE(a.fd, 0);
        ASSERT_GE(s.fd, 0);
        a.answer();
        EXPECT_EQ(probewayland(answering, 10000 * NS_PER_MS), PROBE_ANSWERED);
        EXPECT_EQ(probewayland(silent, 200 * NS_PER_MS), PROBE_SILENT);
    }
    unlink(answering);
    unlink(silent);
    rmdir(dir);
}

// A renderer that draws on the CPU, by SDL's word or the GL driver's.
TEST(displays, renderersthatdrawonthecpu) {
    // Either the name "software" or a telling GL string is enough. The word LLVM alone is not: the
    // AMD string carries it and is still a hardware renderer.
    const struct {
        const char *name;
        bool softwareflag;
        const char *gl;
        bool cpu;
    } cases[] = {
        {"software", true, nullptr, true},
        {"software", false, nullptr, true},
        {"opengl", false, "llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"opengles2", false, "softpipe", true},
        {"opengl", false, "Software Rasterizer", true},
        {"opengl", false, "Mesa DRI swrast", true},
        {"opengl", false, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"opengl", false, "AMD Radeon RX 580 (polaris10, LLVM 15.0.6, DRM 3.49)", false},
        {"opengl", false, nullptr, false}, // unknown: taken at its word
        {"direct3d", false, nullptr, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rasterisesoncpu(c.name, c.softwareflag, c.gl), c.cpu)
            << c.name << " " << (c.gl ? c.gl : "(no GL renderer)");
}

} // namespace
