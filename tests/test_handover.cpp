// The hand-over between the frame loop and the display thread: what the
// display takes is always one whole screen as it stood at a put, the bands it
// is told of cover every row that differs from the screen it took before,
// and neither side ever sees the other's copy change under it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/window/handover.h"

namespace {

// A screen whose rows all hold the number of the put, in the bands changed.
void paint(std::vector<uint8_t> &screen, uint64_t bands, uint8_t value) {
    for (int b = 0; b < SCREENBANDS; b++)
        if (bands >> b & 1)
            memset(&screen[size_t(b) * SCREENBANDROWS * SCREENW], value,
                   size_t(SCREENBANDROWS) * SCREENW);
}

TEST(handover, takesthenewestandthebandssincethelasttake) {
    auto h = std::make_unique<handover>();
    handoverreset(*h);
    std::vector<uint8_t> screen(SCREENW * SCREENH, 0);
    const uint8_t *front = nullptr;
    uint64_t bands = 0;
    EXPECT_FALSE(handovertake(*h, &front, &bands)) << "nothing put yet";

    handoverput(*h, screen.data(), 0, 0);
    ASSERT_TRUE(handovertake(*h, &front, &bands));
    EXPECT_EQ(bands, ALLBANDS) << "the first take is all of it";
    EXPECT_EQ(memcmp(front, screen.data(), screen.size()), 0);
    EXPECT_FALSE(handovertake(*h, &front, &bands)) << "taken once";

    // Two puts before a take: the newest, and both puts' bands.
    paint(screen, 0b1, 1);
    handoverput(*h, screen.data(), 0b1, 0);
    paint(screen, 0b100, 2);
    handoverput(*h, screen.data(), 0b100, 0);
    ASSERT_TRUE(handovertake(*h, &front, &bands));
    EXPECT_EQ(bands, 0b101u);
    EXPECT_EQ(memcmp(front, screen.data(), screen.size()), 0);

    // Many puts, each copy reused: every copy brought up to date.
    for (int i = 0; i < 10; i++) {
        const uint64_t b = uint64_t{1} << (i * 5 % SCREENBANDS);
        paint(screen, b, uint8_t(10 + i));
        handoverput(*h, screen.data(), b, 0);
        if (i % 3 == 0) {
            ASSERT_TRUE(handovertake(*h, &front, &bands));
            ASSERT_EQ(memcmp(front, screen.data(), screen.size()), 0) << "put " << i;
        }
    }
}

// Between puts the display thread looks again by itself where puts come at a
// steady pace, a little after the next is due, and that put wakes nobody;
// otherwise it sleeps until the next put wakes it. A put it has not taken
// yet it takes before resting.
TEST(handover, restsuntilthenextputisduewhenputsaresteady) {
    constexpr int64_t T = 1000 * NS_PER_MS, REFRESH = 16667000;
    const struct {
        const char *what;
        int64_t gaps[2]; // between the three puts, oldest first
        int64_t after;   // the rest begins this long after the last put
        bool steady;
    } cases[] = {
        {"a refresh apart", {REFRESH, REFRESH}, 1 * NS_PER_MS, true},
        {"a pause apart, a little uneven",
         {19 * NS_PER_MS, 19 * NS_PER_MS + HANDOVERSTEADYNS},
         0,
         true},
        {"... or the other way", {19 * NS_PER_MS + HANDOVERSTEADYNS, 19 * NS_PER_MS}, 0, true},
        {"uneven", {REFRESH, REFRESH + HANDOVERSTEADYNS + 1}, 0, false},
        {"too far apart to matter", {HANDOVERMAXGAPNS + 1, HANDOVERMAXGAPNS + 1}, 0, false},
        {"the next put is overdue", {REFRESH, REFRESH}, REFRESH + HANDOVERLOOKNS, false},
    };
    std::vector<uint8_t> screen(SCREENW * SCREENH, 0);
    const uint8_t *front;
    uint64_t bands;
    for (const auto &c : cases) {
        auto h = std::make_unique<handover>();
        handoverreset(*h);
        int64_t at = T;
        EXPECT_TRUE(handoverput(*h, screen.data(), 0, at)) << "the first put wakes";
        for (int64_t gap : c.gaps) handoverput(*h, screen.data(), 0, at += gap);
        int64_t until = 0;
        EXPECT_FALSE(handoverrest(*h, at + c.after, &until)) << c.what << ": not taken yet";
        ASSERT_TRUE(handovertake(*h, &front, &bands));
        ASSERT_TRUE(handoverrest(*h, at + c.after, &until)) << c.what;
        EXPECT_EQ(until, c.steady ? at + c.gaps[1] + HANDOVERLOOKNS : FOREVER) << c.what;
        EXPECT_EQ(handoverput(*h, screen.data(), 0, at + c.gaps[1]), !c.steady) << c.what;
    }
}

// The two sides at full speed at once: each taken screen is one put's whole
// screen (every row holds the same number), the numbers never go back, and
// the bands cover what changed since the last take.
TEST(handover, twothreadsneverseeamix) {
    auto h = std::make_unique<handover>();
    handoverreset(*h);
    constexpr int PUTS = 3000;
    std::atomic<bool> done{false};
    std::thread loop([&] {
        std::vector<uint8_t> screen(SCREENW * SCREENH, 0);
        for (uint32_t i = 1; i <= PUTS; i++) {
            // Every row changes, and each band starts with the put's number.
            paint(screen, ALLBANDS, uint8_t(i % 250 + 1));
            for (int b = 0; b < SCREENBANDS; b++)
                memcpy(&screen[size_t(b) * SCREENBANDROWS * SCREENW], &i, sizeof i);
            handoverput(*h, screen.data(), ALLBANDS, 0);
        }
        done = true;
    });
    std::vector<uint8_t> last(SCREENW * SCREENH, 0);
    int takes = 0;
    uint32_t previous = 0;
    bool more = true;
    while (more) {
        more = !done;
        const uint8_t *front;
        uint64_t bands;
        if (!handovertake(*h, &front, &bands)) continue;
        takes++;
        uint32_t put;
        memcpy(&put, front, sizeof put);
        for (int b = 0; b < SCREENBANDS; b++) {
            uint32_t band;
            memcpy(&band, front + size_t(b) * SCREENBANDROWS * SCREENW, sizeof band);
            ASSERT_EQ(band, put) << "band " << b << " from another put";
        }
        for (size_t i = 4; i < SCREENW; i += 7)
            ASSERT_EQ(front[(SCREENH - 1) * SCREENW + i], uint8_t(put % 250 + 1));
        ASSERT_GT(put, previous) << "an older screen after a newer one";
        previous = put;
        for (int y = 0; y < SCREENH; y++) {
            if (memcmp(&last[size_t(y) * SCREENW], front + y * SCREENW, SCREENW) == 0) continue;
            ASSERT_TRUE(bands >> (y / SCREENBANDROWS) & 1) << "row " << y;
        }
        memcpy(last.data(), front, last.size());
    }
    loop.join();
    EXPECT_GT(takes, 0);
    EXPECT_EQ(previous, uint32_t(PUTS)) << "the last put is taken in the end";
}

} // namespace
