// The console in the window, from the program's side, with a view of our
// own standing in for the window: standard output on the text screen (and
// still where it went), initgraph keeping the view and taking the screen,
// the cursor blinking only in text mode, and closegraph showing the text
// again before the view closes. Each case runs in a process of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/pacer.h"
#include "platform/posix/textstream.h"
#include "platform/screen.h"
#include "platform/textconsole.h"
#include "platform/textfont.h"
#include "platform/view.h"

namespace {

// The stand-in: counts its calls and keeps what each present showed.
struct standin {
    int opens, closes, presents;
    std::vector<uint8_t> shown;
};

standin V;

const view STANDIN = {
    "standin",
    [] { return ++V.opens, true; },
    [] {},
    [] {
        V.presents++;
        V.shown.assign(screenpixels(), screenpixels() + SCREENW * SCREENH);
    },
    [] { return -1; },
    [] { return int64_t(16 * NS_PER_MS); },
    [] { V.closes++; },
};

constexpr int TEXTTOP = 40; // the 640x400 text area, centred in 640x480

// Whether the cell at (row, col) of pixels shows ch in light grey on black,
// the cursor's lines lit or not as said.
bool cellshows(const uint8_t *pixels, int row, int col, char ch, bool cursor = false) {
    for (int y = 0; y < 16; y++) {
        const uint8_t *p = pixels + (TEXTTOP + row * 16 + y) * SCREENW + col * 8;
        for (int x = 0; x < 8; x++) {
            bool lit = (FONTGLYPHS[ch - 32][y] << x) & 0x80;
            if (cursor && (y == 13 || y == 14)) lit = true;
            if (p[x] != (lit ? 7 : 0)) return false;
        }
    }
    return true;
}

// The row shows text and blanks after it; the cell at skip (the cursor's,
// when it may be on or off) is not looked at.
bool rowshows(const uint8_t *pixels, int row, const std::string &text, int skip = -1) {
    for (int c = 0; c < 80; c++)
        if (c != skip && !cellshows(pixels, row, c, c < int(text.size()) ? text[c] : ' '))
            return false;
    return true;
}

bool bandsblack(const uint8_t *pixels) {
    for (int y = 0; y < SCREENH; y++)
        if (y < TEXTTOP || y >= TEXTTOP + 400)
            for (int x = 0; x < SCREENW; x++)
                if (pixels[y * SCREENW + x]) return false;
    return true;
}

// Standard output before the console takes it: a file to read back. The
// test's own reports go there too meanwhile; a failed test's are passed on.
struct capture {
    FILE *file = tmpfile();
    FILE *was = stdout;
    capture() {
        V = standin{};
        stdout = file;
    }
    ~capture() {
        textstreamclose();
        textconsolereset();
        stdout = was;
        if (testing::Test::HasFailure()) fputs(text().c_str(), stdout);
        fclose(file);
    }
    std::string text() {
        fflush(file);
        rewind(file);
        std::string s;
        for (int c; (c = fgetc(file)) != EOF;) s += char(c);
        return s;
    }
};

TEST(textconsole, textthenpicturethentextagain) {
    capture out;
    textconsoleopen(&STANDIN);
    ASSERT_TRUE(textstreamopen());
    EXPECT_EQ(currentview(), &STANDIN);
    printf("\nHELLO\n");
    printf("\nPRESS A KEY");
    const uint8_t *px = screenpixels();
    EXPECT_TRUE(rowshows(px, 0, ""));
    EXPECT_TRUE(rowshows(px, 1, "HELLO"));
    EXPECT_TRUE(rowshows(px, 3, "PRESS A KEY", 11));
    EXPECT_TRUE(cellshows(px, 3, 11, ' ', true)) << "the cursor after the prompt";
    EXPECT_TRUE(bandsblack(px));
    // Where standard output went before still gets it all.
    EXPECT_EQ(out.text(), "\nHELLO\n\nPRESS A KEY");

    int driver = VGA, mode = VGAHI;
    initgraph(&driver, &mode, BGIPATH);
    EXPECT_EQ(driver, VGA);
    EXPECT_EQ(V.opens, 0) << "initgraph opened a view of its own";
    EXPECT_EQ(currentview(), &STANDIN);
    const std::vector<uint8_t> black(SCREENW * SCREENH, 0);
    EXPECT_EQ(memcmp(px, black.data(), black.size()), 0) << "initgraph left the text";

    // In graphics mode neither text nor the cursor reaches the picture.
    setcolor(14);
    line(0, 0, 639, 479);
    const std::vector<uint8_t> picture(px, px + SCREENW * SCREENH);
    printf("LATER\n");
    textconsolewait(nowns() + 2 * CURSORBLINKNS);
    EXPECT_EQ(memcmp(px, picture.data(), picture.size()), 0) << "the picture was drawn over";

    closegraph();
    EXPECT_EQ(V.closes, 1);
    EXPECT_EQ(currentview(), nullptr);
    // The text back as it was, what came meanwhile after it; and shown by
    // the view before it closed.
    ASSERT_FALSE(V.shown.empty());
    for (const uint8_t *p : {px, static_cast<const uint8_t *>(V.shown.data())}) {
        EXPECT_TRUE(rowshows(p, 1, "HELLO"));
        EXPECT_TRUE(rowshows(p, 3, "PRESS A KEYLATER"));
        EXPECT_TRUE(rowshows(p, 4, "", 0)) << "the cursor's row";
        EXPECT_TRUE(bandsblack(p)) << "the lines are still there";
    }
}

TEST(textconsole, cursorblinksinthewaitforakey) {
    capture out;
    textconsoleopen(&STANDIN);
    ASSERT_TRUE(textstreamopen());
    printf("A");
    ASSERT_TRUE(cellshows(screenpixels(), 0, 1, ' ', true));
    // Waits for a key that does not come: the view is shown the cursor on
    // and off, and the text beside it as it is, however late the wakes.
    // Twenty blinks' worth of waits guard against a hang.
    bool seen[2] = {false, false};
    const int64_t guard = nowns() + 20 * CURSORBLINKNS;
    while (!(seen[0] && seen[1]) && nowns() < guard) {
        textconsolewait(nowns() + CURSORBLINKNS / 4);
        if (V.shown.empty()) continue;
        const uint8_t *shown = V.shown.data();
        ASSERT_TRUE(cellshows(shown, 0, 0, 'A'));
        const bool on = cellshows(shown, 0, 1, ' ', true);
        ASSERT_TRUE(on || cellshows(shown, 0, 1, ' ', false)) << "the cursor's cell is neither";
        seen[on] = true;
    }
    EXPECT_TRUE(seen[true]) << "never shown with the cursor on";
    EXPECT_TRUE(seen[false]) << "never shown with the cursor off";
}

TEST(textconsole, nothingchangeswithoutit) {
    // A program that started with a terminal: closegraph closes at once and
    // the key wait is the pacer's own.
    V = standin{};
    EXPECT_FALSE(textconsoleback());
    setview(&STANDIN);
    int driver = VGA, mode = VGAHI;
    initgraph(&driver, &mode, BGIPATH);
    EXPECT_EQ(V.opens, 0);
    closegraph();
    EXPECT_EQ(V.closes, 1);
    EXPECT_EQ(V.presents, 0) << "the text screen was shown";
}

} // namespace
