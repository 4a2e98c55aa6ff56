// The waits on a Wayland compositor, each with its deadline: libwayland's
// client on one end of a socket pair, and on the other a compositor played
// here that answers, stays silent, stops reading or hangs up. Looks at the
// part from outside through libwayland, as the window does.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <wayland-client.h>

#include "platform/clock.h"
#include "platform/window/wlwait.h"

namespace {

TEST(wlwait, pollstimeouts) {
    const struct {
        int64_t now, deadline;
        int ms;
    } cases[] = {
        {1000, 1000, 0},                       // due now: no wait
        {2000, 1000, 0},                       // past
        {0, 1, 1},                             // a nanosecond left: a whole millisecond
        {0, NS_PER_MS, 1},                     // exactly one
        {0, NS_PER_MS + 1, 2},                 // rounded up, never down to early
        {5 * NS_PER_MS, 305 * NS_PER_MS, 300}, // the close's wait
        {0, int64_t(INT_MAX) * NS_PER_MS, INT_MAX},
        {0, int64_t(INT_MAX) * NS_PER_MS + 1, INT_MAX}, // longer still: the most poll takes
        {123, FOREVER, INT_MAX},                        // no deadline: long, still never -1
    };
    for (const auto &c : cases)
        EXPECT_EQ(wlpollms(c.now, c.deadline), c.ms) << c.now << " until " << c.deadline;
}

TEST(wlwait, thelines) {
    const struct {
        int error;
        const char *interface;
        uint32_t code;
        const char *line;
    } cases[] = {
        {EPIPE, nullptr, 0, "lost the connection to the Wayland compositor (wayland-1)"},
        {ECONNRESET, nullptr, 0, "lost the connection to the Wayland compositor (wayland-1)"},
        {EAGAIN, nullptr, 0, "the Wayland compositor (wayland-1) stopped reading requests"},
        {EPROTO, "wl_surface", 2,
         "the Wayland compositor (wayland-1) refused a request: error 2 on wl_surface"},
        {EPROTO, nullptr, 0,
         "the Wayland compositor (wayland-1) refused a request: error 0 on an unknown object"},
    };
    for (const auto &c : cases) {
        char line[300];
        wlgonewhy(line, sizeof line, c.error, "wayland-1", c.interface, c.code);
        EXPECT_STREQ(line, c.line) << strerror(c.error);
    }
    char line[300];
    wlsilentwhy(line, sizeof line, "wayland-1", 300 * NS_PER_MS);
    EXPECT_STREQ(line, "the Wayland compositor (wayland-1) did not answer within 300 ms");
}

// Seconds before a test that waits counts as hung.
constexpr unsigned HANGS = 10;

// The compositor's end of the socket, and the client's connection on the
// other.
struct fakecompositor {
    int fd = -1;
    wl_display *display = nullptr;
    std::thread player;
    std::atomic<bool> stop{false};

    fakecompositor() {
        alarm(HANGS); // a wait that never ends fails the test, not the suite
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
        fd = pair[0];
        display = wl_display_connect_to_fd(pair[1]);
    }
    ~fakecompositor() {
        alarm(0);
        stop = true;
        if (fd >= 0) shutdown(fd, SHUT_RDWR);
        if (player.joinable()) player.join();
        if (display) wl_display_disconnect(display);
        if (fd >= 0) close(fd);
    }

    // Answers every wl_display.sync with its callback's done, as a
    // compositor does.
    void answer() {
        player = std::thread([this] {
            uint32_t request[3];
            while (!stop && recv(fd, request, sizeof request, MSG_WAITALL) == sizeof request) {
                if (request[0] != 1 || (request[1] & 0xFFFF) != 0 || request[1] >> 16 != 12)
                    continue; // not a sync; the tests make no other request
                const uint32_t done[3] = {request[2], 12u << 16, 7};
                const uint32_t deleted[3] = {1, (12u << 16) | 1, request[2]};
                send(fd, done, sizeof done, MSG_NOSIGNAL);
                send(fd, deleted, sizeof deleted, MSG_NOSIGNAL);
            }
        });
    }

    // Reads and drops everything, never answering: a compositor busy for
    // good, and one whose socket always has room.
    void swallow() {
        player = std::thread([this] {
            char bytes[4096];
            while (!stop && recv(fd, bytes, sizeof bytes, 0) > 0) {
            }
        });
    }

