// The Windows screen saver's decisions: its command line in every form
// Windows and people give it, the settings as kept and as typed, the mouse
// move that ends it, and the preview's picture shrunk band by band.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/windows/saverrules.h"

namespace {

// One command line and what must be read from it. The window is checked for the good modes only
// and the problem for SCR_BAD only, so the other field of a row is a filler.
struct commandcase {
    std::vector<const char *> args; // after the program's name
    scrmode mode;
    unsigned long window;
    const char *problem; // SCR_BAD
};

// The letter counts in either case, after a slash or a dash, and the handle may follow a colon or
// stand as the next argument. It is decimal or hex (0x4d2 is 4*256 + 13*16 + 2 = 1234) and runs
// from 1 to 4294967295. /p must have one, /c may, /s must not. The message repeats the option as
// typed, which is why "/p:" gives two colons in a row.
const commandcase COMMANDS[] = {
    {{}, SCR_SETTINGS, 0, ""},
    {{"/s"}, SCR_SHOW, 0, ""},
    {{"/S"}, SCR_SHOW, 0, ""},
    {{"-s"}, SCR_SHOW, 0, ""},
    {{"/p", "1234"}, SCR_PREVIEW, 1234, ""},
    {{"/P:1234"}, SCR_PREVIEW, 1234, ""},
    {{"-p", "0x4d2"}, SCR_PREVIEW, 1234, ""},
    {{"/p", "4294967295"}, SCR_PREVIEW, 4294967295ul, ""},
    {{"/c"}, SCR_SETTINGS, 0, ""},
    {{"/C:5678"}, SCR_SETTINGS, 5678, ""},
    {{"/c", "5678"}, SCR_SETTINGS, 5678, ""},
    {{"/x"}, SCR_BAD, 0, "'/x': not one of /s, /p HWND, /c"},
    {{"/a"}, SCR_BAD, 0, "'/a': not one of /s, /p HWND, /c"},
    {{"s"}, SCR_BAD, 0, "'s': not one of /s, /p HWND, /c"},
    {{"/"}, SCR_BAD, 0, "'/': not one of /s, /p HWND, /c"},
    {{"/sx"}, SCR_BAD, 0, "'/sx': not one of /s, /p HWND, /c"},
    {{"/s:12"}, SCR_BAD, 0, "'/s:12': not one of /s, /p HWND, /c"},
    {{""}, SCR_BAD, 0, "'': not one of /s, /p HWND, /c"},
    {{"/s", "12"}, SCR_BAD, 0, "'12': one argument too many"},
    {{"/p", "12", "13"}, SCR_BAD, 0, "'13': one argument too many"},
    {{"/p:12", "13"}, SCR_BAD, 0, "'13': one argument too many"},
    {{"/p"}, SCR_BAD, 0, "/p: no window handle after it"},
    {{"/p:"}, SCR_BAD, 0, "/p:: '' is not a window handle"},
    {{"/p", "abc"}, SCR_BAD, 0, "/p: 'abc' is not a window handle"},
    {{"/p", "0"}, SCR_BAD, 0, "/p: '0' is not a window handle"},
    {{"/p", "-5"}, SCR_BAD, 0, "/p: '-5' is not a window handle"},
    {{"/p", "4294967296"}, SCR_BAD, 0, "/p: '4294967296' is not a window handle"},
    {{"/c:12x"}, SCR_BAD, 0, "/c:12x: '12x' is not a window handle"},
    // What is echoed is made fit for one line.
    {{"/p", "1\n2"}, SCR_BAD, 0, "/p: '1\\x0a2' is not a window handle"},
};

TEST(saverrules, commandline) {
    for (const commandcase &t : COMMANDS) {
        // The program's name takes index 0 as in main, but no null pointer closes this list, so
        // the reader has to go by the count.
        std::vector<const char *> argv{"draxum.scr"};
        argv.insert(argv.end(), t.args.begin(), t.args.end());
        std::string what;
        for (const char *a : t.args) what += std::string(" [") + a + "]";
        SCOPED_TRACE(what);
        const scrcommand c = scrreadcommandline(int(argv.size()), argv.data());
        EXPECT_EQ(c.mode, t.mode);
        if (t.mode == SCR_BAD) {
            EXPECT_STREQ(c.problem, t.problem);
        } else {
            EXPECT_EQ(c.window, t.window);
        }
    }
}

// Each number counts only if its flag is set: a speed of 0 with the flag is '0', without it the
// default. The two are judged apart, so a missing cycle leaves a good speed alone. Out of range
// means the default, not the nearest limit: 86401 gives SAVERCYCLE, not 86400.
TEST(saverrules, keptsettings) {
    struct keptcase {
        bool hasspeed;
        unsigned long speed;
        bool hascycle;
        unsigned long cycle;
        // The digit as a character, so a kept 9 is expected as '9'.
        char speedkey;
        int seconds;
    } cases[] = {
        {false, 0, false, 0, SAVERSPEEDKEY, SAVERCYCLE},
        {true, 0, true, 0, '0', 0},
        {true, 9, true, 86400, '9', 86400},
        {true, 1, false, 0, '1', SAVERCYCLE},
        {false, 0, true, 5, SAVERSPEEDKEY, 5},
        {true, 10, true, 86401, SAVERSPEEDKEY, SAVERCYCLE},
        {true, 0xffffffff, true, 0xffffffff, SAVERSPEEDKEY, SAVERCYCLE},
    };
    for (const keptcase &t : cases) {
        SCOPED_TRACE(std::to_string(t.speed) + " " + std::to_string(t.cycle));
        const scrsettings s = scrsettingskept(t.hasspeed, t.speed, t.hascycle, t.cycle);
        EXPECT_EQ(s.speedkey, t.speedkey);
        EXPECT_EQ(s.cycle, t.seconds);
    }
}

TEST(saverrules, typedsettings) {
    const char *SPEED = "The speed is one digit: 1 fastest, 9, then 0 slowest.";
    const char *CYCLE = "Start afresh after 0 to 86400 seconds (0: never).";
    // The speed must be exactly one digit, so "12" is refused. The cycle is read as decimal
    // digits, leading zeros allowed ("007" is 7), and a number too long for 32 bits must be
    // refused, not wrapped into range.
    struct typedcase {
        const char *speed, *cycle;
        char speedkey; // 0: refused, with problem
        int seconds;
        const char *problem;
    } cases[] = {
        {"7", "180", '7', 180, ""},     {"0", "0", '0', 0, ""},
        {"1", "86400", '1', 86400, ""}, {"9", "007", '9', 7, ""},
        {"", "180", 0, 0, SPEED},       {"12", "180", 0, 0, SPEED},
        {"x", "180", 0, 0, SPEED},      {"5", "", 0, 0, CYCLE},
        {"5", "86401", 0, 0, CYCLE},    {"5", "9999999999999", 0, 0, CYCLE},
        {"5", "1e3", 0, 0, CYCLE},      {"5", "-1", 0, 0, CYCLE},
    };
    for (const typedcase &t : cases) {
        SCOPED_TRACE(std::string(t.speed) + " / " + t.cycle);
        // Values that no accepted row expects, so a setting left unwritten on success, or a speed
        // written on refusal, shows up.
        scrsettings s{'3', 3};
        char problem[128] = "";
        const bool ok = scrsettingstyped(t.speed, t.cycle, s, problem, sizeof problem);
        EXPECT_EQ(ok, t.speedkey != 0);
        if (ok) {
            EXPECT_EQ(s.speedkey, t.speedkey);
            EXPECT_EQ(s.cycle, t.seconds);
        } else {
            EXPECT_STREQ(problem, t.problem);
            // The rows with a good speed and a bad cycle matter most here: '5' must not be stored
            // before the cycle has been accepted.
            EXPECT_EQ(s.speedkey, '3') << "a refused entry leaves the settings as they were";
        }
    }
}

// The slack is 4 pixels each way on either axis: from 100, both 104 and 96 stay within it, while
// 105 and 95 end the saver.
TEST(saverrules, mousemoves) {
    // Each list of moves from the first: whether the last one ends it.
    struct movecase {
        const char *what;
        std::vector<std::pair<int, int>> moves;
        bool ends;
    } cases[] = {
        {"the first move, however far, only notes the place", {{900, 700}}, false},
        {"a jolt within the slack", {{100, 100}, {104, 96}}, false},
        {"just beyond it across", {{100, 100}, {105, 100}}, true},
        {"just beyond it down", {{100, 100}, {100, 95}}, true},
        {"from the first place, not the last move", {{100, 100}, {103, 100}, {106, 100}}, true},
        {"back within it", {{100, 100}, {103, 103}, {100, 100}}, false},
    };
    for (const movecase &t : cases) {
        SCOPED_TRACE(t.what);
        // A zeroed pointer has no place noted yet. It has to live through the whole list, since
        // each move is measured from the place the first one noted.
        scrpointer p{};
        bool ended = false;
        // Each answer overwrites the one before, so only the last move's counts. In the list 100,
        // 103, 106 the last is 3 from its neighbour but 6 from the first, and so ends it.
        for (auto [x, y] : t.moves) ended = scrmoveends(p, x, y);
        EXPECT_EQ(ended, t.ends);
    }
}

// A screen of its own, not the program's: random palette indices.
std::vector<uint8_t> randomscreen(std::mt19937 &random) {
    std::vector<uint8_t> screen(SCREENW * SCREENH);
    // The remainder keeps every pixel a valid palette index.
    for (uint8_t &px : screen) px = uint8_t(random() % NCOLORS);
    return screen;
}

TEST(saverrules, shrunkpreview) {
    // Windows as small as a preview gets, and odd sizes; after a change put
    // out band by band, as a frame's changed bands are, the shrunk picture
    // is the whole screen shrunk afresh.
    const int sizes[][2] = {{152, 112}, {320, 240}, {200, 150}, {639, 479}, {7, 5}, {1, 1}};
    // A fixed seed makes a failure repeatable, and passing the one generator along gives each size
    // a different screen.
    std::mt19937 random(12345);
    for (const auto &size : sizes) {
        const shrinkfit k = shrinkwindow(size[0], size[1]);
        SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
        // Rounds the row length up to a multiple of 4, as Windows bitmaps need: a width of 5 takes
        // 8 bytes. The spare bytes at a row's end are not part of the picture and are not
        // compared.
        const int pitch = (k.w + 3) & ~3;
        std::vector<uint8_t> screen = randomscreen(random);
        // Filled with a value that is no palette index, so a pixel never written cannot pass for a
        // right one.
        std::vector<uint8_t> shown(size_t(pitch) * size_t(k.h), 0xff);
        int first, last;
        ASSERT_TRUE(scrshrinkrows(screen.data(), k, 0, SCREENH, shown.data(), pitch, first, last));
        // The rows reported are shrunk rows with both ends included, while the screen rows passed
        // in stop before the bottom one.
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, k.h - 1);
        for (int j = 0; j < k.h; j++)
            for (int i = 0; i < k.w; i++)
                ASSERT_EQ(
                    shown[size_t(j * pitch + i)],
                    screen[size_t(shrinksample(j, k.unit) * SCREENW + shrinksample(i, k.unit))])
                    << i << "," << j;

        // Some bands changed: only they are put out again.
        uint64_t bands = 0;
        for (int band : {0, 1, 7, 30, 31, 59}) {
            // The one being shifted must be 64 bits wide, as band 59 lies beyond a 32-bit int. The
            // XOR with 5 then changes every pixel of the band, so a shrunk row left stale cannot
            // match by chance.
            bands |= uint64_t{1} << band;
            for (int r = band * SCREENBANDROWS; r < (band + 1) * SCREENBANDROWS; r++)
                for (int c = 0; c < SCREENW; c++) screen[size_t(r * SCREENW + c)] ^= 5;
        }
        eachbandrun(bands, [&](int top, int bottom) {
            int f, l;
            // A small picture may sample no row of a run, and then the call returns false; f and l
            // are read only when it returns true.
            if (scrshrinkrows(screen.data(), k, top, bottom, shown.data(), pitch, f, l)) {
                EXPECT_GE(shrinksample(f, k.unit), top);
                EXPECT_LT(shrinksample(l, k.unit), bottom);
            }
        });
        // The reference: the changed screen shrunk in one go, which the picture patched run by run
        // must equal, also in the rows that were not put out again.
        std::vector<uint8_t> afresh(shown.size(), 0xff);
        scrshrinkrows(screen.data(), k, 0, SCREENH, afresh.data(), pitch, first, last);
        for (int j = 0; j < k.h; j++)
            ASSERT_TRUE(std::equal(&shown[size_t(j * pitch)], &shown[size_t(j * pitch + k.w)],
                                   &afresh[size_t(j * pitch)]))
                << "shrunk row " << j;
    }
    // A band no shrunk row samples: nothing to put out.
    const shrinkfit tiny = shrinkwindow(4, 3); // rows 80, 240, 400 sampled
    // Four pixels wide needs no padding, so the pitch is 4 and three rows take 12 bytes.
    std::vector<uint8_t> screen(SCREENW * SCREENH), out(4 * 3);
    int first, last;
    // Rows 0 to 7 miss the first sampled row, 80, whereas 240 to 247 hold row 240, which is shrunk
    // row 1 and so both the first and the last.
    EXPECT_FALSE(scrshrinkrows(screen.data(), tiny, 0, 8, out.data(), 4, first, last));
    EXPECT_TRUE(scrshrinkrows(screen.data(), tiny, 240, 248, out.data(), 4, first, last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1);
}

} // namespace
