// The line raster against the slow reference of rasterref.h, which follows
// the rule one major step at a time, compared over the whole screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "platform/screen.h"
#include "tests/rasterref.h"

namespace {

segment reversed(segment s) {
    return {s.x2, s.y2, s.x1, s.y1};
}

// Draws into the real screen and into a reference copy, then compares the
// whole screen: a stray write anywhere on it shows.
class raster : public ::testing::Test {
  protected:
    std::vector<uint8_t> expected = std::vector<uint8_t>(SCREENW * SCREENH, 0);

    void SetUp() override { clearscreen(); }

    void drawboth(segment s, int color) {
        drawline(s.x1, s.y1, s.x2, s.y2, color);
        referenceline(expected.data(), s, color);
    }

    ::testing::AssertionResult sameasreference(segment s) const {
        const uint8_t *got = screenpixels();
        if (memcmp(got, expected.data(), expected.size()) == 0)
            return ::testing::AssertionSuccess();
        int wrong = 0;
        size_t firstwrong = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            if (got[i] != expected[i] && wrong++ == 0) firstwrong = i;
        }
        return ::testing::AssertionFailure()
               << "line (" << s.x1 << "," << s.y1 << ")-(" << s.x2 << "," << s.y2 << "): " << wrong
               << " pixels differ, first at (" << firstwrong % SCREENW << ","
               << firstwrong / SCREENW << ") is " << int{got[firstwrong]} << ", should be "
               << int{expected[firstwrong]};
    }

    // The line, then its reverse in another colour over it: each must light
    // exactly the reference's pixels.
    void check(segment s, int color) {
        drawboth(s, color);
        ASSERT_TRUE(sameasreference(s));
        drawboth(reversed(s), color + 5);
        ASSERT_TRUE(sameasreference(reversed(s)));
    }
};

// A few lines worked out by hand, so the reference itself is pinned down.
TEST_F(raster, handworkedlines) {
    struct pt {
        int x, y;
    };
    const struct {
        segment s;
        std::vector<pt> lit;
    } cases[] = {
        {{0, 0, 4, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}}, // y 0.5 at x 2 goes up
        {{4, 1, 0, 0}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}}, // the same, reversed
        {{0, 1, 4, 0}, {{0, 1}, {1, 1}, {2, 1}, {3, 0}, {4, 0}}}, // falling: the half still goes up
        {{0, 0, 1, 4}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}}, // steep: x is the minor
        {{-2, 0, 2, 2}, {{0, 1}, {1, 2}, {2, 2}}},                // clipped, pixels unmoved
        {{-1, 0, 1, -1}, {{0, 0}}},                               // a half lands on the edge
        {{637, 477, 642, 482}, {{637, 477}, {638, 478}, {639, 479}}},
        {{5, 7, 5, 7}, {{5, 7}}},
        {{-1, 0, -1, 0}, {}},
        {{-5, 3, 3, -5}, {}}, // passes the corner by
    };
    for (const auto &c : cases) {
        clearscreen();
        drawline(c.s.x1, c.s.y1, c.s.x2, c.s.y2, 9);
        std::vector<uint8_t> want(SCREENW * SCREENH, 0);
        for (pt p : c.lit) want[p.y * SCREENW + p.x] = 9;
        EXPECT_EQ(0, memcmp(screenpixels(), want.data(), want.size()))
            << "line (" << c.s.x1 << "," << c.s.y1 << ")-(" << c.s.x2 << "," << c.s.y2 << ")";
    }
}

