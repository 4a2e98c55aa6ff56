// The terminal view's picture: where it sits, what each half cell shows, and
// the bytes of an update, read back by a small terminal of our own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/terminal/termfit.h"

namespace {

// ---- Fit ----

struct fitcase {
    int cols, rows;
    int left, top, width, height;
};

const fitcase FITS[] = {
    {80, 24, 8, 0, 64, 48},          // rows run out first: black columns either side
    {200, 60, 20, 0, 160, 120},      // the same at a larger size
    {81, 24, 8, 0, 64, 48},          // an odd margin: the extra column goes right
    {40, 40, 0, 25, 40, 30},         // columns run out: black half rows above and below
    {7, 10, 0, 7, 7, 5},             // 5.25 half rows rounds to 5
    {1000, 600, 180, 360, 640, 480}, // never more than one half cell a pixel
    {1, 1, 0, 0, 1, 1},
    {0, 24, 0, 0, 0, 0},
    {80, 0, 0, 0, 0, 0},
};

TEST(TermFit, PlacesThePictureInTheTerminal) {
    for (const fitcase &f : FITS) {
        SCOPED_TRACE(testing::Message() << f.cols << "x" << f.rows);
        const termfit t = fitpicture(SCREENW, SCREENH, f.cols, f.rows);
        EXPECT_EQ(t.left, f.left);
        EXPECT_EQ(t.top, f.top);
        EXPECT_EQ(t.width, f.width);
        EXPECT_EQ(t.height, f.height);
    }
}

TEST(TermFit, EverySizeKeepsTheShapeInsideAndCentred) {
    for (int cols = 1; cols <= 300; cols++) {
        for (int rows = 1; rows <= 100; rows++) {
            const termfit t = fitpicture(SCREENW, SCREENH, cols, rows);
            const int halfrows = 2 * rows;
            ASSERT_GE(t.left, 0);
            ASSERT_GE(t.top, 0);
            ASSERT_LE(t.left + t.width, cols) << cols << "x" << rows;
            ASSERT_LE(t.top + t.height, halfrows) << cols << "x" << rows;
            const int spareright = cols - t.width - t.left;
            const int sparebelow = halfrows - t.height - t.top;
            ASSERT_TRUE(spareright == t.left || spareright == t.left + 1) << cols << "x" << rows;
            ASSERT_TRUE(sparebelow == t.top || sparebelow == t.top + 1) << cols << "x" << rows;
            // One side fills the terminal (or the one-to-one limit) ...
            ASSERT_TRUE(t.width == std::min(cols, SCREENW) ||
                        t.height == std::min(halfrows, SCREENH))
                << cols << "x" << rows;
            // ... and the other follows 4:3 to the nearest half cell.
            ASSERT_LE(std::abs(4 * t.height - 3 * t.width), 4 * 1) << cols << "x" << rows;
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

TEST(TermFit, BlockColorKeepsThinLinesAndFullColour) {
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

std::vector<uint8_t> shrink(const termfit &fit, const std::vector<uint8_t> &pixels) {
    std::vector<uint8_t> cells(size_t(fit.cols) * fit.rows, 0xEE);
    shrinkpicture(fit, pixels.data(), cells.data());
    return cells;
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

TEST(TermFit, AOnePixelLineOfEachColourKeepsItsColour) {
    const int sizes[][3] = {{80, 24, 10}, {200, 60, 4}};
    for (const auto &size : sizes) {
        const termfit fit = fitpicture(SCREENW, SCREENH, size[0], size[1]);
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

TEST(TermFit, BlackStaysBlackAndTheBorderIsBlack) {
    const termfit fit = fitpicture(SCREENW, SCREENH, 80, 24);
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

TEST(TermFit, BordersAboveAndBelowSplitCellsByHalves) {
    // 40x40: the picture takes half rows 25..54, so cell row 12 has black on
    // top and picture below, and row 27 the other way round.
    const termfit fit = fitpicture(SCREENW, SCREENH, 40, 40);
    const std::vector<uint8_t> cells = shrink(fit, blank(14));
    for (int r = 0; r < 40; r++) {
        const uint8_t want = r < 12 || r > 27 ? cellof(0, 0)
                             : r == 12        ? cellof(0, 14)
                             : r == 27        ? cellof(14, 0)
                                              : cellof(14, 14);
        for (int x = 0; x < 40; x++) ASSERT_EQ(cells[size_t(r) * 40 + x], want) << "row " << r;
    }
}

TEST(TermFit, UnevenBlocksStillCoverEveryPixel) {
    // 7x10: 7x5 half cells of about 91x96 pixels each. A line on the very
    // last column and one on the very last row must still show.
    const termfit fit = fitpicture(SCREENW, SCREENH, 7, 10);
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

// ---- Update bytes ----

// Just enough of a terminal to read our updates back: cursor position with
// the pending wrap after the last column, CUP, CUF, 24-bit SGR, the upper
// half block and the blank. Anything else fails the test.
struct miniterm {
    int cols, rows;
    std::vector<int> upper, lower; // palette index of each half, -1 never written
    int row = 0, col = 0;
    bool wrappending = false;
    int fg = -1, bg = -1;
    int written = 0; // cells written

    miniterm(int c, int r) : cols(c), rows(r), upper(size_t(c) * r, -1), lower(size_t(c) * r, -1) {}

    static int palettecolor(int r, int g, int b) {
        for (int i = 0; i < NCOLORS; i++)
            if (PALETTE[i].r == r && PALETTE[i].g == g && PALETTE[i].b == b) return i;
        ADD_FAILURE() << "not a palette colour: " << r << "," << g << "," << b;
        return -1;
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
            if ((p[i] == 38 || p[i] == 48) && i + 4 < p.size() && p[i + 1] == 2) {
                const int c = palettecolor(p[i + 2], p[i + 3], p[i + 4]);
                (p[i] == 38 ? fg : bg) = c;
                i += 5;
            } else {
                ADD_FAILURE() << "unexpected SGR parameter " << p[i];
                return;
            }
        }
    }

    void feed(const std::string &bytes) {
        for (size_t i = 0; i < bytes.size();) {
            const unsigned char ch = static_cast<unsigned char>(bytes[i]);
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

std::string encode(const termfit &fit, const uint8_t *was, const std::vector<uint8_t> &now) {
    std::string out(updatebound(fit), '\0');
    out.resize(encodeupdate(fit, was, now.data(), out.data()));
    return out;
}

// A picture where neighbouring cells differ in every way an update meets:
// blanks, half blocks, the same colours running on, colours changing.
std::vector<uint8_t> patterned(const termfit &fit, int seed) {
    std::vector<uint8_t> cells(size_t(fit.cols) * fit.rows);
    unsigned state = unsigned(seed) * 2654435761u + 1;
    for (uint8_t &cell : cells) {
        state = state * 1103515245u + 12345u;
        const int upper = (state >> 16) % 5 == 0 ? (state >> 20) % 16 : 3;
        const int lower = (state >> 24) % 3 == 0 ? upper : (state >> 8) % 16;
        cell = cellof(upper, lower);
    }
    return cells;
}

TEST(TermFit, AWholeUpdateDrawsEveryCell) {
    const int sizes[][2] = {{80, 24}, {200, 60}, {7, 3}};
    for (const auto &size : sizes) {
        const termfit fit = fitpicture(SCREENW, SCREENH, size[0], size[1]);
        const std::vector<uint8_t> now = patterned(fit, size[0]);
        const std::string bytes = encode(fit, nullptr, now);
        EXPECT_LE(bytes.size(), updatebound(fit));
        miniterm term(fit.cols, fit.rows);
        term.feed(bytes);
        EXPECT_EQ(term.cells(), now) << size[0] << "x" << size[1];
        EXPECT_EQ(term.written, fit.cols * fit.rows);
    }
}

std::vector<int> everyother(int first, int n) {
    std::vector<int> where;
    for (int i = 0; i < n; i += 2) where.push_back(first + i);
    return where;
}

TEST(TermFit, AnUpdateSendsOnlyTheChangedCells) {
    const termfit fit = fitpicture(SCREENW, SCREENH, 80, 24);
    const std::vector<uint8_t> was = patterned(fit, 1);

    struct change {
        const char *what;
        std::vector<int> where; // cell indexes to change
    };
    const change CHANGES[] = {
        {"nothing", {}},
        {"one cell", {5 * 80 + 40}},
        {"the last column then the next row's first", {3 * 80 + 79, 4 * 80 + 0}},
        {"the very last cell", {24 * 80 - 1}},
        {"a gap of one and a gap of many", {10 * 80 + 2, 10 * 80 + 4, 10 * 80 + 60}},
        {"a run across a row end", {6 * 80 + 77, 6 * 80 + 78, 6 * 80 + 79, 7 * 80, 7 * 80 + 1}},
        {"every other cell of a row", everyother(12 * 80, 80)},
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
        EXPECT_EQ(term.cells(), now);
        EXPECT_EQ(term.written, int(where.size()));
        if (where.empty()) {
            EXPECT_EQ(bytes, "");
        }
    }
}

TEST(TermFit, OneChangedPixelSendsOneCell) {
    const termfit fit = fitpicture(SCREENW, SCREENH, 200, 60);
    std::vector<uint8_t> pixels = blank();
    const std::vector<uint8_t> was = shrink(fit, pixels);
    EXPECT_EQ(encode(fit, was.data(), shrink(fit, pixels)), "");

    pixels[size_t(333) * SCREENW + 101] = 13;
    const std::vector<uint8_t> now = shrink(fit, pixels);
    miniterm term(fit.cols, fit.rows);
    term.feed(encode(fit, nullptr, was));
    term.written = 0;
    const std::string bytes = encode(fit, was.data(), now);
    term.feed(bytes);
    EXPECT_EQ(term.written, 1);
    EXPECT_EQ(term.cells(), now);
    // Pixel (101, 333) is half cell (25, 83): column 20 + 25, the lower half of row 41.
    EXPECT_EQ(now[size_t(41) * 200 + 45], cellof(0, 13));
    // A move (at most 10 bytes here), both colours (at most 36) and the glyph.
    EXPECT_LE(bytes.size(), 49u) << bytes.size();
}

} // namespace
