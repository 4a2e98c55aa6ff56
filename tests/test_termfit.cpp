// The terminal view's picture: where it sits, what each half cell (or whole
// cell) shows, and the bytes of an update in every kind of colour, read back
// by a small terminal of our own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/terminal/termfit.h"

namespace {

// ---- Fit ----

struct fitcase {
    int cols, rows, halves;
    int left, top, width, height;
    int boxtop, boxrows;
};

const fitcase FITS[] = {
    {80, 24, 2, 8, 0, 64, 48, 0, 24},             // rows run out first: black columns either side
    {200, 60, 2, 20, 0, 160, 120, 0, 60},         // the same at a larger size
    {81, 24, 2, 8, 0, 64, 48, 0, 24},             // an odd margin: the extra column goes right
    {40, 40, 2, 0, 26, 40, 30, 13, 15},           // columns run out: black rows above and below
    {7, 10, 2, 0, 8, 7, 5, 4, 3},                 // 5.25 half rows rounds to 5
    {1000, 600, 2, 180, 360, 640, 480, 180, 240}, // never more than one half cell a pixel
    {1, 1, 2, 0, 0, 1, 1, 0, 1},
    {0, 24, 2, 0, 0, 0, 0, 0, 0},
    {80, 0, 2, 0, 0, 0, 0, 0, 0},
    // A terminal that claims to be huge keeps a picture's worth of cells.
    {65535, 65535, 2, 32447, 65296, 640, 480, 32648, 240},
    // Whole cells: one picture row a cell, a cell twice as tall as wide.
    {80, 24, 1, 8, 0, 64, 24, 0, 24},
    {200, 60, 1, 20, 0, 160, 60, 0, 60},
    {200, 20, 1, 73, 0, 53, 20, 0, 20},           // 53.3 columns rounds to 53
    {1000, 600, 1, 180, 180, 640, 240, 180, 240}, // never more than a cell for 1x2 pixels
    {65535, 65535, 1, 32447, 32647, 640, 240, 32647, 240},
};

TEST(termfit, placesthepictureintheterminal) {
    for (const fitcase &f : FITS) {
        SCOPED_TRACE(testing::Message()
                     << f.cols << "x" << f.rows << ", " << f.halves << " a cell");
        const termfit t = fitpicture(SCREENW, SCREENH, f.cols, f.rows, f.halves);
        EXPECT_EQ(t.left, f.left);
        EXPECT_EQ(t.top, f.top);
        EXPECT_EQ(t.width, f.width);
        EXPECT_EQ(t.height, f.height);
        EXPECT_EQ(t.boxtop, f.boxtop);
        EXPECT_EQ(t.boxrows, f.boxrows);
    }
}

TEST(termfit, everysizekeepstheshapeinsideandcentred) {
    for (int halves : {2, 1}) {
        for (int cols = 1; cols <= 300; cols++) {
            for (int rows = 1; rows <= 100; rows++) {
                const termfit t = fitpicture(SCREENW, SCREENH, cols, rows, halves);
                const int units = halves * rows;
                SCOPED_TRACE(testing::Message() << cols << "x" << rows << ", " << halves);
                ASSERT_GE(t.left, 0);
                ASSERT_GE(t.top, 0);
                ASSERT_LE(t.left + t.width, cols);
                ASSERT_LE(t.top + t.height, units);
                const int spareright = cols - t.width - t.left;
                const int sparebelow = units - t.height - t.top;
                ASSERT_TRUE(spareright == t.left || spareright == t.left + 1);
                // Centred to a picture row, or with half blocks to a cell.
                if (halves == 1) {
                    ASSERT_TRUE(sparebelow == t.top || sparebelow == t.top + 1);
                } else {
                    ASSERT_EQ(t.top % 2, 0);
                    ASSERT_LE(std::abs(sparebelow - t.top), 2);
                }
                // One side fills the terminal (or the one-to-one limit) ...
                ASSERT_TRUE(t.width == std::min(cols, SCREENW) ||
                            t.height == std::min(units, SCREENH * halves / 2));
                // ... and the other follows 4:3 to the nearest picture row (a
                // picture row being 2/halves as tall as a column is wide).
                ASSERT_LE(std::abs(4 * 2 * t.height - 3 * halves * t.width), 4 * 2);
                // The box: every cell row the picture touches, and no other.
                ASSERT_EQ(t.boxtop, t.top / halves);
                ASSERT_EQ(t.boxtop + t.boxrows - 1, (t.top + t.height - 1) / halves);
                ASSERT_LE(t.boxtop + t.boxrows, rows);
            }
        }
    }
}

// ---- One half cell ----

struct blockcase {
    const char *what;
    int w, h;
    std::vector<uint8_t> pixels;
    int color;
};

TEST(termfit, blockcolorkeepsthinlinesandfullcolour) {
    const blockcase CASES[] = {
        {"all black", 2, 2, {0, 0, 0, 0}, 0},
        {"one pixel in black", 3, 3, {0, 0, 0, 0, 12, 0, 0, 0, 0}, 12},
        {"black does not outvote", 2, 2, {0, 0, 0, 1}, 1},
        {"most wins over brighter", 2, 2, {1, 1, 1, 15}, 1},
        {"a tie goes to the later entry", 2, 2, {9, 2, 2, 9}, 9},
        {"a tie the other way round", 2, 2, {2, 9, 9, 2}, 9},
        {"one row", 4, 1, {7, 8, 8, 0}, 8},
    };
    for (const blockcase &c : CASES) {
        EXPECT_EQ(blockcolor(c.pixels.data(), c.w, c.w, c.h), c.color) << c.what;
    }
    // Only w x h of the rows, stride bytes apart: the 5s lie outside.
    const uint8_t wide[] = {3, 3, 5, 5, 0, 4, 5, 5};
    EXPECT_EQ(blockcolor(wide, 4, 2, 2), 3);
}

// ---- The whole picture ----

std::vector<uint8_t> blank(uint8_t color = 0) {
    return std::vector<uint8_t>(size_t(SCREENW) * SCREENH, color);
}

// The box's cells where the terminal shows them: black all around it.
std::vector<uint8_t> onterminal(const termfit &fit, const std::vector<uint8_t> &box) {
    std::vector<uint8_t> cells(size_t(fit.cols) * fit.rows, 0);
    for (int r = 0; r < fit.boxrows; r++)
        for (int x = 0; x < fit.width; x++)
            cells[size_t(fit.boxtop + r) * fit.cols + fit.left + x] =
                box[size_t(r) * fit.width + x];
    return cells;
}

std::vector<uint8_t> shrinkbox(const termfit &fit, const std::vector<uint8_t> &pixels) {
    std::vector<uint8_t> box(size_t(fit.width) * fit.boxrows, 0xEE);
    shrinkpicture(fit, pixels.data(), box.data());
    return box;
}

// The terminal's cells, the picture shrunk into its box.
std::vector<uint8_t> shrink(const termfit &fit, const std::vector<uint8_t> &pixels) {
    return onterminal(fit, shrinkbox(fit, pixels));
}

// The colour of half row y (0 .. 2*rows-1), column x.
int halfcell(const termfit &fit, const std::vector<uint8_t> &cells, int x, int y) {
    const uint8_t cell = cells[size_t(y / 2) * fit.cols + x];
    return y % 2 ? lowerof(cell) : upperof(cell);
}

struct linecase {
    const char *what;
    int x0, y0, dx, dy, steps;
};

// Lines one pixel wide, drawn by hand; at 80x24 a half cell is 10x10 pixels,
// at 200x60 4x4, so which half cells they cross is plain.
const linecase LINES[] = {
    {"row 237", 0, 237, 1, 0, SCREENW},    {"column 0", 0, 0, 0, 1, SCREENH},
    {"column 639", 639, 0, 0, 1, SCREENH}, {"row 479", 0, 479, 1, 0, SCREENW},
    {"diagonal", 0, 0, 1, 1, SCREENH},
};

TEST(termfit, aonepixellineofeachcolourkeepsitscolour) {
    const int sizes[][3] = {{80, 24, 10}, {200, 60, 4}};
    for (const auto &size : sizes) {
        const termfit fit = fitpicture(SCREENW, SCREENH, size[0], size[1], 2);
        const int scale = size[2];
        ASSERT_EQ(fit.width * scale, SCREENW);
        for (const linecase &l : LINES) {
            for (int color = 1; color < NCOLORS; color++) {
                SCOPED_TRACE(testing::Message()
                             << size[0] << "x" << size[1] << " " << l.what << " colour " << color);
                std::vector<uint8_t> pixels = blank();
                std::vector<bool> crossed(size_t(fit.width) * fit.height);
                for (int s = 0; s < l.steps; s++) {
                    const int x = l.x0 + s * l.dx;
                    const int y = l.y0 + s * l.dy;
                    pixels[size_t(y) * SCREENW + x] = uint8_t(color);
                    crossed[size_t(y / scale) * fit.width + x / scale] = true;
                }
                const std::vector<uint8_t> cells = shrink(fit, pixels);
                int wrong = 0;
                for (int y = 0; y < 2 * fit.rows; y++) {
                    for (int x = 0; x < fit.cols; x++) {
                        const int px = x - fit.left;
                        const int py = y - fit.top;
                        const bool inside = px >= 0 && px < fit.width && py >= 0 && py < fit.height;
                        const int want = inside && crossed[size_t(py) * fit.width + px] ? color : 0;
                        if (halfcell(fit, cells, x, y) != want) wrong++;
                    }
                }
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

TEST(termfit, blackstaysblackandtheborderisblack) {
    const termfit fit = fitpicture(SCREENW, SCREENH, 80, 24, 2);
    for (uint8_t cell : shrink(fit, blank(0))) EXPECT_EQ(cell, 0);

    // A white screen with one 10x10 black square, which is exactly one half cell.
    std::vector<uint8_t> pixels = blank(15);
    for (int y = 100; y < 110; y++)
        for (int x = 300; x < 310; x++) pixels[size_t(y) * SCREENW + x] = 0;
    const std::vector<uint8_t> cells = shrink(fit, pixels);
    for (int y = 0; y < 48; y++) {
        for (int x = 0; x < 80; x++) {
            const bool inside = x >= 8 && x < 72;
            const bool square = x == 8 + 30 && y == 10;
            EXPECT_EQ(halfcell(fit, cells, x, y), inside && !square ? 15 : 0) << x << "," << y;
        }
    }
}

TEST(termfit, anoddheightendswithahalfcell) {
    // 41x40: 41 columns of 31 half rows, from half row 24 (a cell's edge) to
    // 54, so cell row 27 has picture on top and black below.
    const termfit fit = fitpicture(SCREENW, SCREENH, 41, 40, 2);
    ASSERT_EQ(fit.top, 24);
    ASSERT_EQ(fit.height, 31);
    ASSERT_EQ(fit.boxrows, 16);
    const std::vector<uint8_t> cells = shrink(fit, blank(14));
    for (int r = 0; r < 40; r++) {
        const uint8_t want = r < 12 || r > 27 ? cellof(0, 0)
                             : r == 27        ? cellof(14, 0)
                                              : cellof(14, 14);
        for (int x = 0; x < 41; x++) ASSERT_EQ(cells[size_t(r) * 41 + x], want) << "row " << r;
    }
}

TEST(termfit, unevenblocksstillcovereverypixel) {
    // 7x10: 7x5 half cells of about 91x96 pixels each. A line on the very
    // last column and one on the very last row must still show.
    const termfit fit = fitpicture(SCREENW, SCREENH, 7, 10, 2);
    std::vector<uint8_t> pixels = blank();
    for (int y = 0; y < SCREENH; y++) pixels[size_t(y) * SCREENW + 639] = 4;
    for (int x = 0; x < SCREENW; x++) pixels[size_t(479) * SCREENW + x] = 2;
    const std::vector<uint8_t> cells = shrink(fit, pixels);
    for (int y = fit.top; y < fit.top + fit.height; y++) {
        for (int x = 0; x < 7; x++) {
            const bool lastcol = x == 6;
            const bool lastrow = y == fit.top + fit.height - 1;
            // The corner block is 92x96 pixels: 95 of them 4, 92 of them 2.
            const int want = lastcol ? 4 : lastrow ? 2 : 0;
            EXPECT_EQ(halfcell(fit, cells, x, y), want) << x << "," << y;
        }
    }
}

// Without half blocks each cell is one picture row: a block of 10x20 pixels
// at 80x24, one colour in both halves.
TEST(termfit, wholecellstakeablocktwiceastall) {
    const termfit fit = fitpicture(SCREENW, SCREENH, 80, 24, 1);
    std::vector<uint8_t> pixels = blank();
    for (int y = 0; y < SCREENH; y++)
        pixels[size_t(y) * SCREENW + 105] = 9; // column 10 of the picture
    for (int x = 0; x < SCREENW; x++) pixels[size_t(235) * SCREENW + x] = 4; // row 11
    const std::vector<uint8_t> cells = shrink(fit, pixels);
    for (int r = 0; r < 24; r++) {
        for (int x = 0; x < 80; x++) {
            const uint8_t cell = cells[size_t(r) * 80 + x];
            ASSERT_EQ(upperof(cell), lowerof(cell)) << "one colour a cell";
            const int px = x - fit.left;
            // Where they cross, the column's 19 pixels beat the row's 10.
            const int want = px < 0 || px >= 64 ? 0 : px == 10 ? 9 : r == 11 ? 4 : 0;
            EXPECT_EQ(upperof(cell), want) << x << "," << r;
        }
    }
}

// Shrinking only what changed gives what shrinking it all gives, whatever is
// drawn between two looks: lines of every colour, black ones over others, a
// single pixel at a block's edge, nothing at all.
TEST(termfit, shrinkingwhatchangedisshrinkingitall) {
    const int sizes[][2] = {{80, 24}, {200, 60}, {7, 10}, {41, 40}, {1000, 600}, {65535, 65535}};
    for (const auto &size : sizes) {
        for (int halves : {2, 1}) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << ", " << halves);
            const termfit fit = fitpicture(SCREENW, SCREENH, size[0], size[1], halves);
            unsigned state = 12345;
            auto next = [&](int n) {
                state = state * 1103515245u + 12345u;
                return int((state >> 8) % unsigned(n));
            };
            std::vector<uint8_t> pixels = blank(), was = pixels;
            std::vector<uint8_t> cells = shrinkbox(fit, pixels);
            for (int step = 0; step < 60; step++) {
                const int lines = step % 7 == 0 ? 0 : 1 + next(4);
                for (int l = 0; l < lines; l++) {
                    const int x0 = next(700) - 30, y0 = next(540) - 30;
                    const int x1 = next(700) - 30, y1 = next(540) - 30;
                    const int colour = l % 3 == 0 ? 0 : next(16);
                    // The raster's own lines, clipped.
                    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
                    for (int i = 0; i <= n; i++) {
                        const int x = x0 + (n ? (x1 - x0) * i / n : 0);
                        const int y = y0 + (n ? (y1 - y0) * i / n : 0);
                        if (x >= 0 && x < SCREENW && y >= 0 && y < SCREENH)
                            pixels[size_t(y) * SCREENW + x] = uint8_t(colour);
                    }
                }
                if (step % 11 == 5) pixels[size_t(next(SCREENH)) * SCREENW + 639] ^= 9;
                shrinkchanged(fit, pixels.data(), was.data(), cells.data());
                ASSERT_EQ(cells, shrinkbox(fit, pixels)) << "step " << step;
                was = pixels;
            }
        }
    }
}

// ---- Update bytes ----

// Just enough of a terminal to read our updates back: cursor position with
// the pending wrap after the last column, CUP, CUF, erase in display (in the
// background colour, as xterm and tmux erase), SGR in 24-bit, 256 and the 16
// ANSI colours (each read as the colour a terminal shows for it: the 256
// palette's cube and greys, the ANSI colours as the standard VGA ones), the
// upper half block and the blank. It records the palette colour nearest to
// what each half shows. Anything else fails the test, and so does a 24-bit
// colour that is not exactly one of the palette's.
struct miniterm {
    int cols, rows;
    std::vector<int> upper, lower; // palette index of each half, -1 never written
    int row = 0, col = 0;
    bool wrappending = false;
    int fg = -1, bg = -1;
    int written = 0;       // cells written
    bool nonascii = false; // a byte of 128 or more came

    miniterm(int c, int r) : cols(c), rows(r), upper(size_t(c) * r, -1), lower(size_t(c) * r, -1) {}

    static int nearest(rgb c) {
        int best = 0, bestd = 1 << 30;
        for (int i = 0; i < NCOLORS; i++) {
            const int dr = PALETTE[i].r - c.r, dg = PALETTE[i].g - c.g, db = PALETTE[i].b - c.b;
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestd) best = i, bestd = d;
        }
        return best;
    }

    // xterm's 256 colours past the first 16: the cube, then the greys.
    static rgb entry256(int n) {
        EXPECT_GE(n, 16) << "the first 16 are each terminal's own";
        if (n >= 232)
            return {uint8_t(8 + 10 * (n - 232)), uint8_t(8 + 10 * (n - 232)),
                    uint8_t(8 + 10 * (n - 232))};
        auto level = [](int v) { return uint8_t(v == 0 ? 0 : 55 + 40 * v); };
        n -= 16;
        return {level(n / 36), level(n / 6 % 6), level(n % 6)};
    }

    // The ANSI colours (black, red, green, yellow, blue, magenta, cyan, white,
    // then bright) as the VGA text mode showed them.
    static int ansi(int n) {
        static const int VGA[] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
        return VGA[n];
    }

    void put(int top, int bottom) {
        if (wrappending) {
            wrappending = false;
            col = 0;
            if (row + 1 < rows) row++;
        }
        upper[size_t(row) * cols + col] = top;
        lower[size_t(row) * cols + col] = bottom;
        written++;
        if (col + 1 < cols)
            col++;
        else
            wrappending = true;
    }

    void sgr(const std::vector<int> &p) {
        for (size_t i = 0; i < p.size();) {
            const int v = p[i];
            if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
                const rgb c{uint8_t(p[i + 2]), uint8_t(p[i + 3]), uint8_t(p[i + 4])};
                const int index = nearest(c);
                EXPECT_TRUE(PALETTE[index].r == c.r && PALETTE[index].g == c.g &&
                            PALETTE[index].b == c.b)
                    << "not a palette colour: " << p[i + 2] << "," << p[i + 3] << "," << p[i + 4];
                (v == 38 ? fg : bg) = index;
                i += 5;
            } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
                (v == 38 ? fg : bg) = nearest(entry256(p[i + 2]));
                i += 3;
            } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
                fg = ansi(v % 10 + (v >= 90 ? 8 : 0));
                i++;
            } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
                bg = ansi(v % 10 + (v >= 100 ? 8 : 0));
                i++;
            } else if (v == 0) {
                fg = bg = -1;
                i++;
            } else {
                ADD_FAILURE() << "unexpected SGR parameter " << v;
                return;
            }
        }
    }

    void feed(const std::string &bytes) {
        for (size_t i = 0; i < bytes.size();) {
            const unsigned char ch = static_cast<unsigned char>(bytes[i]);
            if (ch >= 128) nonascii = true;
            if (ch == 0x1b) {
                ASSERT_LT(i + 1, bytes.size());
                ASSERT_EQ(bytes[i + 1], '[');
                i += 2;
                std::vector<int> params;
                std::string num;
                while (i < bytes.size() && (isdigit(bytes[i]) || bytes[i] == ';')) {
                    if (bytes[i] == ';') {
                        params.push_back(num.empty() ? 0 : std::stoi(num));
                        num.clear();
                    } else {
                        num += bytes[i];
                    }
                    i++;
                }
                if (!num.empty()) params.push_back(std::stoi(num));
                ASSERT_LT(i, bytes.size());
                const char final = bytes[i++];
                if (final == 'H') {
                    const int r = params.size() > 0 && params[0] > 0 ? params[0] : 1;
                    const int c = params.size() > 1 && params[1] > 0 ? params[1] : 1;
                    row = std::min(r, rows) - 1;
                    col = std::min(c, cols) - 1;
                    wrappending = false;
                } else if (final == 'C') {
                    const int n = params.empty() || params[0] == 0 ? 1 : params[0];
                    col = std::min(col + n, cols - 1);
                    wrappending = false;
                } else if (final == 'J') {
                    ASSERT_EQ(params, std::vector<int>{2}) << "only the whole screen is erased";
                    ASSERT_GE(bg, 0) << "erased without a background";
                    std::fill(upper.begin(), upper.end(), bg);
                    std::fill(lower.begin(), lower.end(), bg);
                } else if (final == 'm') {
                    sgr(params);
                } else {
                    FAIL() << "unexpected sequence ending " << final;
                }
            } else if (ch == ' ') {
                ASSERT_GE(bg, 0) << "blank before any background";
                put(bg, bg);
                i++;
            } else if (bytes.compare(i, 3, "\xe2\x96\x80") == 0) {
                ASSERT_GE(fg, 0) << "half block before any foreground";
                ASSERT_GE(bg, 0) << "half block before any background";
                put(fg, bg);
                i += 3;
            } else {
                FAIL() << "unexpected byte " << int(ch) << " at " << i;
            }
        }
    }

    std::vector<uint8_t> cells() const {
        std::vector<uint8_t> out(upper.size());
        for (size_t i = 0; i < out.size(); i++) {
            EXPECT_GE(upper[i], 0) << "cell " << i << " never written";
            out[i] = cellof(std::max(upper[i], 0), std::max(lower[i], 0));
        }
        return out;
    }
};

