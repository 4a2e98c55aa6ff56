// Filling a window on Wayland a change at a time: the output pixels a change
// of the screen reaches, and a picture kept up by rewriting only those equal
// to one drawn whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/window/wlfill.h"
#include "platform/windowfit.h"

namespace {

// The taps of n output pixels across an axis of size, at the least whole
// scale up that covers them, as filling takes it.
std::vector<sharptap> taps(int size, int n) {
    auto t = std::vector<sharptap>(size_t(n));
    sharptaps(size, std::max(1, (n + size - 1) / size), n, t.data());
    return t;
}

// Output pixels n across an axis of size, and a range of screen pixels.
struct spancase {
    const char *what;
    int size, n, lo, hi;
};

const spancase SPANCASES[] = {
    {"nothing changed", SCREENW, 1440, SCREENW, -1},
    {"the first pixel", SCREENW, 1440, 0, 0},
    {"the last pixel", SCREENW, 1440, SCREENW - 1, SCREENW - 1},
    {"the whole row", SCREENW, 1440, 0, SCREENW - 1},
    {"one pixel in the middle, 2.25 a pixel", SCREENW, 1440, 321, 321},
    {"a run, 2.08 a pixel", SCREENW, 1333, 100, 117},
    {"exact 2x", SCREENW, 1280, 77, 78},
    {"smaller than the screen", SCREENW, 400, 300, 302},
    {"much smaller", SCREENW, 40, 5, 5},
    {"rows, 1080 tall", SCREENH, 1080, 479, 479},
    {"rows, 1000 tall", SCREENH, 1000, 17, 240},
    {"one output pixel", SCREENW, 1, 320, 320},
};

class tapsreachingcases : public testing::TestWithParam<spancase> {};

// Exactly the output pixels that read a pixel of the range, as a search
// through all of them finds.
TEST_P(tapsreachingcases, areexactlythosethatread) {
    const spancase &c = GetParam();
    const std::vector<sharptap> t = taps(c.size, c.n);
    const outputspan span = tapsreaching(t.data(), c.n, c.lo, c.hi);
    int reads = 0;
    for (int i = 0; i < c.n; i++) {
        const bool inrange = (t[size_t(i)].a >= c.lo && t[size_t(i)].a <= c.hi) ||
                             (t[size_t(i)].b >= c.lo && t[size_t(i)].b <= c.hi);
        const bool inspan = i >= span.first && i < span.last;
        EXPECT_EQ(inrange, inspan) << "output pixel " << i;
        reads += inrange;
    }
    EXPECT_EQ(span.last - span.first, reads);
}

INSTANTIATE_TEST_SUITE_P(wlfill, tapsreachingcases, testing::ValuesIn(SPANCASES),
                         [](const testing::TestParamInfo<spancase> &info) {
                             std::string name;
                             for (const char *p = info.param.what; *p; p++)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(wlfill, rowdiffersfindsthechangedrun) {
    struct rowcase {
        const char *what;
        std::vector<int> changed;
        int lo, hi;
    };
    const rowcase cases[] = {
        {"none", {}, -1, -2},
        {"the first", {0}, 0, 0},
        {"the last", {SCREENW - 1}, SCREENW - 1, SCREENW - 1},
        {"both ends", {0, SCREENW - 1}, 0, SCREENW - 1},
        {"two in the middle", {200, 417}, 200, 417},
    };
    for (const rowcase &c : cases) {
        uint8_t had[SCREENW], now[SCREENW];
        memset(had, 3, sizeof had);
        memcpy(now, had, sizeof now);
        for (int x : c.changed) now[x] = 9;
        const rowchange got = rowdiffers(now, had);
        EXPECT_EQ(got.lo, c.lo) << c.what;
        EXPECT_EQ(got.hi, c.hi) << c.what;
    }
}

// The whole filled picture of a screen, w x h of 0x00RRGGBB.
std::vector<uint32_t> drawn(const uint8_t *screen, const std::vector<sharptap> &cols,
                            const std::vector<sharptap> &rows) {
    std::vector<uint32_t> out(cols.size() * rows.size());
    for (size_t j = 0; j < rows.size(); j++)
        sharprow(screen, rows[j], cols.data(), int(cols.size()), out.data() + j * cols.size());
    return out;
}

// A picture drawn whole, then kept up through changes of a few lines by
// rewriting only the output rows whose screen rows changed, across only the
// columns that read the changes, is the picture drawn whole from the last
// screen: nothing a change reaches is left out.
TEST(wlfill, rewritingwhatchangesdrawsthewholepicture) {
    const int sizes[][2] = {{1440, 1080}, {1333, 1000}, {1024, 768}, {400, 300}, {1280, 960}};
    std::mt19937 rng(7);
    for (const auto &size : sizes) {
        const fillfit f = fillwindow(size[0], size[1]);
        std::vector<sharptap> cols(size_t(f.w)), rows(size_t(f.h));
        sharptaps(SCREENW, f.up, f.w, cols.data());
        sharptaps(SCREENH, f.up, f.h, rows.data());
        std::vector<uint8_t> screen(SCREENW * SCREENH), had(SCREENW * SCREENH);
        for (uint8_t &p : screen) p = uint8_t(rng() % NCOLORS);
        std::vector<uint32_t> kept = drawn(screen.data(), cols, rows);
        for (int step = 0; step < 20; step++) {
            had = screen;
            // A short run of pixels on a few rows, as lines change them.
            for (int k = 0; k < 6; k++) {
                const int y = int(rng() % SCREENH), x = int(rng() % SCREENW);
                for (int d = 0; d < 3 && x + d < SCREENW; d++)
                    screen[size_t(y * SCREENW + x + d)] = uint8_t(rng() % NCOLORS);
            }
            rowchange changed[SCREENH];
            for (int r = 0; r < SCREENH; r++)
                changed[r] = rowdiffers(&screen[size_t(r * SCREENW)], &had[size_t(r * SCREENW)]);
            for (int j = 0; j < f.h; j++) {
                const sharptap t = rows[size_t(j)];
                int lo = SCREENW, hi = -1;
                for (const int r : {int(t.a), int(t.b)})
                    if (changed[r].lo >= 0) {
                        lo = std::min(lo, changed[r].lo);
                        hi = std::max(hi, changed[r].hi);
                    }
                const outputspan span = tapsreaching(cols.data(), f.w, lo, hi);
                if (span.first < span.last)
                    sharprow(screen.data(), t, cols.data() + span.first, span.last - span.first,
                             kept.data() + size_t(j) * size_t(f.w) + span.first);
            }
            ASSERT_EQ(kept, drawn(screen.data(), cols, rows))
                << size[0] << "x" << size[1] << " after step " << step;
        }
    }
}

} // namespace
