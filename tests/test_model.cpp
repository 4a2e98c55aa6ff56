// The line model against the frames people can check by hand.
#include <gtest/gtest.h>

#include <vector>

#include "model/bouncingline.h"

namespace {

// The state each frame draws: frame n after n moves and n colour cycles.
std::vector<bouncingline> runframes(bouncingline line, int frames) {
    std::vector<bouncingline> states;
    for (int n = 0; n < frames; n++) {
        // Stored before the move, so states[0] is the line as it was made and states[n] has n
        // moves and n colour cycles behind it.
        states.push_back(line);
        moveline(line);
        cyclecolor(line);
    }
    return states;
}

// Must be larger than the highest frame in the tables below, 1815, since they index the states
// without a check.
constexpr int FRAMES = 2000;

struct coordcase {
    const char *what;
    bool second; // secondline, else firstline
    int frame;
    // A pointer to a member, so that one table can name any of the four coordinates.
    int16_t bouncingline::*field;
    int expected;
};

TEST(model, coordinatesatknownframes) {
    const auto first = runframes(makefirstline(), FRAMES);
    const auto second = runframes(makesecondline(), FRAMES);
    // A coordinate is not held at the limit: it goes past by what is left of its step and turns on
    // the next move. The first line's x1 goes 10 + 315 * 2 = 640, then 638, and 320 moves after
    // the turn it is at 0, in frame 635. The second line's y2 goes 25 + 46 * 10 = 485, then 475.
    const coordcase cases[] = {
        {"first starts as a point", false, 0, &bouncingline::x1, 10},
        {"first starts as a point", false, 0, &bouncingline::y2, 10},
        {"second starts as a point", true, 0, &bouncingline::x2, 25},
        {"frame 1 first x1", false, 1, &bouncingline::x1, 12},
        {"frame 1 first y1", false, 1, &bouncingline::y1, 12},
        {"frame 1 first x2", false, 1, &bouncingline::x2, 13},
        {"frame 1 first y2", false, 1, &bouncingline::y2, 13},
        {"frame 1 second x1", true, 1, &bouncingline::x1, 30},
        {"frame 1 second y2", true, 1, &bouncingline::y2, 35},
        {"second y2 first leaves", true, 46, &bouncingline::y2, 485},
        {"second y2 comes back", true, 47, &bouncingline::y2, 475},
        {"second x2 past the right", true, 62, &bouncingline::x2, 645},
        {"first x1 at 640", false, 315, &bouncingline::x1, 640},
        {"first x1 back", false, 316, &bouncingline::x1, 638},
        {"first x1 at 0", false, 635, &bouncingline::x1, 0},
        {"first x1 off 0", false, 636, &bouncingline::x1, 2},
        {"first x2 at -2", false, 424, &bouncingline::x2, -2},
    };
    for (const auto &c : cases) {
        const auto &states = c.second ? second : first;
        EXPECT_EQ(states[c.frame].*c.field, c.expected) << c.what << " (frame " << c.frame << ")";
    }
}

TEST(model, coordinatesstaywithintheirswing) {
    struct swing {
        bouncingline start;
        // The lower bound is shared by x and y of an end, while the upper ones differ with the
        // screen's width and height.
        int lo1, hi1x, hi1y, lo2, hi2x, hi2y;
    };
    const swing swings[] = {
        {makefirstline(), 0, 640, 480, -2, 640, 481},
        {makesecondline(), 0, 640, 480, -5, 645, 485},
    };
    for (const auto &s : swings) {
        // Start values outside every possible coordinate, so the first frame replaces them all.
        int mins[4] = {9999, 9999, 9999, 9999}, maxs[4] = {-9999, -9999, -9999, -9999};
        for (const auto &st : runframes(s.start, 20000)) {
            // The order x1, y1, x2, y2 is what the indices 0 to 3 in the checks below rely on.
            const int v[4] = {st.x1, st.y1, st.x2, st.y2};
            for (int i = 0; i < 4; i++) {
                mins[i] = std::min(mins[i], v[i]);
                maxs[i] = std::max(maxs[i], v[i]);
            }
        }
        // Equality and not just a bound: the extreme must be reached as well as never passed. The
        // first line's y2 steps 10, 13, ... 478, 481, so 481 is its top.
        EXPECT_EQ(mins[0], s.lo1);
        EXPECT_EQ(maxs[0], s.hi1x);
        EXPECT_EQ(mins[1], s.lo1);
        EXPECT_EQ(maxs[1], s.hi1y);
        EXPECT_EQ(mins[2], s.lo2);
        EXPECT_EQ(maxs[2], s.hi2x);
        EXPECT_EQ(mins[3], s.lo2);
        EXPECT_EQ(maxs[3], s.hi2y);
    }
}

TEST(model, coordinateonalimitreverses) {
    // Lands exactly on 0 and on each limit: each must turn round, not stay.
    bouncingline l{2, 2, 637, 477, -2, -2, 2, 2, 0, 0, 15, 0};
    moveline(l);
    EXPECT_EQ(l.x1, 0);
    EXPECT_EQ(l.y1, 0);
    EXPECT_EQ(l.x2, MAXX);
    EXPECT_EQ(l.y2, MAXY);
    // The step has turned within the same move that reached the limit. If only values past the
    // limit turned it, the next move would leave the screen.
    EXPECT_EQ(l.dx1, 2);
    EXPECT_EQ(l.dy1, 2);
    EXPECT_EQ(l.dx2, -2);
    EXPECT_EQ(l.dy2, -2);
    moveline(l);
    EXPECT_EQ(l.x1, 2);
    EXPECT_EQ(l.x2, MAXX - 2);
}

TEST(model, stepsonlychangesign) {
    for (auto start : {makefirstline(), makesecondline()}) {
        for (const auto &st : runframes(start, 5000)) {
            // A bounce may flip the sign but never the size, or the line would speed up or slow
            // down over the 5000 frames.
            EXPECT_EQ(std::abs(st.dx1), std::abs(start.dx1));
            EXPECT_EQ(std::abs(st.dy1), std::abs(start.dy1));
            EXPECT_EQ(std::abs(st.dx2), std::abs(start.dx2));
            EXPECT_EQ(std::abs(st.dy2), std::abs(start.dy2));
        }
    }
}

struct colorcase {
    bool second;
    int frame;
    int color;
};

TEST(model, coloursatknownframes) {
    const auto first = runframes(makefirstline(), FRAMES);
    const auto second = runframes(makesecondline(), FRAMES);
    // The rows sit on both sides of a change. The first line keeps a colour for 121 frames and has
    // 15 of them, so it is back at 0 in frame 15 * 121 = 1815. The second starts at 1, changes
    // every 31 frames and does use 15, from frame 14 * 31 = 434, before it wraps to 0 at 465.
    const colorcase cases[] = {
        {false, 0, 0},     {false, 120, 0},  {false, 121, 1}, {false, 1693, 13}, {false, 1694, 14},
        {false, 1814, 14}, {false, 1815, 0}, {true, 0, 1},    {true, 30, 1},     {true, 31, 2},
        {true, 62, 3},     {true, 93, 4},    {true, 433, 14}, {true, 434, 15},   {true, 464, 15},
        {true, 465, 0},    {true, 495, 0},   {true, 496, 1},
    };
    for (const auto &c : cases) {
        const auto &states = c.second ? second : first;
        EXPECT_EQ(states[c.frame].color, c.color)
            << (c.second ? "second" : "first") << " line, frame " << c.frame;
    }
}

TEST(model, firstlineneveruseswhite) {
    // 4000 frames are more than two full rounds of the first line's colours, at 1815 frames each,
    // so the wrap after 14 is met twice.
    for (const auto &st : runframes(makefirstline(), 4000)) EXPECT_LT(st.color, 15);
}

} // namespace