termpalette paletteof(termcolours colours) {
    termpalette pal;
    termpalettefor(colours, pal);
    return pal;
}

std::string encode(const termfit &fit, const uint8_t *was, const std::vector<uint8_t> &now,
                   termcolours colours = TERMCOLOURS_24BIT) {
    std::string out(updatebound(fit), '\0');
    out.resize(encodeupdate(fit, paletteof(colours), was, now.data(), out.data()));
    return out;
}

// A box where neighbouring cells differ in every way an update meets:
// blanks, half blocks, the same colours running on, colours changing; with
// whole cells, one colour a cell.
std::vector<uint8_t> patterned(const termfit &fit, int seed) {
    std::vector<uint8_t> cells(size_t(fit.width) * fit.boxrows);
    unsigned state = unsigned(seed) * 2654435761u + 1;
    for (uint8_t &cell : cells) {
        state = state * 1103515245u + 12345u;
        const int upper = (state >> 16) % 5 == 0 ? (state >> 20) % 16 : 3;
        const int lower = fit.halves == 1 || (state >> 24) % 3 == 0 ? upper : (state >> 8) % 16;
        cell = cellof(upper, lower);
    }
    return cells;
}

TEST(termfit, awholeupdateclearstoblackanddrawsthebox) {
    const int sizes[][2] = {{80, 24}, {200, 60}, {7, 3}, {100, 30}};
    for (const auto &size : sizes) {
        for (int halves : {2, 1}) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << ", " << halves);
            const termfit fit = fitpicture(SCREENW, SCREENH, size[0], size[1], halves);
            const std::vector<uint8_t> now = patterned(fit, size[0]);
            const std::string bytes = encode(fit, nullptr, now);
            EXPECT_LE(bytes.size(), updatebound(fit));
            miniterm term(fit.cols, fit.rows);
            term.feed(bytes);
            EXPECT_EQ(term.cells(), onterminal(fit, now));
            EXPECT_EQ(term.written, fit.width * fit.boxrows);
        }
    }
}