    // The client's socket full, as when the compositor stopped reading:
    // bytes of our own in front of libwayland's (the player never parses).
    void fill() {
        const int client = wl_display_get_fd(display);
        const int small = 4096;
        setsockopt(client, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        char junk[512] = {};
        while (send(client, junk, sizeof junk, MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
        }
    }
};

// A wait that runs to its deadline, and how long it took.
template <typename F> int64_t timed(F &&wait) {
    const int64_t start = nowns();
    wait();
    return nowns() - start;
}

TEST(wlwait, acompositorthatanswers) {
    fakecompositor c;
    ASSERT_NE(c.display, nullptr);
    c.answer();
    // No deadline at all: only the answer ends these.
    EXPECT_TRUE(wlanswersby(c.display, FOREVER));
    EXPECT_TRUE(wlanswersby(c.display, FOREVER)) << "a second time";
    wl_event_queue *queue = wl_display_create_queue(c.display);
    EXPECT_TRUE(wlroundtripby(c.display, queue, FOREVER));
    wl_event_queue_destroy(queue);
    EXPECT_TRUE(wlflushby(c.display, FOREVER));
    EXPECT_EQ(wl_display_get_error(c.display), 0);
}

TEST(wlwait, ananswerthereatthedeadline) {
    // The answer to the first request (its callback is object 2) already
    // waiting on the socket, and the deadline past by the time it is asked:
    // what came by the deadline counts, whenever the wait got to look.
    fakecompositor c;
    ASSERT_NE(c.display, nullptr);
    const uint32_t done[3] = {2, 12u << 16, 7};
    ASSERT_EQ(send(c.fd, done, sizeof done, MSG_NOSIGNAL), ssize_t(sizeof done));
    EXPECT_TRUE(wlanswersby(c.display, nowns()));
}

TEST(wlwait, acompositorthatneveranswers) {
    const int64_t WAIT = 100 * NS_PER_MS;
    fakecompositor c;
    ASSERT_NE(c.display, nullptr);
    c.swallow();
    bool answered = true;
    const int64_t took = timed([&] { answered = wlanswersby(c.display, nowns() + WAIT); });
    EXPECT_FALSE(answered);
    EXPECT_GE(took, WAIT) << "gave up before its deadline";
    // Asked again, it is still only not answering: the connection stands.
    EXPECT_EQ(wl_display_get_error(c.display), 0);
    EXPECT_FALSE(wlanswersby(c.display, nowns() + WAIT));
    EXPECT_TRUE(wlflushby(c.display, FOREVER)) << "its socket has room";
}

TEST(wlwait, acompositorthatstoppedreading) {
    const int64_t WAIT = 100 * NS_PER_MS;
    fakecompositor c;
    ASSERT_NE(c.display, nullptr);
    c.fill();
    wl_callback *callback = wl_display_sync(c.display); // a request left to flush
    ASSERT_NE(callback, nullptr);
    bool flushed = true;
    int64_t took = timed([&] { flushed = wlflushby(c.display, nowns() + WAIT); });
    EXPECT_FALSE(flushed);
    EXPECT_GE(took, WAIT);
    bool answered = true;
    took = timed([&] { answered = wlanswersby(c.display, nowns() + WAIT); });
    EXPECT_FALSE(answered);
    EXPECT_GE(took, WAIT);
    // Requests past what libwayland holds break the connection (EAGAIN, in
    // the versions that do not wait): a flush then ends at once, without
    // waiting for room that will never matter.
    for (int i = 0; i < 1000 && !wl_display_get_error(c.display); i++)
        wl_callback_destroy(wl_display_sync(c.display));
    if (wl_display_get_error(c.display)) {
        EXPECT_FALSE(wlflushby(c.display, FOREVER));
        EXPECT_FALSE(wlanswersby(c.display, FOREVER));
    }
    wl_callback_destroy(callback);
}

TEST(wlwait, acompositorthathungup) {
    // Whether it is gone before the request or after: no deadline, and the
    // wait still ends, with the connection's error kept.
    for (bool answeredfirst : {false, true}) {
        SCOPED_TRACE(answeredfirst ? "after a round trip" : "at once");
        fakecompositor c;
        ASSERT_NE(c.display, nullptr);
        if (answeredfirst) {
            c.answer();
            ASSERT_TRUE(wlanswersby(c.display, FOREVER));
            c.stop = true;
            shutdown(c.fd, SHUT_RDWR);
            c.player.join();
        } else {
            shutdown(c.fd, SHUT_RDWR);
        }
        EXPECT_FALSE(wlanswersby(c.display, FOREVER));
        EXPECT_NE(wl_display_get_error(c.display), 0);
        EXPECT_FALSE(wlflushby(c.display, FOREVER));
    }
}

} // namespace
