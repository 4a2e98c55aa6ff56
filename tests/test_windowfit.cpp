// Where the picture sits: whole scales of 640x480, centred, or filling the
// window sharply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model/bouncingline.h"
#include "platform/screen.h"
#include "platform/windowfit.h"

namespace {

// One desktop and the window that should open on it. Sizes are in the desktop's points, except the
// probe, which says how many real pixels a 640x480 window turned out to have.
struct desktopcase {
    const char *what;
    int usablew, usableh, framew, frameh, probew, probeh;
    // An upper limit, not a demand: a desktop that cannot hold this scale gets the largest one it
    // can.
    int most; // --scale, 0 for none
    windowsize expected;
};

// At double density 1440x900 points are 2880x1800 pixels, which hold 640x480 three times over; the
// 1920x1440 pixels of the window are then 960x720 points. The frame comes off first: 1280x1024
// less 4x70 leaves 1276x954, just too little for two. The scale never drops below 1, even where
// the window is larger than the desktop.
const desktopcase DESKTOPCASES[] = {
    {"full HD", 1920, 1050, 0, 0, 640, 480, 0, {2, 1280, 960}},
    {"full HD, title bar still fits", 1920, 1050, 2, 30, 640, 480, 0, {2, 1280, 960}},
    {"exactly two screens", 1280, 960, 0, 0, 640, 480, 0, {2, 1280, 960}},
    {"a frame pushes it under two", 1280, 1024, 4, 70, 640, 480, 0, {1, 640, 480}},
    {"too narrow for two", 1279, 1200, 0, 0, 640, 480, 0, {1, 640, 480}},
    {"4K", 3840, 2160, 0, 0, 640, 480, 0, {4, 2560, 1920}},
    {"1440p: the height decides", 2560, 1440, 0, 0, 640, 480, 0, {3, 1920, 1440}},
    {"smaller than one screen: still 1x", 600, 400, 0, 0, 640, 480, 0, {1, 640, 480}},
    {"double density: scale in real pixels", 1920, 1080, 0, 0, 1280, 960, 0, {4, 1280, 960}},
    {"double density, 1440 points tall", 1440, 900, 0, 0, 1280, 960, 0, {3, 960, 720}},
    {"double density, small desktop", 640, 480, 0, 0, 1280, 960, 0, {2, 640, 480}},
    {"no probe: taken as one pixel a point", 1920, 1080, 0, 0, 0, 0, 0, {2, 1280, 960}},
    {"--scale 1 on full HD", 1920, 1050, 0, 0, 640, 480, 1, {1, 640, 480}},
    {"--scale 3 on 4K: smaller than it could be", 3840, 2160, 0, 0, 640, 480, 3, {3, 1920, 1440}},
    {"--scale 2 fits exactly", 1280, 960, 0, 0, 640, 480, 2, {2, 1280, 960}},
    {"--scale 3 on full HD does not fit: 2", 1920, 1050, 0, 0, 640, 480, 3, {2, 1280, 960}},
    {"--scale 16 on a small desktop: 1", 800, 600, 0, 0, 640, 480, 16, {1, 640, 480}},
    {"--scale 2 at double density: real pixels", 1920, 1080, 0, 0, 1280, 960, 2, {2, 640, 480}},
    {"--scale 2 with a frame that pushes it under", 1280, 1024, 4, 70, 640, 480, 2, {1, 640, 480}},
};

TEST(windowfit, opensatthelargestwholescalethedesktopholdsoraskedfor) {
    for (const desktopcase &c : DESKTOPCASES) {
        windowsize s =
            opensize(c.usablew, c.usableh, c.framew, c.frameh, c.probew, c.probeh, c.most);
        EXPECT_EQ(s.scale, c.expected.scale) << c.what;
        EXPECT_EQ(s.w, c.expected.w) << c.what;
        EXPECT_EQ(s.h, c.expected.h) << c.what;
    }
}

// The case's name goes on each line because a failure in here is reported at the helper's own
// line, whichever test called it.
void expectfit(const windowfit &f, const windowfit &e, const std::string &what) {
    EXPECT_EQ(f.scale, e.scale) << what;
    EXPECT_EQ(f.x, e.x) << what;
    EXPECT_EQ(f.y, e.y) << what;
    EXPECT_EQ(f.left, e.left) << what;
    EXPECT_EQ(f.top, e.top) << what;
    EXPECT_EQ(f.cols, e.cols) << what;
    EXPECT_EQ(f.rows, e.rows) << what;
}

// x and y place the corner of the whole picture in the window and go negative when it is cropped;
// left, top, cols and rows are the part in view, in the picture's own pixels.
struct windowcase {
    const char *what;
    int w, h;
    windowfit expected;
};

// For 1920x1080 the height allows 2, and the margins are (1920 - 1280) / 2 = 320 and (1080 - 960)
// / 2 = 60. Odd differences round towards zero: at 601 wide, (601 - 640) / 2 is -19, so 19 columns
// go on the left and 20 on the right.
const windowcase WINDOWCASES[] = {
    // what, window, {scale, x, y, left, top, cols, rows}
    {"one screen", 640, 480, {1, 0, 0, 0, 0, 640, 480}},
    {"two screens", 1280, 960, {2, 0, 0, 0, 0, 640, 480}},
    {"full HD full screen", 1920, 1080, {2, 320, 60, 0, 0, 640, 480}},
    {"a little more than two", 1300, 970, {2, 10, 5, 0, 0, 640, 480}},
    {"a pixel short of two", 1279, 960, {1, 319, 240, 0, 0, 640, 480}},
    {"wide and short", 3000, 500, {1, 1180, 10, 0, 0, 640, 480}},
    {"4K full screen", 3840, 2160, {4, 640, 120, 0, 0, 640, 480}},
    {"narrower than a screen: cropped centred", 600, 480, {1, -20, 0, 20, 0, 600, 480}},
    {"odd width, cropped", 601, 500, {1, -19, 10, 19, 0, 601, 480}},
    {"smaller both ways", 600, 400, {1, -20, -40, 20, 40, 600, 400}},
    {"tiny", 100, 50, {1, -270, -215, 270, 215, 100, 50}},
    {"nothing to show", 0, 0, {1, -320, -240, 320, 240, 0, 0}},
};

TEST(windowfit, picturesitscentredatthelargestwholescale) {
    for (const windowcase &c : WINDOWCASES) {
        windowfit f = fitwindow(c.w, c.h);
        expectfit(f, c.expected, c.what);
        // What is in view stays inside both the screen and the window.
        EXPECT_LE(f.left + f.cols, 640) << c.what;
        EXPECT_LE(f.top + f.rows, 480) << c.what;
        EXPECT_GE(f.x + f.left * f.scale, 0) << c.what;
        EXPECT_LE(f.x + (f.left + f.cols) * f.scale, c.w) << c.what;
        EXPECT_LE(f.y + (f.top + f.rows) * f.scale, c.h) << c.what;
    }
}

// A way of showing it that goes no larger than some scale: centred at that
// scale, and never larger than the window holds.
TEST(windowfit, atagivenscalecentredandneverlargerthanfits) {
    const struct {
        int w, h, scale;
        windowfit expected;
    } cases[] = {
        {6400, 4800, 8, {8, 640, 480, 0, 0, 640, 480}},
        {1920, 1080, 1, {1, 640, 300, 0, 0, 640, 480}},
        {1920, 1080, 5, {2, 320, 60, 0, 0, 640, 480}},
        {600, 400, 3, {1, -20, -40, 20, 40, 600, 400}},
    };
    for (const auto &c : cases) {
        expectfit(fitwindowat(c.w, c.h, c.scale), c.expected,
                  std::to_string(c.w) + "x" + std::to_string(c.h) + " at " +
                      std::to_string(c.scale));
    }
}

// A window smaller than the screen either way shows all of it, shrunk in the
// screen's shape and centred; a window that holds the screen is not shrunk.
TEST(windowfit, smallwindowsshrinkwhole) {
    const struct {
        int w, h;
        bool wanted;
        shrinkfit expected;
    } cases[] = {
        {300, 200, true, {66, 18, 1, 264, 198}}, // a settings dialog's preview
        {200, 300, true, {50, 0, 75, 200, 150}}, // tall: the width decides
        {639, 480, true, {159, 1, 1, 636, 477}}, // one pixel short
        {640, 479, true, {159, 2, 1, 636, 477}},
        {320, 240, true, {80, 0, 0, 320, 240}}, // exactly half
        {4, 3, true, {1, 0, 0, 4, 3}},
        {2, 2, true, {1, -1, 0, 4, 3}}, // too small for any: the least, centred
        {5000, 100, true, {33, 2434, 0, 132, 99}},
        {640, 480, false, {160, 0, 0, 640, 480}},
        {1920, 1080, false, {160, 640, 300, 640, 480}},
    };
    for (const auto &c : cases) {
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h);
        EXPECT_EQ(shrinkwanted(c.w, c.h), c.wanted) << what;
        if (!c.wanted) continue;
        const shrinkfit f = shrinkwindow(c.w, c.h);
        EXPECT_EQ(f.unit, c.expected.unit) << what;
        EXPECT_EQ(f.x, c.expected.x) << what;
        EXPECT_EQ(f.y, c.expected.y) << what;
        EXPECT_EQ(f.w, c.expected.w) << what;
        EXPECT_EQ(f.h, c.expected.h) << what;
    }
}

