// The window's pixels: palette colours as the values of each visual's layout,
// and screen rows scaled into them, compared with a plain pixel-by-pixel
// expansion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/screen.h"
#include "platform/window/xpixels.h"
#include "platform/windowfit.h"

namespace {

struct layoutcase {
    const char *what;
    pixellayout layout;
    // The values of black, blue (0,0,AA), brown (AA,55,00) and white.
    uint32_t black, blue, brown, white;
};

const layoutcase LAYOUTS[] = {
    {"depth 24", {0xFF0000, 0x00FF00, 0x0000FF, 4, false}, 0, 0xAA, 0xAA5500, 0xFFFFFF},
    {"depth 16 (5-6-5)",
     {0xF800, 0x07E0, 0x001F, 2, false},
     0,
     0x15,                     // AA of 31 is 21
     (21u << 11) | (21u << 5), // 55 of 63 is 21
     0xFFFF},
    {"depth 30 (10 bits)",
     {0x3FF00000, 0x000FFC00, 0x000003FF, 4, false},
     0,
     682, // AA of 1023
     (682u << 20) | (341u << 10),
     0x3FFFFFFF},
    {"depth 24, bytes the other way",
     {0xFF0000, 0x00FF00, 0x0000FF, 4, true},
     0,
     0xAA000000,
     0x0055AA00,
     0xFFFFFF00},
    {"depth 16, bytes the other way", {0xF800, 0x07E0, 0x001F, 2, true}, 0, 0x1500, 0xA0AA, 0xFFFF},
};

TEST(xpixels, palettevaluesineachlayout) {
    for (const layoutcase &c : LAYOUTS) {
        uint32_t pixels[NCOLORS];
        palettepixels(c.layout, pixels);
        EXPECT_EQ(pixels[0], c.black) << c.what;
        EXPECT_EQ(pixels[1], c.blue) << c.what;
        EXPECT_EQ(pixels[6], c.brown) << c.what;
        EXPECT_EQ(pixels[15], c.white) << c.what;
    }
}

// What a screenshot reads back: the palette itself where 8 bits a channel
// hold it, the nearest the channel's width can give elsewhere.
TEST(xpixels, shownpalettereadsback) {
    uint8_t shown[NCOLORS][3];
    shownpalette(LAYOUTS[0].layout, shown);
    for (int i = 0; i < NCOLORS; i++) {
        EXPECT_EQ(shown[i][0], PALETTE[i].r) << i;
        EXPECT_EQ(shown[i][1], PALETTE[i].g) << i;
        EXPECT_EQ(shown[i][2], PALETTE[i].b) << i;
    }
    for (const layoutcase &c : LAYOUTS) {
        shownpalette(c.layout, shown);
        for (int i = 0; i < NCOLORS; i++) {
            EXPECT_NEAR(shown[i][0], PALETTE[i].r, 8) << c.what << " " << i;
            EXPECT_NEAR(shown[i][1], PALETTE[i].g, 8) << c.what << " " << i;
            EXPECT_NEAR(shown[i][2], PALETTE[i].b, 8) << c.what << " " << i;
        }
    }
}

// Every scale and pixel size against the plain expansion, from odd offsets
// and lengths, with a guard after the rows: nothing written past them.
TEST(xpixels, scalerowsmatchplainexpansion) {
    std::mt19937 rng(3);
    std::vector<uint8_t> src(SCREENW);
    for (uint8_t &p : src) p = uint8_t(rng() % 16);
    uint32_t pixels[NCOLORS];
    for (int i = 0; i < NCOLORS; i++) pixels[i] = 0x01020304u * uint32_t(i + 1);
    for (int bytes : {1, 2, 4}) {
        for (int scale = 1; scale <= 10; scale++) {
            for (int n : {1, 7, SCREENW}) {
                const int start = n == SCREENW ? 0 : 5;
                const ptrdiff_t pitch = ptrdiff_t(SCREENW) * scale * bytes + 12;
                std::vector<uint8_t> out(size_t(pitch) * scale + 64, 0xEE), want(out);
                for (int k = 0; k < scale; k++)
                    for (int i = 0; i < n; i++)
                        for (int j = 0; j < scale; j++)
                            memcpy(&want[size_t(k * pitch + (i * scale + j) * bytes)],
                                   &pixels[src[size_t(start + i)]], size_t(bytes));
                scalerow(src.data() + start, n, scale, pixels, bytes, out.data(), pitch);
                ASSERT_EQ(out, want)
                    << bytes << " bytes, scale " << scale << ", " << n << " pixels";
            }
        }
    }
}

// Only what differs from the row shown is written: afterwards the row shows
// the screen from..end exactly as scalerow writes it, and what it shows is
// noted; a row that did not change is not touched at all.
TEST(xpixels, scalechangeswriteswhatdiffers) {
    std::mt19937 rng(5);
    uint32_t pixels[NCOLORS];
    for (int i = 0; i < NCOLORS; i++) pixels[i] = 0x01020304u * uint32_t(i + 1);
    const struct {
        const char *what;
        int first, last; // pixels first..last-1 made to differ, and pixel last * 2
    } cases[] = {
        {"one pixel", 100, 101},
        {"a word's edges", 7, 9},
        {"a long run, and one far off", 200, 260},
        {"the last pixel, past the last whole word", 639, 640},
        {"nothing", 0, 0},
    };
    for (int bytes : {1, 2, 4}) {
        for (int scale : {1, 2, 3}) {
            for (const auto &c : cases) {
                for (auto [from, end] : {std::pair{0, SCREENW}, std::pair{5, 635}}) {
                    std::vector<uint8_t> had(SCREENW);
                    for (uint8_t &p : had) p = uint8_t(rng() % 16);
                    std::vector<uint8_t> now = had;
                    for (int x = c.first; x < c.last; x++) now[size_t(x)] ^= 9;
                    if (c.last * 2 < SCREENW && c.last > c.first) now[size_t(c.last * 2)] ^= 5;
                    const ptrdiff_t pitch = ptrdiff_t(SCREENW) * scale * bytes + 12;
                    const size_t at = size_t(from) * size_t(scale) * size_t(bytes);
                    std::vector<uint8_t> out(size_t(pitch) * size_t(scale), 0xEE);
                    std::vector<uint8_t> untouched = out;
                    scalerow(had.data(), SCREENW, scale, pixels, bytes, out.data(), pitch);
                    std::vector<uint8_t> want = out;
                    scalerow(now.data() + from, end - from, scale, pixels, bytes, want.data() + at,
                             pitch);
                    std::vector<uint8_t> seen = had, wantseen = had;
                    std::copy(now.begin() + from, now.begin() + end, wantseen.begin() + from);
                    scalechanges(now.data(), seen.data(), from, end, scale, pixels, bytes,
                                 out.data(), pitch);
                    EXPECT_EQ(out, want) << c.what << ", " << bytes << " bytes, scale " << scale
                                         << ", from " << from;
                    EXPECT_EQ(seen, wantseen) << c.what;
                    // The same row again: nothing differs, nothing is written.
                    scalechanges(now.data(), seen.data(), from, end, scale, pixels, bytes,
                                 untouched.data(), pitch);
                    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint8_t b) {
                        return b == 0xEE;
                    })) << c.what;
                }
            }
        }
    }
}

