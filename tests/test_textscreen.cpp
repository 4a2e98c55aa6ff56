// The text screen as pure code: what bytes do to the cells and the cursor,
// and the cells as pixels against the font's own bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/textfont.h"
#include "platform/textscreen.h"

namespace {

// Seven line feeds and a last line of 20 characters with no line feed after it, so a cleared
// screen ends with the cursor at row 7, column 20, right after the prompt.
const std::string BANNER = "\nDRAXUM - A VGA Demonstration Of Bouncing Lines\n"
                           "\nFree software under the MIT licence. (c) 2026 the DRAXUM authors.\n"
                           "\nWHILE RUNNING [1]-FASTEST [0]-SLOWEST {DISPLAY SPEED}\n"
                           "\nPRESS A KEY TO BEGIN";

// The cells are taken by count, TEXTCOLS of them, not up to a terminator. For a blank row
// find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is the empty string. Blanks
// a program wrote at the end of a row are trimmed like those never written.
std::string row(const textscreen &t, int r) {
    std::string s(t.cells[r], TEXTCOLS);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// No line feed follows the last line, so the cursor stays on it: lines(0, 25) is 26 lines but 25
// line feeds, one more than 25 rows can take without scrolling.
std::string lines(int from, int to, const char *prefix = "L") {
    std::string s;
    for (int i = from; i <= to; i++) s += prefix + std::to_string(i) + (i < to ? "\n" : "");
    return s;
}

struct writecase {
    const char *what;
    std::string bytes;
    // The rows expected, from row 0, trailing blanks left out; rows past
    // these are blank.
    std::vector<std::string> rows;
    // Where the next byte would go. A full line has already wrapped, so after 80 characters this
    // is column 0 of the next row, never column 80.
    int row, col; // the cursor after
};

// Must stay above WRITES, which copies it while being initialised; objects at this level are
// constructed in the order they are defined in the file.
const std::string EIGHTY(80, 'x');

// Each case starts from a cleared screen with the cursor at row 0, column 0. Tabs, for example: a
// lands in column 0, the tab goes to 8, b leaves the cursor at 9, the next tab goes to 16, and c
// leaves it at 17. Backspace only moves: in the backspace case X overwrites the a and the b stays.
const writecase WRITES[] = {
    {"the banner as the demo prints it",
     BANNER,
     {"", "DRAXUM - A VGA Demonstration Of Bouncing Lines", "",
      "Free software under the MIT licence. (c) 2026 the DRAXUM authors.", "",
      "WHILE RUNNING [1]-FASTEST [0]-SLOWEST {DISPLAY SPEED}", "", "PRESS A KEY TO BEGIN"},
     7,
     20},
    {"a line feed starts the next line at column 0", "ab\ncd", {"ab", "cd"}, 1, 2},
    {"a carriage return goes back to column 0", "abc\rX", {"Xbc"}, 0, 1},
    {"a backspace goes back one, never past column 0", "\bab\b\bX", {"Xb"}, 0, 1},
    {"a tab to the next multiple of 8", "a\tb\tc", {"a       b       c"}, 0, 17},
    {"a tab at column 7 goes to 8", "1234567\tx", {"1234567 x"}, 0, 9},
    {"a bell moves nothing", "a\ab", {"ab"}, 0, 2},
    {"80 characters fill the line and the cursor goes on to the next", EIGHTY, {EIGHTY}, 1, 0},
    {"the 81st is on the next line", EIGHTY + "y", {EIGHTY, "y"}, 1, 1},
    {"a line feed after a full line is a line of its own", EIGHTY + "\nz", {EIGHTY, "", "z"}, 2, 1},
    {"bytes without a glyph take a cell each",
     "\x01\xe9"
     "a",
     {"\x01\xe9"
      "a"},
     0,
     3},
    {"the 26th line scrolls the first away",
     lines(0, 25),
     {"L1",  "L2",  "L3",  "L4",  "L5",  "L6",  "L7",  "L8",  "L9",  "L10", "L11", "L12", "L13",
      "L14", "L15", "L16", "L17", "L18", "L19", "L20", "L21", "L22", "L23", "L24", "L25"},
     24,
     3},
    {"the last cell of the screen scrolls at once, leaving the last row blank",
     std::string(24, '\n') + EIGHTY,
     {"", "", "", "", "", "", "", "", "", "", "",     "", "",
      "", "", "", "", "", "", "", "", "", "", EIGHTY, ""},
     24,
     0},
};

TEST(textscreen, writing) {
    for (const writecase &c : WRITES) {
        textscreen t;
        textclear(t);
        textwrite(t, c.bytes.data(), c.bytes.size());
        for (int r = 0; r < TEXTROWS; r++) {
            // Rows past the end of the list must be compared too, as blank, or text left behind by
            // a scroll or a wrong wrap would go unseen.
            const std::string want = r < int(c.rows.size()) ? c.rows[r] : "";
            EXPECT_EQ(row(t, r), want) << c.what << ", row " << r;
        }
        EXPECT_EQ(t.row, c.row) << c.what;
        EXPECT_EQ(t.col, c.col) << c.what;
    }
}

TEST(textscreen, writteninpiecesasinone) {
    // printf hands the console a call's text at once; split anywhere, the
    // screen comes out the same.
    const std::string text = BANNER + "\t" + EIGHTY + lines(0, 30, "row ");
    // The reference, written in one call. The tab takes the cursor from column 20 to 24, so 56 of
    // the 80 x's finish row 7 and 24 go on row 8; the 30 line feeds after that scroll the screen
    // 14 times. A cut therefore has wrapping and scrolling still to come.
    textscreen whole;
    textclear(whole);
    textwrite(whole, text.data(), text.size());
    // 1 cuts after the first line feed, 47 just before the line feed that ends the title, 200
    // among the x's before they wrap, and the last leaves a single byte for the second call.
    for (size_t cut : {size_t(1), size_t(47), size_t(200), text.size() - 1}) {
        textscreen split;
        textclear(split);
        textwrite(split, text.data(), cut);
        textwrite(split, text.data() + cut, text.size() - cut);
        EXPECT_EQ(memcmp(split.cells, whole.cells, sizeof whole.cells), 0) << "cut at " << cut;
        EXPECT_EQ(split.row, whole.row);
        EXPECT_EQ(split.col, whole.col);
    }
}

// The pixels a cell should have: the glyph's bits from the top row down,
// the leftmost the top bit, light grey where set; the cursor's two lines full.
uint8_t expectedpixel(unsigned char ch, int y, int x, bool cursorhere) {
    // Tested before the glyph, so the cursor's lines are lit even over a byte that has none.
    if (cursorhere && (y == 13 || y == 14)) return 7;
    // Keeps ch - 32 inside the font table, which is indexed from the space; other bytes are
    // expected as an empty cell.
    if (ch < 32 || ch > 126) return 0;
    return (FONTGLYPHS[ch - 32][y] >> (7 - x)) & 1 ? 7 : 0;
}

struct drawcase {
    const char *what;
    std::string bytes;
    bool cursor;
};

const drawcase DRAWS[] = {
    {"the banner, cursor off", BANNER, false},
    {"the banner, cursor on after the prompt", BANNER, true},
    {"the corners and the middle of the screen",
     "A" + std::string(78, ' ') + "B" + std::string(23 * 80, ' ') + std::string(79, ' ') + "Z",
     true},
    {"every printable character, and some without a glyph",
     [] {
         std::string s;
         // These five bytes are acted on rather than stored, as WRITES shows, so a question mark
         // takes their place.
         for (int c = 0; c < 256; c++)
             s += char(c == '\n' || c == '\r' || c == '\b' || c == '\t' || c == '\a' ? '?' : c);
         return s;
     }(),
     true},
};

TEST(textscreen, drawing) {
    // A stride wider than the area, its spare bytes watched.
    constexpr int STRIDE = TEXTW + 24;
    // Neither of the two colours expected, 0 and 7, so a pixel textdraw skipped shows up as
    // clearly as a write beyond the text area.
    constexpr uint8_t UNTOUCHED = 0xee;
    for (const drawcase &c : DRAWS) {
        textscreen t;
        textclear(t);
        textwrite(t, c.bytes.data(), c.bytes.size());
        std::vector<uint8_t> px(size_t(STRIDE) * TEXTH, UNTOUCHED);
        textdraw(t, c.cursor, px.data(), STRIDE);
        // Stops a case after five wrong pixels, since one shifted glyph row could otherwise report
        // thousands.
        int wrong = 0;
        for (int y = 0; y < TEXTH && wrong < 5; y++) {
            for (int x = 0; x < STRIDE && wrong < 5; x++) {
                const int r = y / 16, col = x / 8;
                uint8_t want = UNTOUCHED;
                // Also guards the read of the cells: in the spare bytes col is already TEXTCOLS or
                // more, past the end of the row.
                if (x < TEXTW) {
                    const bool here = c.cursor && r == t.row && col == t.col;
                    want = expectedpixel(static_cast<unsigned char>(t.cells[r][col]), y % 16, x % 8,
                                         here);
                }
                if (px[size_t(y) * STRIDE + x] != want) {
                    ADD_FAILURE() << c.what << ": pixel (" << x << "," << y << ") is "
                                  << int(px[size_t(y) * STRIDE + x]) << ", not " << int(want);
                    wrong++;
                }
            }
        }
    }
}

TEST(textscreen, cursorliesonthecell) {
    // The cursor marks where the next byte goes, over what is there.
    textscreen t;
    textclear(t);
    // The second A replaces the first with the same letter, which leaves the cursor at column 1
    // with both letters intact.
    textwrite(t, "AB\rA", 4); // the cursor on the B
    std::vector<uint8_t> on(size_t(TEXTW) * TEXTH), off(on.size());
    textdraw(t, true, on.data(), TEXTW);
    textdraw(t, false, off.data(), TEXTW);
    for (int y = 0; y < TEXTH; y++) {
        for (int x = 0; x < TEXTW; x++) {
            const size_t i = size_t(y) * TEXTW + x;
            // Column 1 covers x from 8 to 15, and y needs no remainder because the cursor is on
            // row 0. Everywhere else the two drawings must agree, the rest of the B included.
            const bool cursorline = x >= 8 && x < 16 && (y == 13 || y == 14);
            if (cursorline)
                ASSERT_EQ(on[i], 7) << "cursor line at (" << x << "," << y << ")";
            else
                ASSERT_EQ(on[i], off[i]) << "beyond the cursor at (" << x << "," << y << ")";
        }
    }
}

} // namespace