// Each shown pixel takes the screen pixel under its centre: from the first
// row and column to the last, every screen pixel taken at most once, none
// skipped by more than the shrink's ratio.
TEST(windowfit, shrunkpixelssampleunderthecentre) {
    const struct {
        int unit, i, sample;
    } cases[] = {
        {80, 0, 1},  {80, 1, 3},      {80, 319, 639}, {66, 0, 1},  {66, 263, 638},
        {159, 0, 0}, {159, 635, 639}, {1, 0, 80},     {1, 3, 560}, {1, 2, 400},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shrinksample(c.i, c.unit), c.sample) << c.unit << " " << c.i;
    for (int unit = 1; unit < SCREENW / 4; unit++) {
        int last = -1;
        for (int i = 0; i < 4 * unit; i++) {
            const int k = shrinksample(i, unit);
            ASSERT_GT(k, last) << unit << " " << i;
            ASSERT_LT(k, SCREENW) << unit << " " << i;
            last = k;
        }
        ASSERT_LT(shrinksample(3 * unit - 1, unit), SCREENH) << unit;
    }
}

} // namespace

namespace {

// Filling: the largest 4:3 area, centred; scaled up by the least whole number
// that covers it; exact only at whole multiples.
TEST(windowfit, fillsthelargestfourbythreeareaatthesmallestwholeupscale) {
    const struct {
        int w, h;
        fillfit expected;
    } cases[] = {
        {1366, 768, {171, 0, 1024, 768, 2, false}},   // a laptop: the height decides
        {1920, 1080, {240, 0, 1440, 1080, 3, false}}, // full HD: up 3, down to 1080
        {1280, 1024, {0, 32, 1280, 960, 2, true}},    // 5:4: the width, whole
        {640, 480, {0, 0, 640, 480, 1, true}},
        {1280, 960, {0, 0, 1280, 960, 2, true}},
        {1300, 960, {10, 0, 1280, 960, 2, true}}, // not a multiple, its area is
        {800, 600, {0, 0, 800, 600, 2, false}},
        {641, 481, {0, 0, 641, 480, 2, false}}, // a pixel over: up 2, smoothed down
        {320, 240, {0, 0, 320, 240, 1, false}}, // the least window: down from the screen
        {400, 300, {0, 0, 400, 300, 1, false}},
        {300, 200, {17, 0, 266, 200, 1, false}}, // the saver's preview
        {200, 300, {0, 75, 200, 150, 1, false}},
        {3840, 2160, {480, 0, 2880, 2160, 5, false}},
        {2560, 1440, {320, 0, 1920, 1440, 3, true}},
        {5120, 2880, {640, 0, 3840, 2880, 6, true}},
        {7680, 4320, {960, 0, 5760, 4320, 9, true}}, // 8K: a whole 9
        {1, 1, {0, 0, 1, 1, 1, false}},              // nothing to speak of: no zero area
    };
    for (const auto &c : cases) {
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h);
        const fillfit f = fillwindow(c.w, c.h);
        EXPECT_EQ(f.x, c.expected.x) << what;
        EXPECT_EQ(f.y, c.expected.y) << what;
        EXPECT_EQ(f.w, c.expected.w) << what;
        EXPECT_EQ(f.h, c.expected.h) << what;
        EXPECT_EQ(f.up, c.expected.up) << what;
        EXPECT_EQ(f.exact, c.expected.exact) << what;
        if (f.exact) {
            // The same picture as whole scaling gives.
            const windowfit whole = fitwindow(c.w, c.h);
            EXPECT_EQ(whole.scale, f.up) << what;
            EXPECT_EQ(whole.x, f.x) << what;
            EXPECT_EQ(whole.y, f.y) << what;
        }
    }
    // Across the sizes people have: always 4:3 within a pixel, inside the
    // window, touching two of its sides, and the upscale the least that covers.
    for (int w = 320; w <= 7680; w += 37)
        for (int h = 240; h <= 4320; h += 41) {
            const fillfit f = fillwindow(w, h);
            const std::string what = std::to_string(w) + "x" + std::to_string(h);
            ASSERT_LE(std::abs(f.w * 3 - f.h * 4), 4) << what;
            ASSERT_TRUE(f.w == w || f.h == h) << what;
            ASSERT_GE(f.x, 0) << what;
            ASSERT_GE(f.y, 0) << what;
            ASSERT_LE(f.x + f.w, w) << what;
            ASSERT_LE(f.y + f.h, h) << what;
            ASSERT_LE(std::abs(2 * f.x + f.w - w), 1) << what; // centred
            ASSERT_LE(std::abs(2 * f.y + f.h - h), 1) << what;
            ASSERT_GE(SCREENW * f.up, f.w) << what;
            ASSERT_GE(SCREENH * f.up, f.h) << what;
            if (f.up > 1) {
                ASSERT_LT(SCREENW * (f.up - 1), std::max(f.w, f.h * 4 / 3)) << what;
            }
        }
}