// Each kind of terminal gets codes it takes, and shows the palette's
// colours with them: the bytes for each, read back, give the picture's
// cells; without half blocks they are plain ASCII.
TEST(termfit, everykindofterminalshowsthepalettecolours) {
    for (termcolours colours : {TERMCOLOURS_24BIT, TERMCOLOURS_256, TERMCOLOURS_16}) {
        for (int halves : {2, 1}) {
            SCOPED_TRACE(testing::Message()
                         << "colours " << colours << ", " << halves << " a cell");
            const termfit fit = fitpicture(SCREENW, SCREENH, 80, 24, halves);
            // Every colour on every other, above and below.
            std::vector<uint8_t> now(size_t(fit.width) * fit.boxrows);
            for (size_t i = 0; i < now.size(); i++)
                now[i] = halves == 2 ? uint8_t(i % 256) : cellof(int(i % 16), int(i % 16));
            miniterm term(fit.cols, fit.rows);
            const std::string bytes = encode(fit, nullptr, now, colours);
            term.feed(bytes);
            EXPECT_EQ(term.cells(), onterminal(fit, now));
            EXPECT_EQ(term.nonascii, halves == 2);
            const bool direct = bytes.find("8;2;") != std::string::npos;
            const bool indexed = bytes.find("8;5;") != std::string::npos;
            EXPECT_EQ(direct, colours == TERMCOLOURS_24BIT);
            EXPECT_EQ(indexed, colours == TERMCOLOURS_256);
        }
    }
}