// A buffer that shows nothing yet (its record all UNSEEN) is written whole
// at the first look, at every scale, as scalerow would write it.
TEST(xpixels, scalechangeswritesanunseenrowwhole) {
    uint32_t pixels[NCOLORS];
    for (int i = 0; i < NCOLORS; i++) pixels[i] = 0x01020304u * uint32_t(i + 1);
    std::vector<uint8_t> now(SCREENW);
    for (int x = 0; x < SCREENW; x++) now[size_t(x)] = uint8_t(x * 7 % NCOLORS);
    for (int bytes : {1, 2, 4}) {
        for (int scale : {1, 2, 3}) {
            const ptrdiff_t pitch = ptrdiff_t(SCREENW) * scale * bytes;
            std::vector<uint8_t> want(size_t(pitch) * size_t(scale), 0xEE);
            std::vector<uint8_t> out = want;
            scalerow(now.data(), SCREENW, scale, pixels, bytes, want.data(), pitch);
            std::vector<uint8_t> seen(SCREENW, UNSEEN);
            scalechanges(now.data(), seen.data(), 0, SCREENW, scale, pixels, bytes, out.data(),
                         pitch);
            EXPECT_EQ(out, want) << bytes << " bytes, scale " << scale;
            EXPECT_EQ(seen, now) << bytes << " bytes, scale " << scale;
        }
    }
}