// The taps of a whole multiple are the nearest pixel, unblended.
TEST(windowfit, wholemultiplestapnearestpixelsexactly) {
    std::vector<sharptap> taps(SCREENW * 4);
    for (int up = 1; up <= 4; up++) {
        sharptaps(SCREENW, up, SCREENW * up, taps.data());
        for (int i = 0; i < SCREENW * up; i++) {
            ASSERT_EQ(taps[size_t(i)].a, i / up) << up << " " << i;
            ASSERT_EQ(taps[size_t(i)].weight, 0) << up << " " << i;
        }
    }
}

// 1366x768 at 2, down to 768 rows: output row i samples (i + 0.5) * 960 / 768
// - 0.5 of the doubled picture. Where both neighbours lie in one doubled
// block the colour is exact; only at a block's edge does it blend.
TEST(windowfit, smoothsonlyatablocksedge) {
    std::vector<sharptap> taps(768);
    sharptaps(SCREENH, 2, 768, taps.data());
    // Row 0: at 0.125 of the doubled picture, both in screen row 0: exact.
    EXPECT_EQ(taps[0].a, 0);
    EXPECT_EQ(taps[0].weight, 0);
    // Row 1: at 1.375: doubled rows 1 and 2, screen rows 0 and 1, 3/8 of the second.
    EXPECT_EQ(taps[1].a, 0);
    EXPECT_EQ(taps[1].b, 1);
    EXPECT_EQ(taps[1].weight, 96);
    // The last row: at 958.875, rows 958 and 959, both screen row 479.
    EXPECT_EQ(taps[767].a, 479);
    EXPECT_EQ(taps[767].b, 479);
    EXPECT_EQ(taps[767].weight, 0);
    // Every output pixel's neighbours are one screen pixel apart at most, in
    // order, and every screen row is reached.
    int reached = -1;
    for (int i = 0; i < 768; i++) {
        ASSERT_TRUE(taps[size_t(i)].b == taps[size_t(i)].a ||
                    taps[size_t(i)].b == taps[size_t(i)].a + 1);
        ASSERT_GE(taps[size_t(i)].a, reached - 1 < 0 ? 0 : reached - 1);
        reached = std::max<int>(reached, taps[size_t(i)].b);
    }
    EXPECT_EQ(reached, SCREENH - 1);

    // A small exact reference: screen column 10 white on black, filled to
    // 1024 wide (up 2). Output pixels whose taps both fall in column 10 are
    // exactly white, those touching it only on one side blend, the rest black.
    std::vector<sharptap> cols(1024);
    sharptaps(SCREENW, 2, 1024, cols.data());
    std::vector<uint8_t> screen(size_t(SCREENW) * SCREENH, 0);
    for (int y = 0; y < SCREENH; y++) screen[size_t(y) * SCREENW + 10] = 15;
    std::vector<uint32_t> out(1024);
    sharprow(screen.data(), {5, 5, 0}, cols.data(), 1024, out.data());
    const rgb white = PALETTE[15];
    const uint32_t exactwhite = uint32_t(white.r) << 16 | uint32_t(white.g) << 8 | white.b;
    int lit = 0, exact = 0;
    for (int i = 0; i < 1024; i++) {
        const sharptap &t = cols[size_t(i)];
        const bool touches = t.a == 10 || (t.b == 10 && t.weight > 0);
        if (!touches) {
            ASSERT_EQ(out[size_t(i)], 0u) << i;
            continue;
        }
        lit++;
        if (t.a == 10 && t.b == 10) {
            ASSERT_EQ(out[size_t(i)], exactwhite) << i;
            exact++;
        } else {
            ASSERT_NE(out[size_t(i)], exactwhite) << i;
            ASSERT_NE(out[size_t(i)], 0u) << i;
        }
    }
    // 10 doubled is 20..21, at 0.8 output pixels each: one or two shown, and
    // no more than one blended on each side.
    EXPECT_GE(lit, 1);
    EXPECT_LE(lit, 4);
    EXPECT_LE(lit - exact, 2);
}