// Each palette colour becomes the 256-colour entry nearest to it, of those
// every terminal shows alike.
TEST(termfit, the256colourstakenarethenearest) {
    for (int i = 0; i < NCOLORS; i++) {
        const int n = nearest256(PALETTE[i]);
        ASSERT_GE(n, 16);
        auto far = [&](int e) {
            const rgb c = miniterm::entry256(e);
            const int dr = c.r - PALETTE[i].r, dg = c.g - PALETTE[i].g, db = c.b - PALETTE[i].b;
            return dr * dr + dg * dg + db * db;
        };
        for (int e = 16; e < 256; e++) ASSERT_LE(far(n), far(e)) << "colour " << i << ": " << e;
    }
    // The greys go to the grey ramp, the rest into the cube.
    EXPECT_EQ(nearest256(PALETTE[0]), 16);
    EXPECT_EQ(nearest256(PALETTE[15]), 231);
    EXPECT_EQ(nearest256(PALETTE[7]), 248);
    EXPECT_EQ(nearest256(PALETTE[4]), 16 + 36 * 3); // red 0xAA: the cube's 175
}

std::vector<int> everyother(int first, int n) {
    std::vector<int> where;
    for (int i = 0; i < n; i += 2) where.push_back(first + i);
    return where;
}

TEST(termfit, anupdatesendsonlythechangedcells) {
    // A picture as wide as the terminal, so changes at a row's end meet the
    // wrap after the last column.
    const termfit fit = fitpicture(SCREENW, SCREENH, 80, 60, 2);
    ASSERT_EQ(fit.width, 80);
    ASSERT_EQ(fit.left, 0);
    const int W = fit.width;
    const std::vector<uint8_t> was = patterned(fit, 1);

    struct change {
        const char *what;
        std::vector<int> where; // box cell indexes to change
    };
    const change CHANGES[] = {
        {"nothing", {}},
        {"one cell", {5 * W + 40}},
        {"the last column then the next row's first", {3 * W + 79, 4 * W + 0}},
        {"the very last cell", {fit.boxrows * W - 1}},
        {"a gap of one and a gap of many", {10 * W + 2, 10 * W + 4, 10 * W + 60}},
        {"a run across a row end", {6 * W + 77, 6 * W + 78, 6 * W + 79, 7 * W, 7 * W + 1}},
        {"every other cell of a row", everyother(12 * W, W)},
    };
    for (const change &ch : CHANGES) {
        SCOPED_TRACE(ch.what);
        const std::vector<int> &where = ch.where;
        std::vector<uint8_t> now = was;
        for (int i : where) now[size_t(i)] = uint8_t(now[size_t(i)] ^ 0x5A);

        miniterm term(fit.cols, fit.rows);
        term.feed(encode(fit, nullptr, was));
        term.written = 0;
        const std::string bytes = encode(fit, was.data(), now);
        term.feed(bytes);
        EXPECT_EQ(term.cells(), onterminal(fit, now));
        EXPECT_EQ(term.written, int(where.size()));
        if (where.empty()) {
            EXPECT_EQ(bytes, "");
        }
    }
}

TEST(termfit, onechangedpixelsendsonecell) {
    const termfit fit = fitpicture(SCREENW, SCREENH, 200, 60, 2);
    std::vector<uint8_t> pixels = blank();
    const std::vector<uint8_t> was = shrinkbox(fit, pixels);
    EXPECT_EQ(encode(fit, was.data(), shrinkbox(fit, pixels)), "");

    pixels[size_t(333) * SCREENW + 101] = 13;
    const std::vector<uint8_t> now = shrinkbox(fit, pixels);
    miniterm term(fit.cols, fit.rows);
    term.feed(encode(fit, nullptr, was));
    term.written = 0;
    const std::string bytes = encode(fit, was.data(), now);
    term.feed(bytes);
    EXPECT_EQ(term.written, 1);
    EXPECT_EQ(term.cells(), onterminal(fit, now));
    // Pixel (101, 333) is half cell (25, 83): column 25 of the box, the lower
    // half of its row 41.
    EXPECT_EQ(now[size_t(41) * fit.width + 25], cellof(0, 13));
    // A move (at most 10 bytes here), both colours (at most 36) and the glyph.
    EXPECT_LE(bytes.size(), 49u) << bytes.size();
}

} // namespace