TEST_F(raster, edgelines) {
    const int LO = -32768, HI = 32767;
    const segment cases[] = {
        // points on the corners and just off each edge
        {0, 0, 0, 0},
        {639, 479, 639, 479},
        {639, 0, 639, 0},
        {0, 479, 0, 479},
        {-1, 240, -1, 240},
        {640, 240, 640, 240},
        {320, -1, 320, -1},
        {320, 480, 320, 480},
        // horizontals and verticals on, along and just off the edges
        {0, 0, 639, 0},
        {0, 479, 639, 479},
        {-1, -1, 640, -1},
        {-1, 480, 640, 480},
        {0, 0, 0, 479},
        {639, 0, 639, 479},
        {-1, -1, -1, 480},
        {640, -1, 640, 480},
        {LO, 240, HI, 240},
        {320, LO, 320, HI},
        {LO, 0, HI, 0},
        {0, LO, 0, HI},
        // 45 degrees, through corners and grazing them
        {0, 0, 479, 479},
        {-100, -100, 1000, 1000},
        {639, 0, 0, 639},
        {-4, 4, 4, -4},
        {635, 475, 645, 485},
        {160, 479, 640, -1},
        {-1, -1, 1, 1},
        // exact halves, rising and falling, on screen and at edges
        {0, 0, 2, 1},
        {0, 1, 2, 0},
        {0, 0, 638, 1},
        {0, 1, 638, 0},
        {-1, -1, 1, 0},
        {0, -1, 2, 0},
        {638, 478, 640, 479},
        {639, 480, 641, 478},
        {0, 0, 1, 2},
        {1, 0, 0, 2},
        {-1, 0, 0, 2},
        {638, 479, 639, 481},
        // endpoints off every edge and corner
        {-50, 240, 700, 250},
        {320, -50, 330, 530},
        {-10, -7, 650, 490},
        {650, -7, -10, 490},
        {-5, -5, 645, 100},
        {-5, 485, 645, 300},
        {100, -5, 300, 485},
        {-200, 100, 100, -200},
        // wholly off screen
        {-10, -10, -1, 500},
        {640, 0, 700, 479},
        {0, -5, 639, -1},
        {0, 480, 639, 500},
        {-30000, -30000, -29000, 30000},
        {-30000, 600, 30000, 620},
        // 16-bit and int extremes
        {LO, LO, HI, HI},
        {LO, HI, HI, LO},
        {HI, HI, LO, LO},
        {LO, LO, HI, HI - 1},
        {-30000, -30001, 30000, 30000},
        {LO, 100, HI, 380},
        {100, LO, 540, HI},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        {INT_MIN, INT_MAX, INT_MAX, INT_MIN},
        {INT_MIN, 0, INT_MAX, 1},
        {0, INT_MIN, 1, INT_MAX},
        {INT_MIN, 240, INT_MAX, 240},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {INT_MIN, INT_MIN, 639, 479},
        {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX},
        {INT_MIN + 1, INT_MIN, INT_MAX, INT_MAX},
        // flat lines whose rows are as wide as the screen or far wider, with
        // the change of row on screen, at its edge and off it
        {0, 0, 32767, 1},
        {0, 1, 32767, 0},
        {-16000, 100, 16000, 101},
        {-700, 200, 580, 202},
        {0, 300, 1279, 301},
        {0, 301, 1279, 300},
        {-1280, 400, 1279, 402},
        {-2047, 50, 2048, 51},
    };
    int color = 1;
    for (const segment &s : cases) {
        check(s, color);
        color = color % 15 + 1;
    }
}

// Random lines of several kinds, drawn over one another in every colour
// including 0, so overwriting is checked along the way.
TEST_F(raster, randomlines) {
    std::mt19937 rng(20260101);
    auto between = [&](int64_t lo, int64_t hi) {
        const uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
        const uint64_t r = (uint64_t{rng()} << 32) | rng();
        return static_cast<int>(lo + static_cast<int64_t>(r % span));
    };
    auto near = [&](int edge) { return edge + between(-8, 8); };
    // A line through an on-screen point, its ends given far out.
    auto across = [&](int64_t reach) {
        const int cx = between(0, SCREENW - 1), cy = between(0, SCREENH - 1);
        const int ax = between(-reach, reach), ay = between(-reach, reach);
        return segment{cx + ax, cy + ay, cx - ax, cy - ay};
    };
    const struct {
        const char *kind;
        int count;
        std::function<segment()> make;
    } kinds[] = {
        {"around the screen", 3000,
         [&] {
             return segment{between(-700, 1340), between(-500, 980), between(-700, 1340),
                            between(-500, 980)};
         }},
        {"short, at the edges", 2000,
         [&] {
             const int x = near(between(0, 1) * 639), y = near(between(0, 1) * 479);
             return segment{x, y, x + between(-6, 6), y + between(-6, 6)};
         }},
        {"16-bit", 1000,
         [&] {
             return segment{between(-32768, 32767), between(-32768, 32767), between(-32768, 32767),
                            between(-32768, 32767)};
         }},
        {"16-bit, across", 1000, [&] { return across(32000); }},
        {"int, across", 500, [&] { return across(1 << 30); }},
        {"int", 500,
         [&] {
             return segment{between(INT_MIN, INT_MAX), between(INT_MIN, INT_MAX),
                            between(INT_MIN, INT_MAX), between(INT_MIN, INT_MAX)};
         }},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.kind);
        for (int i = 0; i < k.count; ++i) {
            check(k.make(), between(0, 15));
            if (HasFatalFailure()) return;
        }
    }
}

