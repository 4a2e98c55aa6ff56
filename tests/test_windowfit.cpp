// Where the picture sits: whole scales of 640x480, centred.
#include <gtest/gtest.h>

#include <string>

#include "platform/windowfit.h"

namespace {

struct desktopcase {
    const char *what;
    int usablew, usableh, framew, frameh, probew, probeh;
    int most; // --scale, 0 for none
    windowsize expected;
};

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

void expectfit(const windowfit &f, const windowfit &e, const std::string &what) {
    EXPECT_EQ(f.scale, e.scale) << what;
    EXPECT_EQ(f.x, e.x) << what;
    EXPECT_EQ(f.y, e.y) << what;
    EXPECT_EQ(f.left, e.left) << what;
    EXPECT_EQ(f.top, e.top) << what;
    EXPECT_EQ(f.cols, e.cols) << what;
    EXPECT_EQ(f.rows, e.rows) << what;
}

struct windowcase {
    const char *what;
    int w, h;
    windowfit expected;
};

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
