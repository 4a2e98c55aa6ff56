// A pseudo-terminal for the terminal's tests: the test holds the master side,
// as a terminal emulator would, and gives the slave side to the code under
// test. Its modes are read from the master side, as a terminal would see them.
#pragma once

#include <cstring>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "platform/clock.h"

// Long enough for any busy machine; a hang fails instead of stalling.
constexpr int64_t HANGNS = 10000 * NS_PER_MS;

struct ptypair {
    int master = -1;
    int slave = -1;
    termios before{};   // the modes it was opened with
    std::string output; // what came out on the master side so far

    ptypair() {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
        tcgetattr(master, &before);
    }
    ~ptypair() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    ptypair(const ptypair &) = delete;
    ptypair &operator=(const ptypair &) = delete;

    bool ok() const { return master >= 0 && slave >= 0; }
    termios modes() const {
        termios t{};
        tcgetattr(master, &t);
        return t;
    }
    void type(const char *bytes) {
        if (write(master, bytes, strlen(bytes)) != ssize_t(strlen(bytes)))
            output += "<type failed>";
    }
    // One read of what has come out, waiting up to ms; false when nothing
    // came (or the other side has gone).
    bool readonce(int ms) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        char buf[512];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return false;
        output.append(buf, size_t(n));
        return true;
    }
    // Read until text has come out; false if it does not in time.
    bool readuntil(const std::string &text) {
        for (int64_t end = nowns() + HANGNS; nowns() < end;) {
            if (output.find(text) != std::string::npos) return true;
            readonce(20);
        }
        return output.find(text) != std::string::npos;
    }
};

inline bool samemodes(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}