// db with t * db = r (mod m), for t and m coprime.
int64_t solvemod(int64_t t, int64_t r, int64_t m) {
    int64_t g = m, x = 0, g1 = t % m, x1 = 1; // extended Euclid: x * t = g (mod m)
    while (g1 != 0) {
        const int64_t q = g / g1;
        g -= q * g1, std::swap(g, g1);
        x -= q * x1, std::swap(x, x1);
    }
    if (g != 1) return -1;
    return static_cast<int64_t>((int128{x} * r % m + m) % m);
}

// A line that crosses the screen with its pixel at the near or the far edge
// (where the walk has come furthest) exactly on a half or one step of 1/da
// either side of it: the tightest cases for any shortcut in the arithmetic.
enum { EXACTHALF, JUSTBELOW, JUSTABOVE };
struct nearhalf {
    int64_t length; // about this many steps along the major axis
    int target;
    bool falling, xmajor, faredge;
};

::testing::AssertionResult makenearhalf(std::mt19937 &rng, nearhalf c, segment &s) {
    const int64_t amax = c.xmajor ? SCREENW : SCREENH;
    const int64_t bmax = c.xmajor ? SCREENH : SCREENW;
    // Slopes that keep the whole run across the screen on it.
    const double maxslope = c.xmajor ? 0.74 : 0.99;
    int64_t da = 0, db = -1, steps = 0;
    for (int tries = 0; tries < 10000 && db < 0; ++tries) {
        da = c.length + static_cast<int64_t>(rng() % 4096);
        if ((da % 2 == 0) != (c.target == EXACTHALF)) ++da;
        steps = da / 4 + static_cast<int64_t>(rng() % (da / 4)); // before the screen
        const int64_t t = c.faredge ? steps + amax - 1 : steps;
        const int64_t j = c.target == EXACTHALF   ? da / 2
                          : c.target == JUSTBELOW ? (da - 1) / 2
                                                  : (da + 1) / 2;
        // The minor's fraction at step t is j / da.
        db = solvemod(t, c.falling ? da - j : j, da);
        if (db < da / 2 || db > maxslope * static_cast<double>(da)) db = -1;
    }
    if (db < 0) return ::testing::AssertionFailure() << "no line of length " << c.length;
    const int64_t dminor = c.falling ? -db : db;
    auto minorat = [&](int64_t t) {
        return static_cast<int64_t>(floordiv(int128{2} * t * dminor + da, int128{2} * da));
    };
    // The run starts on screen at the edge the minor moves away from.
    const int64_t b1 = (c.falling ? bmax - 1 : 0) - minorat(steps);
    const int64_t far = b1 + minorat(steps + amax - 1);
    if (far < 0 || far >= bmax) return ::testing::AssertionFailure() << "far pixel off screen";
    const int a1 = static_cast<int>(-steps), a2 = static_cast<int>(da - steps);
    const int b2 = static_cast<int>(b1 + dminor);
    s = c.xmajor ? segment{a1, int(b1), a2, b2} : segment{int(b1), a1, b2, a2};
    return ::testing::AssertionSuccess();
}

// Lengths sit on both sides of each power of two from a quarter million to
// four million.
TEST_F(raster, longlinesnearhalves) {
    std::mt19937 rng(11);
    int color = 1;
    for (const int64_t length : {1 << 18, (1 << 20) - 4096, 1 << 20, (1 << 21) - 4096, 1 << 21,
                                 (1 << 22) - 4096, 1 << 22}) {
        for (int round = 0; round < 3; ++round) {
            for (int shape = 0; shape < 24; ++shape) {
                const nearhalf c{length, shape % 3, shape / 3 % 2 == 1, shape / 6 % 2 == 1,
                                 shape / 12 == 1};
                SCOPED_TRACE(::testing::Message()
                             << "length " << length << " target " << c.target
                             << (c.falling ? " falling" : "") << (c.xmajor ? " x-major" : "")
                             << (c.faredge ? " far edge" : ""));
                segment s;
                ASSERT_TRUE(makenearhalf(rng, c, s));
                check(s, color);
                if (HasFatalFailure()) return;
                color = color % 15 + 1;
            }
        }
    }
}