// On a picture of the demo's lines, filled at 1366x768: far more pixels keep
// an exact palette colour than a plain bilinear stretch (the same taps at up
// 1) keeps.
TEST(windowfit, fillkeepsmostpixelsexactonthedemospicture) {
    bouncingline first = makefirstline(), second = makesecondline();
    clearscreen();
    for (int n = 0; n < 3000; n++) { // the demo's frame, on the screen alone
        for (bouncingline *l : {&first, &second}) {
            drawline(l->x1, l->y1, l->x2, l->y2, l->color);
            moveline(*l);
        }
        cyclecolor(second);
        cyclecolor(first);
    }
    const fillfit f = fillwindow(1366, 768);
    auto exactshare = [&](int up) {
        std::vector<sharptap> cols(size_t(f.w)), rows(size_t(f.h));
        sharptaps(SCREENW, up, f.w, cols.data());
        sharptaps(SCREENH, up, f.h, rows.data());
        std::vector<uint32_t> out(size_t(f.w));
        std::set<uint32_t> palette;
        for (const rgb &p : PALETTE) palette.insert(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
        long exact = 0;
        for (int y = 0; y < f.h; y++) {
            sharprow(screenpixels(), rows[size_t(y)], cols.data(), f.w, out.data());
            for (uint32_t v : out) exact += palette.count(v);
        }
        return double(exact) / (double(f.w) * f.h);
    };
    const double sharp = exactshare(f.up), plain = exactshare(1);
    EXPECT_GE(sharp, 0.2) << "plain " << plain;
    EXPECT_GT(sharp, plain * 1.5) << "plain " << plain;
}

// The window rows to draw again after screen rows change: every output row
// whose taps reach a changed row, and at most one more each side. A range
// that missed a row would leave a stale line in the picture.
TEST(windowfit, changedrowsreachtheoutputrowsthattapthem) {
    const struct {
        const char *what;
        int size, up, n;
    } cases[] = {
        {"1366x768, rows", SCREENH, 2, 768},   {"1366x768, columns", SCREENW, 2, 1024},
        {"full HD, rows", SCREENH, 3, 1080},   {"full HD, columns", SCREENW, 3, 1440},
        {"4K, rows", SCREENH, 5, 2160},        {"400x300: down from the screen", SCREENH, 1, 300},
        {"the least window", SCREENW, 1, 320}, {"a pixel over 1x", SCREENH, 2, 481},
        {"a whole multiple", SCREENH, 2, 960},
    };
    for (const auto &c : cases) {
        std::vector<sharptap> taps(size_t(c.n));
        sharptaps(c.size, c.up, c.n, taps.data());
        for (int first = 0; first < c.size; first += 5)
            for (int last : {first + 1, first + 2, first + 8, first + 61, c.size}) {
                if (last > c.size) continue;
                int from, to;
                filloutrange(first, last, c.size, c.up, c.n, &from, &to);
                int lo = c.n, hi = -1;
                for (int j = 0; j < c.n; j++) {
                    const sharptap &t = taps[size_t(j)];
                    if ((t.a >= first && t.a < last) || (t.b >= first && t.b < last))
                        lo = std::min(lo, j), hi = std::max(hi, j);
                }
                const std::string what = std::string(c.what) + " rows " + std::to_string(first) +
                                         ".." + std::to_string(last);
                ASSERT_LE(from, lo) << what;
                ASSERT_GT(to, hi) << what;
                ASSERT_GE(from, std::max(0, lo - 1)) << what;
                ASSERT_LE(to, std::min(c.n, hi + 2)) << what;
            }
        int from = -1, to = -1;
        filloutrange(7, 7, c.size, c.up, c.n, &from, &to);
        EXPECT_EQ(from, to) << c.what << ": nothing changed";
        filloutrange(0, c.size, c.size, c.up, c.n, &from, &to);
        EXPECT_EQ(from, 0) << c.what;
        EXPECT_EQ(to, c.n) << c.what << ": all of it";
    }
}

} // namespace

