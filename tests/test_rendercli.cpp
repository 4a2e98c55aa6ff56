// The renderer as a person meets it at a shell: --help and --version, and
// the progress line, worked out alone and then seen (or not) on a real
// terminal.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "render/progress.h"
#include "rendertest.h"

namespace {

TEST_F(renderer, helpandversion) {
    const run help = runrender({"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // rfind with position 0 can match only at the very start, so this asks that the help begins
    // with the usage line, not merely that it holds it.
    EXPECT_EQ(help.out.rfind("usage: draxum-render FRAMES OUT.png [--every K] [--scale N] "
                             "[--crop X,Y,W,H]\n",
                             0),
              0u)
        << help.out;
    for (const char *says : {"--every K", "--scale N", "--crop X,Y,W,H", "--help", "--version",
                             ".png or .apng", "Exit status"})
        EXPECT_NE(help.out.find(says), std::string::npos) << says;
    // One screen of a plain terminal.
    std::istringstream lines(help.out);
    int count = 0;
    // getline drops the newline, so the size is the width seen on the terminal. The count goes up
    // after each line, giving the total once the loop ends.
    for (std::string line; std::getline(lines, line); ++count) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_LE(count, 24);

    const run version = runrender({"--version"}, dir);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "draxum-render " DRAXUM_VERSION "\n");
    EXPECT_EQ(version.err, "");
    // Neither call may leave a file behind in the directory it ran in.
    EXPECT_EQ(listing(dir), std::set<std::string>{});
}

// The rate is done over seconds and the time left is the remaining frames over that rate, rounded
// up: 5000 in 2 s is 2500 a second, and 300000 more take 120 s, shown as 2:00. 18765433 frames at
// 617283 a second are 30.4 s, shown as 31. With nothing done there is no rate to divide by, so the
// time left is dropped.
TEST(progress, theline) {
    const struct {
        int64_t done, total;
        double seconds;
        const char *line;
    } cases[] = {
        {0, 100, 1.0, "0 of 100 frames, 0 frames/s"},
        {10, 100, 1.0, "10 of 100 frames, 10 frames/s, 9 s left"},
        {5000, 305000, 2.0, "5000 of 305000 frames, 2500 frames/s, 2:00 left"},
        {1234567, 20000000, 2.0, "1234567 of 20000000 frames, 617 k frames/s, 31 s left"},
        {1000000, 100000000, 1.0, "1000000 of 100000000 frames, 1.00 M frames/s, 1:39 left"},
        {6000000, 20000000, 2.0, "6000000 of 20000000 frames, 3.00 M frames/s, 5 s left"},
        {100, 1000000000, 10.0, "100 of 1000000000 frames, 10 frames/s, 27777:46:30 left"},
        {7200, 7200, 3.0, "7200 of 7200 frames, 2400 frames/s, 0 s left"},
    };
    for (const auto &c : cases) {
        char text[128];
        progressformat(c.done, c.total, c.seconds, text, sizeof text);
        EXPECT_STREQ(text, c.line);
    }
}

// Quiet for the quiet time (a second unless asked), then redrawn in place
// at most every quarter second, cut to the terminal, padded over a longer
// last line, and wiped at the end.
TEST(progress, whentodraw) {
    struct step {
        int64_t done;
        // On the same clock as the start time of 10.0 given to progressbegin, so 11.0 is one
        // second into the job.
        double now;
        std::string wrote; // "" for nothing
    };
    // In the first case 11.1 is too soon after the draw at 11.0, while 11.5 draws: 30 frames in
    // 1.5 s are 20 a second, and 70 more take 3.5 s, shown as 4. With 20 columns the text stops at
    // 19 characters, one short of the width. With a quiet time of 0 the line is drawn at the start
    // time itself, where no seconds have passed, and must still give a rate of 0.
    const struct {
        int columns;
        double quiet;
        std::vector<step> steps;
        // As many spaces as the last line's own text, without its padding: in the case ending at
        // 100.0 a 38-character text is padded to 39 to cover the one before, and the wipe is 38
        // wide because column 39 is blank already.
        std::string clear;
    } cases[] = {
        {80,
         QUIETSECONDS,
         {{5, 10.5, ""},
          {10, 11.0, "\r10 of 100 frames, 10 frames/s, 9 s left"},
          {11, 11.1, ""},
          {30, 11.5, "\r30 of 100 frames, 20 frames/s, 4 s left"},
          {99, 11.6, ""},
          {100, 14.0, "\r100 of 100 frames, 25 frames/s, 0 s left"}},
         "\r" + std::string(40, ' ') + "\r"},
        {20,
         QUIETSECONDS,
         {{10, 12.0, "\r10 of 100 frames, 5"}},
         "\r" + std::string(19, ' ') + "\r"},
        {0, QUIETSECONDS, {{0, 10.9, ""}}, ""},
        {80,
         QUIETSECONDS,
         {{99, 11.0, "\r99 of 100 frames, 99 frames/s, 1 s left"},
          {99, 100.0, "\r99 of 100 frames, 1 frames/s, 1 s left "}},
         "\r" + std::string(38, ' ') + "\r"},
        {80, 0, {{0, 10.0, "\r0 of 100 frames, 0 frames/s"}}, "\r" + std::string(27, ' ') + "\r"},
        {80,
         2.5,
         {{10, 12.4, ""}, {50, 12.5, "\r50 of 100 frames, 20 frames/s, 3 s left"}},
         "\r" + std::string(39, ' ') + "\r"},
    };
    for (const auto &c : cases) {
        progress p;
        progressbegin(p, 100, 10.0, c.columns, c.quiet);
        char text[256];
        for (const auto &s : c.steps) {
            SCOPED_TRACE("at " + std::to_string(s.now));
            const int n = progresstick(p, s.done, s.now, text, sizeof text);
            // The returned length says how much of the buffer counts; 0 means nothing is to be
            // written, and the buffer may still hold an earlier line.
            EXPECT_EQ(std::string(text, size_t(n)), s.wrote);
        }
        const int n = progressclear(p, text, sizeof text);
        EXPECT_EQ(std::string(text, size_t(n)), c.clear);
        // Once wiped there is no line left on the terminal, so a second clear has nothing to
        // write.
        EXPECT_EQ(progressclear(p, text, sizeof text), 0);
    }
}

TEST(progress, quiettimefromtheenvironment) {
    // Only digits with at most one point and at least one digit are taken, up to 1000000000
    // inclusive. Signs, spaces, exponents, hex, inf and nan, which strtod would read, give the
    // default, as does a number out of range.
    const struct {
        const char *text; // nullptr: unset
        double quiet;
    } cases[] = {
        {nullptr, QUIETSECONDS},
        {"", QUIETSECONDS},
        {"0", 0},
        {"2.5", 2.5},
        {"0.25", 0.25},
        {"10.", 10},
        {".5", 0.5},
        {"1000000000", 1e9},
        {"1000000001", QUIETSECONDS},
        {"-1", QUIETSECONDS},
        {"+2", QUIETSECONDS},
        {"1e3", QUIETSECONDS},
        {"0x10", QUIETSECONDS},
        {"inf", QUIETSECONDS},
        {"nan", QUIETSECONDS},
        {".", QUIETSECONDS},
        {"1.2.3", QUIETSECONDS},
        {" 1", QUIETSECONDS},
        {"1 ", QUIETSECONDS},
        {"2s", QUIETSECONDS},
    };
    // Comparing doubles exactly is sound here, as each expected number such as 2.5 or 0.25 has an
    // exact binary form.
    for (const auto &c : cases)
        EXPECT_EQ(progressquiet(c.text), c.quiet) << (c.text ? c.text : "unset");
}

// The program as run: with a quiet time of 0 the line shows at once on a
// terminal, whatever the machine's speed, and is wiped at the end; on a
// pipe nothing shows even then; and a quiet time far longer than the job
// keeps a terminal clear.
TEST_F(renderer, progressonaterminalonly) {
    const struct {
        bool terminal;
        const char *quiet;
        bool shows;
    } cases[] = {
        {true, "0", true},
        {false, "0", false},
        {true, "1000", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.terminal ? "a terminal" : "a pipe") + ", quiet " + c.quiet);
        // Every case writes o.png, so an old one must not stand in for a picture this run failed
        // to write.
        removeall(dir);
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        int master = -1, slave = -1;
        int ends[2] = {-1, -1};
        if (c.terminal) {
            winsize size = {};
            // The width the lines are held to below: at most 79 characters, one less than the
            // columns.
            size.ws_col = 80;
            size.ws_row = 24;
            ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        } else {
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            master = ends[0];
            slave = ends[1];
        }
        std::string err;
        // The output is drained while the program runs, since a full pipe or terminal buffer would
        // block its writes and the run would not finish.
        std::thread errreader([&] {
            char buffer[4096];
            for (;;) {
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break; // the end of the pipe, or EIO once the pty's other side closes
                err.append(buffer, size_t(n));
            }
        });
        runoptions options;
        options.errfd = slave;
        options.env = {std::string("DRAXUM_RENDER_QUIET=") + c.quiet};
        // This process's own copy of the writing side has to be closed as well: while it is open
        // the reader never meets the end, and the join below would wait forever.
        options.meanwhile = [&](pid_t) { close(slave); };
        const run r = runrender({"3000", "o.png"}, dir, options);
        // The thread appends to err without a lock, so err may be read only after the join.
        errreader.join();
        close(master);
        EXPECT_EQ(r.status, 0);
        const std::string file = slurp(dir + "/o.png");
        picture still;
        ASSERT_TRUE(readpng(bytes(file.begin(), file.end()), still));
        EXPECT_EQ(still.pixels, afterframes(3000));
        if (!c.shows) {
            EXPECT_EQ(err, "");
            continue;
        }
        // Lines each begin with \r and the wipe ends it all.
        ASSERT_GE(err.size(), 2u);
        EXPECT_EQ(err[0], '\r');
        // The final \r is the last byte, so the search starts one before it and finds the \r that
        // opens the wipe. For \r, A, \r, B, \r, two spaces, \r that is index 4.
        const size_t wipe = err.rfind('\r', err.size() - 2);
        ASSERT_NE(wipe, std::string::npos);
        const std::string last = err.substr(wipe);
        EXPECT_GT(last.size(), 2u);
        EXPECT_EQ(last.back(), '\r');
        // From index 1 on, the first byte that is not a space must be the closing \r, so the wipe
        // holds nothing but spaces.
        EXPECT_EQ(last.find_first_not_of(' ', 1), last.size() - 1) << "not a wipe: " << last;
        // Drops the first \r and stops before the wipe, so splitting at \r gives just the drawn
        // lines: A and B in the example above.
        std::istringstream lines(err.substr(1, wipe - 1));
        int count = 0;
        for (std::string line; std::getline(lines, line, '\r'); ++count) {
            SCOPED_TRACE(line);
            EXPECT_NE(line.find(" of 3000 frames, "), std::string::npos);
            EXPECT_NE(line.find(" frames/s"), std::string::npos);
            EXPECT_LE(line.size(), 79u);
        }
        EXPECT_GE(count, 1);
    }
}

} // namespace