// Every length from a point to a few dozen steps, in all eight directions and
// at several slopes: the walks step in blocks, and each length leaves a
// different tail after the last whole block.
TEST_F(raster, everylengthineverydirection) {
    const struct {
        int major, minor; // the step along each axis, in sixteenths of the length
    } slopes[] = {{16, 0}, {16, 3}, {16, 8}, {16, 13}, {16, 16}};
    int color = 1;
    for (int length = 0; length <= 40; ++length) {
        for (const auto &slope : slopes) {
            const int a = length * slope.major / 16, b = length * slope.minor / 16;
            for (int sx : {1, -1}) {
                for (int sy : {1, -1}) {
                    for (bool xmajor : {true, false}) {
                        const int dx = sx * (xmajor ? a : b), dy = sy * (xmajor ? b : a);
                        check({320, 240, 320 + dx, 240 + dy}, color);
                        // The same from just off the screen, so it is clipped at the start.
                        check({-3 - dx / 2, 479 + dy / 4, -3 + dx, 479 - dy}, color);
                        if (HasFatalFailure()) return;
                        color = color % 15 + 1;
                    }
                }
            }
        }
    }
}

// Lines near the diagonal go a diagonal run at a time: runs of every length
// from 2 to past the longest the walk takes so, and exactly 45 degrees, in
// the four diagonal directions with either axis the major, whole and cut by
// each edge of the screen, so the first and last runs come cut at many
// points.
TEST_F(raster, diagonalruns) {
    struct point {
        int x, y;
    };
    const point middles[] = {{320, 240}, {0, 240}, {639, 240}, {320, 0}, {320, 479}};
    int color = 1;
    for (int length : {60, 301, 639}) {
        // run 18 stands for exactly 45 degrees.
        for (int run = 2; run <= 18; ++run) {
            const int a = length, b = run == 18 ? length : length - length / run;
            for (int sx : {1, -1}) {
                for (int sy : {1, -1}) {
                    for (bool xmajor : {true, false}) {
                        const int dx = sx * (xmajor ? a : b), dy = sy * (xmajor ? b : a);
                        for (const point &m : middles) {
                            check(
                                {m.x - dx / 2, m.y - dy / 2, m.x + dx - dx / 2, m.y + dy - dy / 2},
                                color);
                            if (HasFatalFailure()) return;
                            color = color % 15 + 1;
                        }
                    }
                }
            }
        }
    }
}

// Lines drawn again in colour 0, last first, leave a black screen: each
// erases exactly what it lit.
TEST_F(raster, colourzeroerases) {
    std::mt19937 rng(7);
    auto coord = [&] { return static_cast<int>(rng() % 1400) - 380; };
    std::vector<segment> lines(300);
    for (segment &s : lines) {
        s = {coord(), coord(), coord(), coord()};
        drawline(s.x1, s.y1, s.x2, s.y2, static_cast<int>(rng() % 15) + 1);
    }
    ASSERT_NE(screenpixels() + SCREENW * SCREENH,
              std::find_if(screenpixels(), screenpixels() + SCREENW * SCREENH,
                           [](uint8_t p) { return p != 0; }));
    for (auto s = lines.rbegin(); s != lines.rend(); ++s) drawline(s->x2, s->y2, s->x1, s->y1, 0);
    EXPECT_EQ(screenpixels() + SCREENW * SCREENH,
              std::find_if(screenpixels(), screenpixels() + SCREENW * SCREENH,
                           [](uint8_t p) { return p != 0; }));
}

TEST_F(raster, colourtakenmodulo16) {
    const struct {
        int color;
        uint8_t drawn;
    } cases[] = {{15, 15}, {16, 0}, {17, 1}, {255, 15}, {-1, 15}, {-16, 0}, {INT_MIN, 0}};
    for (const auto &c : cases) {
        drawline(10, 20, 10, 20, 3);
        drawline(10, 20, 10, 20, c.color);
        EXPECT_EQ(c.drawn, screenpixels()[20 * SCREENW + 10]) << "colour " << c.color;
    }
}

TEST_F(raster, clearscreenandversion) {
    drawboth({0, 0, 639, 479}, 12);
    uint32_t v = screenversion();
    drawline(100, 0, 100, 479, 4);
    EXPECT_NE(v, screenversion()) << "a visible line must bump the version";
    v = screenversion();
    clearscreen();
    EXPECT_NE(v, screenversion()) << "clearing must bump the version";
    std::fill(expected.begin(), expected.end(), 0);
    EXPECT_TRUE(sameasreference({0, 0, 0, 0}));
}

