// Standard input that is not a console, as the Windows build reads it: a
// thread reads the pipe, the pump hands its bytes to the key queue as far as
// the queue has room. Run under wine.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <windows.h>

#include "platform/clock.h"
#include "platform/keyqueue.h"
#include "platform/keysource.h"
#include "platform/windows/winwait.h"

extern const keysource consolekeys;

namespace {

using bytes = std::vector<unsigned char>;

constexpr int64_t HANGGUARDNS = 20 * int64_t(1000000000);

struct keypipe {
    HANDLE read = nullptr, write = nullptr;

    keypipe() {
        // Room for all a test writes at once, so the writes never wait.
        EXPECT_TRUE(CreatePipe(&read, &write, nullptr, 1 << 16));
        consolereset(read);
        consolekeys.start();
    }
    ~keypipe() {
        if (write) CloseHandle(write);
        consolereset(nullptr); // once the reader has seen the end
        CloseHandle(read);
        while (haskey()) takekey();
    }
    void send(const bytes &b) {
        DWORD wrote = 0;
        ASSERT_TRUE(WriteFile(write, b.data(), DWORD(b.size()), &wrote, nullptr));
        ASSERT_EQ(wrote, b.size());
    }
    void end() {
        CloseHandle(write);
        write = nullptr;
    }
};

// Pumps until the source has given n keys in all or has ended, taking the
// keys only when the queue is full or the source is idle, so it is made to
// wait for room.
bytes pumpkeys(size_t n) {
    bytes got;
    int64_t giveup = nowns() + HANGGUARDNS;
    while (got.size() < n && !consolekeys.ended() && nowns() < giveup) {
        consolekeys.pump(nowns());
        if (keyroom() == 0 || !wininputhandle() ||
            WaitForSingleObject(wininputhandle(), 10) == WAIT_TIMEOUT)
            while (haskey()) got.push_back(takekey());
    }
    while (haskey()) got.push_back(takekey());
    return got;
}

// Pumps without taking any key until the queue is full.
void fillqueue() {
    int64_t giveup = nowns() + HANGGUARDNS;
    while (keyroom() > 0 && nowns() < giveup) {
        consolekeys.pump(nowns());
        if (wininputhandle()) WaitForSingleObject(wininputhandle(), 10);
    }
    ASSERT_EQ(keyroom(), 0u);
}

bytes digits(int n) {
    bytes b;
    for (int i = 0; i < n; i++) b.push_back(static_cast<unsigned char>('0' + i % 10));
    return b;
}

TEST(consolestream, everybytecomesasakeyinorder) {
    keypipe in;
    bytes all;
    for (int b = 0; b < 256; b++) all.push_back(static_cast<unsigned char>(b));
    in.send(all);
    EXPECT_EQ(pumpkeys(all.size()), all);
    EXPECT_FALSE(consolekeys.ended());
}

TEST(consolestream, morethanthequeueholdslosesnothing) {
    keypipe in;
    bytes all = digits(5000);
    in.send(all);
    // Filled before anything is taken: the queue, the reader's buffer and
    // the pipe hold it between them.
    fillqueue();
    EXPECT_EQ(pumpkeys(all.size()), all);
}

TEST(consolestream, theendcomesafterthelastbyte) {
    // More than the queue holds, then the end: the end is seen while bytes
    // still wait for room, and must not cut them off. No more than the queue
    // and the reader's buffer hold together, so the reader gets to the end.
    keypipe in;
    bytes all = digits(KEYQUEUEKEYS + 100);
    all.push_back(27);
    in.send(all);
    in.end();
    fillqueue();
    consolereaderdone();       // the reader holds the rest, and has read the end
    consolekeys.pump(nowns()); // with no room
    EXPECT_FALSE(consolekeys.ended()) << "ended with bytes still to come";
    EXPECT_EQ(pumpkeys(1000), all);
    EXPECT_TRUE(consolekeys.ended());
    EXPECT_EQ(consolekeys.fd(), -1);
    EXPECT_EQ(wininputhandle(), nullptr);
}

TEST(consolestream, noinputatallhasendedatonce) {
    consolereset(nullptr);
    consolekeys.start();
    EXPECT_TRUE(consolekeys.ended());
    EXPECT_EQ(consolekeys.fd(), -1);
    consolereset(nullptr);
}

} // namespace
