// What the demo's frames cost in drawline, against today's walk
// (rastertoday.h) on the same frames, and what just writing the same bytes one
// store a pixel costs (a raster's row runs, written several bytes a store,
// may beat it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/memoryframe.h"
#include "bench/rastertoday.h"
#include "model/bouncingline.h"
#include "platform/screen.h"

namespace {

// Frames from the demo's start; over them a frame lights about as many pixels
// as over a long run (549 against 533).
constexpr int FRAMES = 1024;

// The demo's lines stay within a few pixels of the screen, so a plain walk
// over every step with a bounds check is enough here.
void lineoffsets(const bouncingline &l, std::vector<uint32_t> &offsets) {
    const int64_t dx = l.x2 - l.x1, dy = l.y2 - l.y1;
    const bool xmajor = std::abs(dx) >= std::abs(dy);
    const int64_t steps = xmajor ? std::abs(dx) : std::abs(dy);
    for (int64_t t = 0; t <= steps; ++t) {
        // The point t/steps of the way, the minor rounded half up.
        int64_t x, y;
        auto nearest = [&](int64_t start, int64_t delta) {
            const int64_t num = 2 * (start * steps + t * delta) + steps, den = 2 * steps;
            return num >= 0 ? num / den : -((-num + den - 1) / den);
        };
        if (steps == 0) {
            x = l.x1, y = l.y1;
        } else if (xmajor) {
            x = l.x1 + (dx > 0 ? t : -t), y = nearest(l.y1, dy);
        } else {
            y = l.y1 + (dy > 0 ? t : -t), x = nearest(l.x1, dx);
        }
        if (x >= 0 && x < SCREENW && y >= 0 && y < SCREENH)
            offsets.push_back(static_cast<uint32_t>(y * SCREENW + x));
    }
}

// The pixels of the demo's first FRAMES frames, line by line, with colours.
struct framepixels {
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> ends; // offsets of line i end at ends[i]
    std::vector<uint8_t> colors;
};

framepixels demopixels() {
    framepixels p;
    bouncingline first = makefirstline(), second = makesecondline();
    auto add = [&](const bouncingline &l) {
        lineoffsets(l, p.offsets);
        p.ends.push_back(static_cast<uint32_t>(p.offsets.size()));
        p.colors.push_back(static_cast<uint8_t>(l.color & 15));
    };
    for (int f = 0; f < FRAMES; ++f) {
        add(first);
        moveline(first);
        add(second);
        moveline(second);
        cyclecolor(second);
        cyclecolor(first);
    }
    return p;
}

// The offsets are read BATCH at a time before their stores: read one by one
// between the stores, each read waited on the stores before it here and the
// plain writes took five times as long as the raster itself. The list's
// pointers are held apart from the screen, which a byte store may alias.
constexpr int BATCH = 8;

void writepixels(const framepixels &p, uint8_t *__restrict screen) {
    const uint32_t *__restrict offsets = p.offsets.data();
    uint32_t k = 0;
    for (size_t i = 0; i < p.ends.size(); ++i) {
        const uint8_t c = p.colors[i];
        const uint32_t end = p.ends[i];
        for (; k + BATCH <= end; k += BATCH) {
            uint32_t at[BATCH];
            for (int j = 0; j < BATCH; ++j) at[j] = offsets[k + j];
            // Keeps the compiler from putting each read back beside its store.
            asm volatile(""
                         : "+r"(at[0]), "+r"(at[1]), "+r"(at[2]), "+r"(at[3]), "+r"(at[4]),
                           "+r"(at[5]), "+r"(at[6]), "+r"(at[7]));
            for (int j = 0; j < BATCH; ++j) screen[at[j]] = c;
        }
        for (; k < end; ++k) screen[offsets[k]] = c;
    }
}

void reportpixels(benchmark::State &state, size_t pixels) {
    using benchmark::Counter;
    state.counters["pixels_per_frame"] = static_cast<double>(pixels) / FRAMES;
    state.counters["s_per_frame"] =
        Counter(FRAMES, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["s_per_pixel"] =
        Counter(static_cast<double>(pixels), Counter::kIsIterationInvariantRate | Counter::kInvert);
}

// The real model driving drawline, FRAMES frames an iteration.
void BM_demoframes(benchmark::State &state) {
    const framepixels p = demopixels();
    // Make sure the pixels counted are the pixels drawn.
    clearscreen();
    std::vector<uint8_t> expected(SCREENW * SCREENH, 0);
    writepixels(p, expected.data());
    bouncingline first = makefirstline(), second = makesecondline();
    for (int f = 0; f < FRAMES; ++f) memoryframe(first, second);
    if (memcmp(screenpixels(), expected.data(), expected.size()) != 0) {
        state.SkipWithError("drawline and the counted pixels disagree");
        return;
    }
    for (auto _ : state) {
        first = makefirstline(), second = makesecondline();
        for (int f = 0; f < FRAMES; ++f) memoryframe(first, second);
        benchmark::ClobberMemory();
    }
    reportpixels(state, p.offsets.size());
}
BENCHMARK(BM_demoframes);

// The same frames through the raster as it was, which must leave the same
// screen and the same changed rows.
void todayframe(bouncingline &first, bouncingline &second) {
    rastertoday::drawline(first.x1, first.y1, first.x2, first.y2, first.color);
    moveline(first);
    rastertoday::drawline(second.x1, second.y1, second.x2, second.y2, second.color);
    moveline(second);
    cyclecolor(second);
    cyclecolor(first);
}

// Whether the two rasters leave the same screen and mark the same rows after
// each of the frames.
bool samedrawing(benchmark::State &state) {
    clearscreen();
    rastertoday::clear();
    screentakebands();
    rastertoday::takebands();
    bouncingline first = makefirstline(), second = makesecondline();
    bouncingline tfirst = first, tsecond = second;
    for (int f = 0; f < FRAMES; ++f) {
        memoryframe(first, second);
        todayframe(tfirst, tsecond);
        if (screentakebands() != rastertoday::takebands()) {
            state.SkipWithError("the two rasters mark different rows");
            return false;
        }
    }
    if (memcmp(screenpixels(), rastertoday::pixels(), SCREENW * SCREENH) != 0) {
        state.SkipWithError("the two rasters draw different pixels");
        return false;
    }
    return true;
}

void BM_todayframes(benchmark::State &state) {
    const framepixels p = demopixels();
    if (!samedrawing(state)) return;
    for (auto _ : state) {
        bouncingline first = makefirstline(), second = makesecondline();
        for (int f = 0; f < FRAMES; ++f) todayframe(first, second);
        benchmark::ClobberMemory();
    }
    reportpixels(state, p.offsets.size());
}
BENCHMARK(BM_todayframes);

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

// This raster against the one before it, in alternate rounds of the same
// FRAMES frames, so that both meet the same drift of the machine's speed:
// each round's ratio of their times, its median, and the tenth and ninetieth
// percentiles of the rounds.
void BM_againsttoday(benchmark::State &state) {
    if (!samedrawing(state)) return;
    auto round = [](void (*frame)(bouncingline &, bouncingline &)) {
        bouncingline first = makefirstline(), second = makesecondline();
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < FRAMES; ++f) frame(first, second);
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> ours, theirs, ratios;
    for (auto _ : state) {
        double a, b;
        if (ours.size() % 2 == 0) {
            a = round(memoryframe);
            b = round(todayframe);
        } else {
            b = round(todayframe);
            a = round(memoryframe);
        }
        ours.push_back(a);
        theirs.push_back(b);
        ratios.push_back(b / a);
    }
    state.counters["ratio"] = quantile(ratios, 0.5);
    state.counters["ratio_p10"] = quantile(ratios, 0.1);
    state.counters["ratio_p90"] = quantile(ratios, 0.9);
    state.counters["frames_per_s"] = FRAMES / quantile(ours, 0.5);
    state.counters["today_frames_per_s"] = FRAMES / quantile(theirs, 0.5);
    state.counters["rounds"] = static_cast<double>(ratios.size());
}
BENCHMARK(BM_againsttoday)->MinTime(1.0);

// The same frames' bytes written from a list of offsets, nothing else.
void BM_memorylimit(benchmark::State &state) {
    const framepixels p = demopixels();
    std::vector<uint8_t> screen(SCREENW * SCREENH, 0);
    for (auto _ : state) {
        writepixels(p, screen.data());
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    reportpixels(state, p.offsets.size());
}
BENCHMARK(BM_memorylimit);

// Single lines that are mostly or wholly off screen: only their on-screen
// steps should cost anything.
void BM_oneline(benchmark::State &state) {
    const int x1 = static_cast<int>(state.range(0)), y1 = static_cast<int>(state.range(1));
    const int x2 = static_cast<int>(state.range(2)), y2 = static_cast<int>(state.range(3));
    clearscreen();
    for (auto _ : state) {
        drawline(x1, y1, x2, y2, 15);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_oneline)
    ->ArgNames({"x1", "y1", "x2", "y2"})
    ->Args({-30000, -22000, 30000, 22000})  // across the screen, diagonal
    ->Args({-30000, 240, 30000, 250})       // across the screen, nearly flat
    ->Args({320, -30000, 330, 30000})       // across the screen, nearly upright
    ->Args({-30000, -30000, -29000, 30000}) // wholly off screen
    ->Args({0, 0, 639, 479});               // corner to corner

} // namespace