// RENDER's transform for every scale an X window can hold (32767 pixels a
// side): each window pixel of the picture, through the CPU's part and then
// the transform as pixman computes it, is the screen pixel it lies in. The
// scale is the one asked for up to 20 (12800x9600, past any screen made),
// within a tenth of it beyond; powers of two are RENDER's alone.
TEST(xpixels, everyscaleexactthroughrender) {
    for (int scale = 1; scale <= 32767 / SCREENW; scale++) {
        const xscaling s = xscalingfor(scale, true);
        if (scale <= 20) {
            ASSERT_EQ(s.scale, scale);
        } else {
            ASSERT_LE(s.scale, scale);
            ASSERT_GE(s.scale, scale * 9 / 10);
        }
        ASSERT_GE(s.cpu, 1);
        ASSERT_EQ(s.scale % s.cpu, 0) << scale;
        ASSERT_LE(s.cpu, MAXCPUSCALE) << scale;
        if ((scale & (scale - 1)) == 0) {
            EXPECT_EQ(s.cpu, 1) << scale << ": a power of two";
        }
        for (int64_t x = 0; x < int64_t(SCREENW) * s.scale; x++)
            ASSERT_EQ(rendersample(s, x) / s.cpu, x / s.scale) << "scale " << scale << ", x " << x;
    }
}

// A picture shrunk for a small window: RENDER's nearest filter, under the
// transform chosen for it, takes the very screen pixel the rule says for
// every window pixel, at every size a window below the screen can have.
TEST(xpixels, everyshrinkexactthroughrender) {
    for (int unit = 1; unit < SCREENW / 4; unit++) {
        xscaling s;
        ASSERT_TRUE(xshrinkfor(unit, &s)) << unit;
        for (int x = 0; x < 4 * unit; x++)
            ASSERT_EQ(rendersample(s, x), shrinksample(x, unit)) << "unit " << unit << ", x " << x;
    }
}

// The transform a plain 1/9 would be drifts: 65536/9 steps short, and from
// about screen pixel 520 on a window pixel takes the pixel to its left.
TEST(xpixels, aplainstepdrifts) {
    const xscaling plain = {9, 1, 65536 / 9, 0};
    EXPECT_EQ(rendersample(plain, 9 * 100), 100);
    int first = -1;
    for (int64_t x = 0; x < 9 * SCREENW && first < 0; x++)
        if (rendersample(plain, x) != x / 9) first = int(x / 9);
    EXPECT_GT(first, 400);
    EXPECT_LT(first, SCREENW);
}

// Without RENDER the CPU scales it all, and no more than MAXCPUSCALE.
TEST(xpixels, cpuscalebounded) {
    for (int scale : {1, 2, 3, MAXCPUSCALE, MAXCPUSCALE + 1, 25, 51}) {
        const xscaling s = xscalingfor(scale, false);
        EXPECT_EQ(s.scale, std::min(scale, MAXCPUSCALE)) << scale;
        EXPECT_EQ(s.cpu, s.scale) << scale;
    }
}

// A cap on the CPU's part brings the scale down only as far as it must:
// with RENDER only where the CPU would do more than the cap; without it the
// whole scale is the CPU's.
TEST(xpixels, cpucaplowersthescaleonlyasfarasitmust) {
    struct capcase {
        int scale;
        bool render;
        int cap, want, wantcpu;
    } cases[] = {
        {8, false, 8, 8, 8}, {8, false, 4, 4, 4}, {8, false, 1, 1, 1}, {12, false, 4, 4, 4},
        {3, false, 4, 3, 3}, {8, true, 1, 8, 1},  {1, true, 1, 1, 1},  {5, false, 0, 1, 1},
    };
    for (const capcase &c : cases) {
        const xscaling s = xscalingcapped(c.scale, c.render, c.cap);
        EXPECT_EQ(s.scale, c.want) << c.scale << " cap " << c.cap << " render " << c.render;
        EXPECT_EQ(s.cpu, c.wantcpu) << c.scale << " cap " << c.cap << " render " << c.render;
    }
    // Whatever the cap, the CPU never does more than it allows.
    for (int scale = 1; scale <= 40; scale++)
        for (int cap = 1; cap <= MAXCPUSCALE; cap++) {
            const xscaling s = xscalingcapped(scale, true, cap);
            EXPECT_LE(s.cpu, cap) << scale;
            EXPECT_EQ(s.scale % s.cpu, 0) << scale;
        }
}

