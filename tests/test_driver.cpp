// The demo's main, call by call, against the scripted platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakeplatform.h"
#include "model/bouncingline.h"

namespace {

using calls = std::vector<std::string>;

const std::string BANNER = "\nDRAXUM - A VGA Demonstration Of Bouncing Lines\n"
                           "\nFree software under the MIT licence. (c) 2026 the DRAXUM authors.\n"
                           "\nWHILE RUNNING [1]-FASTEST [0]-SLOWEST {DISPLAY SPEED}\n"
                           "\nPRESS A KEY TO BEGIN";

const std::string START = "initgraph 9 2 c:\\tc\\bgi";

std::string lineof(const bouncingline &l) {
    return "line " + std::to_string(l.x1) + " " + std::to_string(l.y1) + " " +
           std::to_string(l.x2) + " " + std::to_string(l.y2);
}

// What one frame must call, with the lines as they are at its start.
calls frameof(unsigned pause, bouncingline &first, bouncingline &second, int hit) {
    calls c = {"delay " + std::to_string(pause), "setcolor " + std::to_string(first.color),
               lineof(first)};
    moveline(first);
    c.push_back("setcolor " + std::to_string(second.color));
    c.push_back(lineof(second));
    moveline(second);
    cyclecolor(second);
    cyclecolor(first);
    c.push_back("kbhit " + std::to_string(hit));
    return c;
}

// The calls of each frame, split at the pauses; whatever precedes frame 0 and
// the closing call are dropped.
std::vector<calls> frames(const calls &log) {
    std::vector<calls> out;
    for (const auto &entry : log) {
        if (entry == "closegraph") break;
        if (entry.rfind("delay ", 0) == 0) out.emplace_back();
        if (!out.empty()) out.back().push_back(entry);
    }
    return out;
}

std::vector<unsigned> pauses(const calls &log) {
    std::vector<unsigned> out;
    for (const auto &f : frames(log)) out.push_back(std::stoul(f[0].substr(6)));
    return out;
}

TEST(driver, bannerthenstartkeythengraphics) {
    int status = -1;
    calls log = rundemo({{{-1, 27}}}, &status);
    const calls expected = {"print " + BANNER, "getch 27", START, "closegraph"};
    EXPECT_EQ(log, expected); // Esc as the start key: no frame at all
    EXPECT_EQ(status, 0);
}

TEST(driver, eachframecallsinorder) {
    // Esc is read in frame 2: that frame still completes, then nothing more is drawn.
    calls log = rundemo({{{-1, 'x'}, {2, 27}}});
    bouncingline first = makefirstline(), second = makesecondline();
    calls expected = {"print " + BANNER, "getch 120", START};
    for (int n = 0; n < 3; n++) {
        calls f = frameof(0, first, second, n == 2);
        expected.insert(expected.end(), f.begin(), f.end());
    }
    expected.push_back("getch 27");
    expected.push_back("closegraph");
    EXPECT_EQ(log, expected);
}

TEST(driver, drawsthemodelframebyframe) {
    // Long enough for both lines to bounce and change colour many times.
    const int n = 3000;
    calls log = rundemo({{{-1, ' '}, {n - 1, 27}}});
    auto got = frames(log);
    ASSERT_EQ(got.size(), size_t(n));
    bouncingline first = makefirstline(), second = makesecondline();
    for (int i = 0; i < n; i++) {
        calls f = frameof(0, first, second, i == n - 1);
        if (i == n - 1) f.push_back("getch 27");
        ASSERT_EQ(got[i], f) << "frame " << i;
    }
}

TEST(driver, onekeyperframeinorder) {
    // Three keys all waiting by frame 0 are read in frames 0, 1 and 2.
    calls log = rundemo({{{-1, 'a'}, {0, 'b'}, {0, 'c'}, {0, 27}}});
    auto got = frames(log);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].back(), "getch 98");
    EXPECT_EQ(got[1].back(), "getch 99");
    EXPECT_EQ(got[2].back(), "getch 27");
}

TEST(driver, extendedstartkeygivesitssecondbytetoframezero) {
    // Up arrow as the start key: 0 starts the demo, 72 is read by frame 0's poll.
    calls log = rundemo({{{-1, 0}, {-1, 72}, {1, 27}}});
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[1], "getch 0");
    auto got = frames(log);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0][got[0].size() - 2], "kbhit 1");
    EXPECT_EQ(got[0].back(), "getch 72");
}

struct speedcase {
    const char *what;
    std::vector<scriptedkey> keys;
    std::vector<unsigned> pauses;
};

TEST(driver, digitssetthepausefromthenextframe) {
    const speedcase cases[] = {
        {"a digit as the start key changes nothing", {{-1, '5'}, {2, 27}}, {0, 0, 0}},
        {"5 read in frame 1 makes frame 2 wait", {{-1, 'x'}, {1, '5'}, {3, 27}}, {0, 0, 19, 19}},
        {"1 and 0, the ends of the table", {{-1, 'x'}, {0, '1'}, {2, '0'}, {3, 27}}, {0, 1, 1, 64}},
        {"9 then 2 typed faster than frames", {{-1, 'x'}, {0, '9'}, {0, '2'}, {0, 27}}, {0, 53, 4}},
        {"letters, Enter and an arrow change nothing",
         {{-1, 'x'}, {0, '3'}, {1, 'a'}, {2, 13}, {3, 0}, {4, 72}, {5, 27}},
         {0, 8, 8, 8, 8, 8}},
        {"Esc itself leaves the pause", {{-1, 'x'}, {0, '7'}, {1, 27}}, {0, 34}},
    };
    for (const auto &c : cases) EXPECT_EQ(pauses(rundemo({c.keys})), c.pauses) << c.what;
}

TEST(driver, failedgraphicsendsatthefirstdrawingrequest) {
    int status = 0;
    calls log = rundemo({{{-1, 'x'}}, true}, &status);
    const calls expected = {"print " + BANNER, "getch 120", START, "delay 0", "setcolor 0"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(status, 255);
}

TEST(driver, failedgraphicswithescdrawsnothing) {
    int status = -1;
    calls log = rundemo({{{-1, 27}}, true}, &status);
    const calls expected = {"print " + BANNER, "getch 27", START, "closegraph"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(status, 0);
}

} // namespace