// The standard palette follows a pattern: bit 0 blue, bit 1 green, bit 2 red
// at 0xAA, bit 3 adds 0x55 to all three, and colour 6 has its green halved.
TEST(palette, standardsixteencolours) {
    for (int i = 0; i < NCOLORS; ++i) {
        const int bright = (i & 8) ? 0x55 : 0;
        int r = ((i & 4) ? 0xAA : 0) + bright;
        int g = ((i & 2) ? 0xAA : 0) + bright;
        int b = ((i & 1) ? 0xAA : 0) + bright;
        if (i == 6) g = 0x55;
        EXPECT_EQ(r, PALETTE[i].r) << "colour " << i;
        EXPECT_EQ(g, PALETTE[i].g) << "colour " << i;
        EXPECT_EQ(b, PALETTE[i].b) << "colour " << i;
    }
}

// Where two rows differ, as the window's presents and the renderer's preview
// frames take it: the first and last differing index, nothing when none.
TEST(screen, changedspan) {
    struct spancase {
        const char *what;
        std::vector<int> changed; // indices that differ
        int first, last;
    };
    const spancase cases[] = {
        {"the same", {}, -1, -1},
        {"the first pixel", {0}, 0, 0},
        {"the last pixel", {SCREENW - 1}, SCREENW - 1, SCREENW - 1},
        {"two apart: the span between", {7, 300}, 7, 300},
        {"both ends", {0, SCREENW - 1}, 0, SCREENW - 1},
    };
    for (const spancase &c : cases) {
        std::vector<uint8_t> was(SCREENW, 3), now(SCREENW, 3);
        for (int i : c.changed) now[size_t(i)] = 12;
        int first = -1, last = -1;
        const bool changed = changedspan(now.data(), was.data(), SCREENW, first, last);
        EXPECT_EQ(changed, !c.changed.empty()) << c.what;
        if (!changed) continue;
        EXPECT_EQ(first, c.first) << c.what;
        EXPECT_EQ(last, c.last) << c.what;
    }
}

// The bands a line marks: exactly those of its rows on the screen, none for a
// line that draws nothing; and a clear marks them all.
TEST(screen, changedbands) {
    auto bands = [](int first, int last) {
        uint64_t m = 0;
        for (int b = first; b <= last; b++) m |= uint64_t{1} << b;
        return m;
    };
    struct bandcase {
        const char *what;
        segment s;
        uint64_t bands;
    };
    const bandcase cases[] = {
        {"one pixel", {5, 9, 5, 9}, bands(1, 1)},
        {"a band's first and last row", {0, 8, 639, 15}, bands(1, 1)},
        {"across a band edge", {0, 15, 0, 16}, bands(1, 2)},
        {"upwards, the same rows", {300, 479, 10, 100}, bands(12, SCREENBANDS - 1)},
        {"off the top, clipped", {-50, -40, 200, 3}, bands(0, 0)},
        {"far past the bottom", {0, 470, 0, 1 << 30}, bands(58, SCREENBANDS - 1)},
        {"the whole height", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, ALLBANDS},
        {"entirely off the screen", {-10, 100, -1, 200}, 0},
        {"below it", {0, 480, 639, 900}, 0},
    };
    for (const bandcase &c : cases) {
        clearscreen();
        EXPECT_EQ(screentakebands(), ALLBANDS) << "a clear changes every row";
        EXPECT_EQ(screentakebands(), 0u) << "taken once";
        drawline(c.s.x1, c.s.y1, c.s.x2, c.s.y2, 9);
        EXPECT_EQ(screentakebands(), c.bands) << c.what;
    }
    // Lines add up until taken.
    clearscreen();
    screentakebands();
    drawline(0, 0, 10, 0, 3);
    drawline(0, 470, 10, 479, 3);
    EXPECT_EQ(screentakebands(), bands(0, 0) | bands(58, 59));
}

// Over random lines the bands always hold every row that changed.
TEST_F(raster, bandsholdeverychangedrow) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-800, 1400), colour(0, 15);
    std::vector<uint8_t> before(SCREENW * SCREENH);
    for (int i = 0; i < 2000; i++) {
        std::memcpy(before.data(), screenpixels(), before.size());
        screentakebands();
        drawline(coord(rng), coord(rng) / 2, coord(rng), coord(rng) / 2, colour(rng));
        const uint64_t marked = screentakebands();
        for (int y = 0; y < SCREENH; y++) {
            const bool changed = std::memcmp(before.data() + y * SCREENW,
                                             screenpixels() + y * SCREENW, SCREENW) != 0;
            if (!changed) continue;
            ASSERT_TRUE(marked >> (y / SCREENBANDROWS) & 1) << "row " << y << ", line " << i;
        }
    }
}

} // namespace