// After an error on the picture: out of memory halves the CPU's part while
// there is any to halve; every other error, or out of memory at 1, gives up.
TEST(xpixels, capafteranerror) {
    constexpr int BADALLOC = 11, BADDRAWABLE = 9, BADMATCH = 8;
    struct errorcase {
        int code, upscale, want;
    } cases[] = {
        {BADALLOC, 8, 4}, {BADALLOC, 4, 2},    {BADALLOC, 3, 1}, {BADALLOC, 2, 1},
        {BADALLOC, 1, 0}, {BADDRAWABLE, 8, 0}, {BADMATCH, 4, 0}, {BADALLOC, 0, 0},
    };
    for (const errorcase &c : cases)
        EXPECT_EQ(xcapafter(c.code, c.upscale), c.want) << c.code << " at " << c.upscale;
}

// A fill's colours in each layout: a palette colour packs as palettepixels
// makes it, a blend as each channel scaled on its own.
TEST(xpixels, fillcolourspackintoeachlayout) {
    for (const layoutcase &c : LAYOUTS) {
        uint32_t rgb[NCOLORS + 1], pixels[NCOLORS];
        for (int i = 0; i < NCOLORS; i++)
            rgb[i] = uint32_t(PALETTE[i].r) << 16 | uint32_t(PALETTE[i].g) << 8 | PALETTE[i].b;
        rgb[NCOLORS] = 0x804020; // half white, a quarter, an eighth
        palettepixels(c.layout, pixels);
        uint8_t out[(NCOLORS + 1) * 4];
        packrow(rgb, NCOLORS + 1, c.layout, out);
        for (int i = 0; i < NCOLORS; i++) {
            uint32_t v = 0;
            memcpy(&v, out + i * c.layout.bytes, size_t(c.layout.bytes));
            EXPECT_EQ(v, pixels[i]) << c.what << " colour " << i;
        }
        uint32_t v = 0;
        memcpy(&v, out + NCOLORS * c.layout.bytes, size_t(c.layout.bytes));
        if (c.layout.swapped)
            v = c.layout.bytes == 2 ? __builtin_bswap16(uint16_t(v)) : __builtin_bswap32(v);
        const uint32_t want = channelvalue(c.layout.redmask, 0x80) |
                              channelvalue(c.layout.greenmask, 0x40) |
                              channelvalue(c.layout.bluemask, 0x20);
        EXPECT_EQ(v, want) << c.what << " a blend";
    }
}

// RENDER's step for a fill puts each output pixel's sample where the CPU's
// filter puts it, within a 64th of a pixel across the whole fill (the
// step's rounding adds up over thousands of pixels, split either side of
// the middle), so the server blends the same two pixels by nearly the same
// weight: a colour a level or two off at most.
TEST(xpixels, fillstepsampleswherethesharpfilterdoes) {
    const struct {
        int size, up, n;
    } cases[] = {
        {SCREENW, 2, 1024}, {SCREENH, 2, 768},  {SCREENW, 3, 1440}, {SCREENH, 3, 1080},
        {SCREENW, 5, 2880}, {SCREENH, 5, 2160}, {SCREENW, 1, 400},  {SCREENH, 1, 300},
        {SCREENW, 2, 641},  {SCREENH, 8, 3500},
    };
    for (const auto &c : cases) {
        const fillaxis axis = fillaxisfor(c.size, c.up, c.n);
        const int64_t big = int64_t(c.size) * c.up;
        for (int i = 0; i < c.n; i++) {
            // sharptaps' sample: (2i + 1) * big / (2n) - 1/2, in 65536ths.
            const int64_t exact = ((2 * int64_t(i) + 1) * big * 65536 - c.n * 65536) / (2 * c.n);
            ASSERT_LE(std::abs(fillsample(axis, i) - exact), 1024)
                << c.size << " at " << c.up << " to " << c.n << ", pixel " << i;
        }
    }
}

} // namespace