namespace {

// Every blend sharprow makes is each channel's own: across by the column's
// weight, down by the row's, rounded once, whatever the four colours and
// weights; two channels worked at once must not carry into each other (white
// and black at the heaviest weights are where they would).
TEST(windowfit, sharprowblendseachchannelonitsown) {
    std::vector<uint8_t> screen(size_t(SCREENW) * SCREENH);
    for (size_t i = 0; i < screen.size(); i++) screen[i] = uint8_t((i * 7919 + i / 640 * 31) % 16);
    screen[0] = 15, screen[1] = 0, screen[SCREENW] = 15, screen[SCREENW + 1] = 15;
    std::vector<sharptap> cols;
    for (int weight : {0, 1, 2, 127, 128, 129, 254, 255})
        for (int a = 0; a < 40; a++) cols.push_back({int16_t(a), int16_t(a + 1), uint16_t(weight)});
    std::vector<uint32_t> out(cols.size());
    for (int wy : {0, 1, 128, 255})
        for (int row = 0; row < 40; row++) {
            const sharptap r = {int16_t(row), int16_t(row + 1), uint16_t(wy)};
            sharprow(screen.data(), r, cols.data(), int(cols.size()), out.data());
            for (size_t i = 0; i < cols.size(); i++) {
                const sharptap &t = cols[i];
                const rgb &p00 = PALETTE[screen[size_t(r.a) * SCREENW + size_t(t.a)]];
                const rgb &p01 = PALETTE[screen[size_t(r.a) * SCREENW + size_t(t.b)]];
                const rgb &p10 = PALETTE[screen[size_t(r.b) * SCREENW + size_t(t.a)]];
                const rgb &p11 = PALETTE[screen[size_t(r.b) * SCREENW + size_t(t.b)]];
                auto blend = [&](int c00, int c01, int c10, int c11) {
                    const int upper = c00 * (256 - t.weight) + c01 * t.weight;
                    const int lower = c10 * (256 - t.weight) + c11 * t.weight;
                    return uint32_t((upper * (256 - wy) + lower * wy + 32768) >> 16);
                };
                const uint32_t want = blend(p00.r, p01.r, p10.r, p11.r) << 16 |
                                      blend(p00.g, p01.g, p10.g, p11.g) << 8 |
                                      blend(p00.b, p01.b, p10.b, p11.b);
                ASSERT_EQ(out[i], want) << "row " << row << " weight " << wy << ", column tap "
                                        << t.a << " weight " << t.weight;
            }
        }
}

// Filled or at a whole scale: as asked, but whole multiples go the whole
// way (nothing to smooth), and a window smaller than the screen is filled
// even when whole scales are asked for, so all of the picture shows.
TEST(windowfit, fillwantedunlesswholeorawholemultiple) {
    const struct {
        int w, h;
        bool whole, expected;
    } cases[] = {
        {1366, 768, false, true},  {1366, 768, true, false},  {1000, 700, false, true},
        {1000, 700, true, false},  {1280, 960, false, false}, {1280, 1024, false, false},
        {640, 480, false, false},  {640, 480, true, false},   {1300, 960, false, false},
        {400, 300, false, true},   {400, 300, true, true},    {1000, 400, true, true},
        {600, 1000, true, true},   {641, 481, false, true},   {641, 481, true, false},
        {1920, 1080, false, true}, {1920, 1080, true, false}, {2560, 1440, false, false},
        {320, 240, true, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fillwanted(c.w, c.h, c.whole), c.expected)
            << c.w << "x" << c.h << (c.whole ? " whole" : "");
}

// The filled sizes a present meets: smoothed up, exact, shrunk below one
// screen, and the rows' axis as well as the columns'.
struct tapsize {
    int size, up, n;
};

const tapsize TAPSIZES[] = {
    {SCREENW, 2, 1024}, {SCREENH, 2, 768}, {SCREENW, 3, 1440}, {SCREENW, 2, 1280},
    {SCREENW, 1, 400},  {SCREENH, 1, 240}, {SCREENW, 2, 641},  {SCREENW, 5, 2880},
};

// A present converts the output pixels tapspan names for a changed span: it
// must name exactly those that read any pixel of it, or a change is left
// unshown (too few) or the conversion does needless work (too many).
TEST(windowfit, tapspannamesexactlythepixelsthatreadthespan) {
    const struct {
        int first, last;
    } spans[] = {{0, 0}, {1, 1}, {2, 2}, {10, 10}, {11, 12}, {100, 300}, {0, 639}, {-5, -1}};
    for (const tapsize &s : TAPSIZES) {
        std::vector<sharptap> taps(size_t(s.n));
        sharptaps(s.size, s.up, s.n, taps.data());
        std::vector<std::pair<int, int>> all = {{s.size - 1, s.size - 1}, {s.size - 2, s.size - 1}};
        for (const auto &sp : spans) all.push_back({sp.first, sp.last});
        for (auto [first, last] : all) {
            const std::string what = std::to_string(s.size) + " up " + std::to_string(s.up) +
                                     " to " + std::to_string(s.n) + ", " + std::to_string(first) +
                                     ".." + std::to_string(last);
            int wantfrom = s.n, wantto = -1;
            for (int i = 0; i < s.n; i++)
                if (taps[size_t(i)].b >= first && taps[size_t(i)].a <= last) {
                    wantfrom = std::min(wantfrom, i);
                    wantto = i;
                }
            int from = -7, to = -7;
            const bool any = tapspan(taps.data(), s.n, first, last, from, to);
            ASSERT_EQ(any, wantto >= 0) << what;
            if (!any) continue;
            EXPECT_EQ(from, wantfrom) << what;
            EXPECT_EQ(to, wantto) << what;
        }
    }
}

// The filled picture brought up to date after a change equals the picture
// converted whole from the new screen; each row's span holds every pixel of
// it that changed, the box every span; and only a few pixels around each
// change are rewritten, not the rows between two changes far apart.
TEST(windowfit, sharpupdateequalsawholeconversionandrewritesonlyaroundthechange) {
    const struct {
        const char *what;
        int w, h;
    } sizes[] = {{"1366x768", 1024, 768},
                 {"full HD", 1440, 1080},
                 {"whole 2x", 1280, 960},
                 {"shrunk", 400, 300},
                 {"a pixel over", 641, 480}};
    // A screen with something on it, and changes to it: one pixel at each
    // corner and on a row's block edge, short runs, changes far apart.
    std::vector<uint8_t> before(size_t(SCREENW) * SCREENH, 0);
    for (int y = 0; y < SCREENH; y++)
        for (int x = 0; x < SCREENW; x++)
            if ((x * 7 + y * 3) % 23 == 0)
                before[size_t(y) * SCREENW + size_t(x)] = uint8_t(x % 16);
    const struct {
        const char *what;
        std::vector<std::pair<int, int>> pixels;
    } changes[] = {
        {"the top left", {{0, 0}}},
        {"the bottom right", {{639, 479}}},
        {"one inside", {{321, 241}}},
        {"an odd row", {{50, 1}}},
        {"across a group's edge", {{FILLGROUP - 1, 300}, {FILLGROUP, 300}}},
        {"a short run", {{200, 100}, {201, 100}, {202, 101}, {203, 101}}},
        {"two far apart", {{5, 470}, {630, 3}}},
        {"two far apart in one row", {{10, 200}, {600, 200}}},
    };
    const uint32_t POISON = 0xDEADBEEF; // never a colour: the top byte is 0 in them all
    for (const auto &size : sizes) {
        std::vector<sharptap> cols(size_t(size.w)), rows(size_t(size.h));
        const fillfit f = fillwindow(size.w, size.h);
        sharptaps(SCREENW, f.up, size.w, cols.data());
        sharptaps(SCREENH, f.up, size.h, rows.data());
        auto whole = [&](const std::vector<uint8_t> &screen) {
            std::vector<uint32_t> out(size_t(size.w) * size_t(size.h));
            for (int y = 0; y < size.h; y++)
                sharprow(screen.data(), rows[size_t(y)], cols.data(), size.w,
                         out.data() + size_t(y) * size_t(size.w));
            return out;
        };
        const std::vector<uint32_t> old = whole(before);
        std::vector<uint32_t> out(old.size(), POISON);
        std::vector<fillspan> spans(size_t(size.h));
        fillbox box;
        ASSERT_TRUE(sharpupdate(before.data(), nullptr, rows.data(), size.h, cols.data(), size.w,
                                out.data(), box, spans.data()))
            << size.what;
        ASSERT_EQ(out, old) << size.what << ": with nothing shown, everything";
        EXPECT_EQ(std::make_tuple(box.x, box.y, box.w, box.h),
                  std::make_tuple(0, 0, size.w, size.h))
            << size.what;
        EXPECT_FALSE(sharpupdate(before.data(), before.data(), rows.data(), size.h, cols.data(),
                                 size.w, out.data(), box, nullptr))
            << size.what << ": nothing changed";

        for (const auto &change : changes) {
            const std::string what = std::string(size.what) + ", " + change.what;
            std::vector<uint8_t> after = before;
            for (auto [x, y] : change.pixels) after[size_t(y) * SCREENW + size_t(x)] ^= 9;
            // Over the old picture, and over poison to see what it rewrites.
            std::vector<uint32_t> updated = old, rewritten(old.size(), POISON);
            ASSERT_TRUE(sharpupdate(after.data(), before.data(), rows.data(), size.h, cols.data(),
                                    size.w, updated.data(), box, spans.data()))
                << what;
            fillbox again;
            ASSERT_TRUE(sharpupdate(after.data(), before.data(), rows.data(), size.h, cols.data(),
                                    size.w, rewritten.data(), again, nullptr))
                << what;
            const std::vector<uint32_t> want = whole(after);
            int differ = 0, outside = 0, written = 0, boxleft = size.w, boxright = -1;
            for (int y = 0; y < size.h; y++) {
                const fillspan &sp = spans[size_t(y)];
                if (sp.to >= sp.from) {
                    boxleft = std::min<int>(boxleft, sp.from);
                    boxright = std::max<int>(boxright, sp.to);
                }
                for (int x = 0; x < size.w; x++) {
                    const size_t at = size_t(y) * size_t(size.w) + size_t(x);
                    ASSERT_EQ(updated[at], want[at]) << what << " at " << x << "," << y;
                    const bool inspan = x >= sp.from && x <= sp.to;
                    differ += old[at] != want[at];
                    outside += old[at] != want[at] && !inspan;
                    if (rewritten[at] != POISON) {
                        written++;
                        ASSERT_TRUE(inspan) << what << ": rewrote " << x << "," << y;
                    }
                }
            }
            EXPECT_GT(differ, 0) << what;
            EXPECT_EQ(outside, 0) << what;
            EXPECT_EQ(std::make_tuple(box.x, box.w),
                      std::make_tuple(boxleft, boxright + 1 - boxleft))
                << what;
            EXPECT_GE(box.y, 0) << what;
            EXPECT_LE(box.y + box.h, size.h) << what;
            // Each changed pixel rewrites its group's columns, a pixel or two
            // more, on the few rows that read its row.
            const int most =
                int(change.pixels.size()) * (FILLGROUP * size.w / SCREENW + 3) * (2 * f.up + 2);
            EXPECT_LE(written, most) << what;
        }
    }
}

} // namespace
