// The pacer's decisions, with no clock and no I/O: when a pump and a present
// fall due, when a wait wakes and how long it sleeps, and how delay's margin
// follows the lateness of its sleeps.
#include <gtest/gtest.h>

#include "platform/pacing.h"

namespace {

constexpr int64_t NOW = 1000 * NS_PER_MS;
constexpr int64_t MS = NS_PER_MS;
constexpr int64_t US = 1000;
constexpr uint32_t DRAWN = 7; // the screen's version now

TEST(pacing, pumpsoncearefresh) {
    pacing p{};
    EXPECT_TRUE(pumpdue(p, NOW)) << "the first pump is due at once";
    pumped(p, NOW);
    EXPECT_FALSE(pumpdue(p, NOW + PUMPNS - 1));
    EXPECT_TRUE(pumpdue(p, NOW + PUMPNS));
}

TEST(pacing, presentsonlynewdrawingoncearefresh) {
    constexpr int64_t REFRESH = 16 * MS;
    pacing p{};
    EXPECT_FALSE(presentdue(p, NOW, DRAWN, true)) << "no view, no present";
    pacingshow(p, true, DRAWN - 1, NOW);
    EXPECT_FALSE(presentdue(p, NOW, DRAWN - 1, true))
        << "a new view waits for something drawn on it (the cleared screen is not)";
    EXPECT_TRUE(presentdue(p, NOW, DRAWN, true)) << "the first drawing is shown at once";
    presented(p, NOW, DRAWN, REFRESH);
    EXPECT_FALSE(presentdue(p, NOW + REFRESH, DRAWN, true)) << "nothing new drawn";
    EXPECT_FALSE(presentdue(p, NOW + REFRESH - 1, DRAWN + 1, true)) << "within the refresh";
    EXPECT_TRUE(presentdue(p, NOW + REFRESH, DRAWN + 1, true));
    pacingshow(p, false, DRAWN + 1, NOW);
    EXPECT_FALSE(presentdue(p, NOW + 2 * REFRESH, DRAWN + 2, true)) << "the view has gone";
}

// Only a whole number of frames is shown: a present is made where a frame
// ends, never from between the lines of one, unless frames have stopped
// ending (a program that only draws).
TEST(pacing, presentsonlywhereaframeends) {
    struct framecase {
        const char *what;
        int64_t lastend; // from NOW
        bool frameend;
        bool due;
    };
    const framecase cases[] = {
        {"at a frame end", -5 * MS, true, true},
        {"inside a frame, frames ending", -5 * MS, false, false},
        {"inside a frame just short of stale", -STALEFRAMENS + 1, false, false},
        {"no frame end for long: shown from inside", -STALEFRAMENS, false, true},
    };
    for (const framecase &c : cases) {
        pacing p{};
        pacingshow(p, true, DRAWN - 1, NOW - STALEFRAMENS); // and DRAWN drawn since
        frameended(p, NOW + c.lastend);
        EXPECT_EQ(presentdue(p, NOW, DRAWN, c.frameend), c.due) << c.what;
    }
    pacing p{};
    pacingshow(p, true, DRAWN - 1, NOW);
    EXPECT_FALSE(presentdue(p, NOW + MS, DRAWN, false))
        << "graphics starts between frames: the first line is inside one";
}

// A wait about to sleep: the pacing and what it knows, and what it does.
struct waitcase {
    const char *what;
    bool showing;
    bool drawn;          // something drawn since the last present
    int64_t nextpresent; // from NOW
    int64_t deadline;    // from NOW; FOREVER for none
    int64_t keydeadline; // from NOW; FOREVER for none
    int nfds;
    bool viewfd;
    int64_t wake; // from NOW; FOREVER for none
    int64_t sleepns;
    bool giveup;
    bool nokeys = false; // no key can ever come
    int64_t refresh = 0; // the view's, as of its last present
};

constexpr int64_t NEVER = FOREVER;

const waitcase WAITS[] = {
    {"a present due long before the deadline wakes at that time", true, true, 5 * MS, 40 * MS,
     NEVER, 2, true, 5 * MS, 5 * MS, false, false, 16 * MS},
    {"one due within a refresh of the wake waits for the next frame's end", true, true, 5 * MS,
     20 * MS, NEVER, 2, true, 20 * MS, 20 * MS, false, false, 16 * MS},
    {"a present due after the deadline does not", true, true, 30 * MS, 20 * MS, NEVER, 2, true,
     20 * MS, 20 * MS, false},
    {"nothing new drawn: the refresh wakes nothing", true, false, 5 * MS, 40 * MS, NEVER, 2, true,
     40 * MS, 40 * MS, false},
    {"a view without a descriptor wakes after a millisecond", true, false, 0, NEVER, NEVER, 1,
     false, PUMPNS, PUMPNS, false},
    {"... unless the deadline comes first", true, false, 0, 600 * US, NEVER, 1, false, 600 * US,
     600 * US, false},
    {"a lone Esc wakes at its deadline", false, false, 0, NEVER, 25 * MS, 1, false, 25 * MS,
     25 * MS, false},
    {"a lone Esc before the caller's deadline", true, false, 0, 40 * MS, 25 * MS, 2, true, 25 * MS,
     25 * MS, false},
    {"a key wait sleeps on its descriptors", false, false, 0, NEVER, NEVER, 1, false, NEVER, -1,
     false},
    {"no key can ever come: give up", false, false, 0, NEVER, NEVER, 0, false, NEVER, -1, true,
     true},
    {"... though there are descriptors to sleep on", false, false, 0, NEVER, NEVER, 1, false, NEVER,
     -1, true, true},
    {"a source only paused comes back after a signal: sleep until one", false, false, 0, NEVER,
     NEVER, 0, false, NEVER, -1, false},
    {"no key, but a deadline: sleep to it", false, false, 0, 5 * MS, NEVER, 0, false, 5 * MS,
     5 * MS, false, true},
    {"a long sleep in one go: one wake a pause", false, false, 0, 64 * MS, NEVER, 1, false, 64 * MS,
     64 * MS, false},
    {"a present already due: no sleep, round again", true, true, -1 * MS, 20 * MS, NEVER, 2, true,
     -1 * MS, 0, false},
    {"the key deadline passed: no sleep", false, false, 0, NEVER, 0, 1, false, 0, 0, false},
};

void PrintTo(const waitcase &c, std::ostream *os) {
    *os << c.what;
}

int64_t at(int64_t offset) {
    return offset == NEVER ? NEVER : NOW + offset;
}

class waits : public testing::TestWithParam<waitcase> {};

TEST_P(waits, wakeandsleep) {
    const waitcase &c = GetParam();
    pacing p{};
    pacingshow(p, c.showing, DRAWN, NOW);
    presented(p, NOW - 1, c.drawn ? DRAWN - 1 : DRAWN, c.refresh);
    p.nextpresent = NOW + c.nextpresent;
    const waitplan plan =
        planwait(p, {NOW, at(c.deadline), DRAWN, at(c.keydeadline), c.nfds, c.viewfd, c.nokeys});
    EXPECT_EQ(plan.wake, at(c.wake));
    EXPECT_EQ(plan.sleepns, c.sleepns);
    EXPECT_EQ(plan.giveup, c.giveup);
}

INSTANTIATE_TEST_SUITE_P(pacing, waits, testing::ValuesIn(WAITS));

// After a sleep that ran out with nothing readable: pumped again only for
// what a descriptor would not have told.
TEST(pacing, pumpafterquietsleep) {
    struct {
        const char *what;
        bool showing, viewfd;
        int64_t keydeadline;
        bool pump;
    } cases[] = {
        {"the window, no key source due: nothing came", true, true, NEVER, false},
        {"no view, no key source due", false, false, NEVER, false},
        {"a key source's deadline has come", true, true, 0, true},
        {"... or passed", false, false, -1 * MS, true},
        {"... but not one still to come", true, true, 1, false},
        {"a view with no descriptor is pumped on a timer", true, false, NEVER, true},
    };
    for (const auto &c : cases) {
        pacing p{};
        pacingshow(p, c.showing, DRAWN, NOW);
        EXPECT_EQ(pumpafterquiet(p, c.viewfd, at(c.keydeadline), NOW), c.pump) << c.what;
    }
}

// delay's margin: a little over the MARGINRANKth of the last LATESAMPLES
// sleeps' lateness, within its clamps.
struct margincase {
    const char *what;
    int64_t usual; // how late most sleeps woke
    int64_t odd;   // how late the others did
    int nodd;      // how many of the last LATESAMPLES were odd
    int64_t margin;
};

const margincase MARGINS[] = {
    {"follows the lateness", 40 * US, 40 * US, 0, 40 * US + MARGINSLACK},
    {"follows it up", 200 * US, 200 * US, 0, 200 * US + MARGINSLACK},
    {"late wake-ups past the rank are outliers", 20 * US, 2 * MS, LATESAMPLES - MARGINRANK - 1,
     20 * US + MARGINSLACK},
    {"one more and they are not", 20 * US, 100 * US, LATESAMPLES - MARGINRANK,
     100 * US + MARGINSLACK},
    {"no lower than its floor", 0, 0, 0, MINMARGIN},
    {"no higher than its ceiling", 2 * MS, 2 * MS, 0, MAXMARGIN},
};

void PrintTo(const margincase &c, std::ostream *os) {
    *os << c.what;
}

class margins : public testing::TestWithParam<margincase> {};

TEST_P(margins, learnt) {
    const margincase &c = GetParam();
    marginlearner m;
    marginstart(m);
    // Earlier sleeps first, long late: all pushed out by the samples below.
    for (int i = 0; i < LATESAMPLES; i++) marginlearn(m, MAXMARGIN * 10);
    for (int i = 0; i < LATESAMPLES; i++) marginlearn(m, i < c.nodd ? c.odd : c.usual);
    EXPECT_EQ(m.margin, c.margin);
    EXPECT_EQ(marginwake(m, NOW), NOW - c.margin);
}

INSTANTIATE_TEST_SUITE_P(pacing, margins, testing::ValuesIn(MARGINS));

TEST(pacing, marginbeforeanysleep) {
    marginlearner m;
    marginstart(m);
    EXPECT_EQ(m.margin, FIRSTMARGIN);
    // One quick sleep does not pull it down: the first guess still fills the rest.
    marginlearn(m, 0);
    EXPECT_EQ(m.margin, FIRSTMARGIN + MARGINSLACK);
}

} // namespace
