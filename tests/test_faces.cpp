// The faces the frame loop calls every frame (setcolor, line, kbhit, delay),
// inline halves and out-of-line halves together, on the real platform in this
// process: graphics drawn in memory with no view (drawingonly), standard
// input a pipe of the case's own. A byte written to the pipe reaches the key
// queue only when the pacer pumps, so the queue shows when the pacer had its
// turn.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/commandline.h"
#include "platform/console.h"
#include "platform/countdown.h"
#include "platform/graphics.h"
#include "platform/keep.h"
#include "platform/keyqueue.h"
#include "platform/pacer.h"
#include "platform/screen.h"
#include "platform/terminal/session.h"
#include "platform/terminal/stdinkeys.h"
#include "platform/timing.h"
#include "platform/view.h"

namespace fs = std::filesystem;

namespace {

// Which calls of a count started at start are the pacer's turn.
struct countcase {
    const char *what;
    unsigned start;
    int calls;
    std::vector<int> turns; // 1-based call numbers
};

const countcase COUNTS[] = {
    {"a full count: every 128th call", TICKSPERCHECK, 3 * 128 + 5, {128, 256, 384}},
    {"held at 1: the next call, then a full count again", 1, 200, {1, 129}},
    {"part way", 3, 140, {3, 131}},
};

TEST(countdown, turns) {
    for (const countcase &c : COUNTS) {
        unsigned left = c.start;
        std::vector<int> turns;
        for (int call = 1; call <= c.calls; call++)
            if (countdown(left)) turns.push_back(call);
        EXPECT_EQ(turns, c.turns) << c.what;
    }
}

const char *const NOTINITIALIZED = "\nBGI Error: Graphics not initialized (use 'initgraph')\n\n";

std::string readfile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class faces : public testing::Test {
  protected:
    int keys[2] = {-1, -1};
    fs::path folder;

    void SetUp() override {
        ASSERT_EQ(pipe(keys), 0);
        terminalreset(keys[0], STDOUT_FILENO);
        stdinreset(keys[0]);
        stdinstart();
        keyqueuereset();
        drawingonly();
        char name[] = "/tmp/draxum-faces-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        setenv("XDG_PICTURES_DIR", name, 1);
    }
    void TearDown() override {
        keepstop();
        terminalrestore();
        terminalreset(STDIN_FILENO, STDOUT_FILENO);
        stdinreset(STDIN_FILENO);
        keyqueuereset();
        close(keys[0]);
        close(keys[1]);
        unsetenv("XDG_PICTURES_DIR");
        fs::remove_all(folder);
    }
    void type(char byte) { ASSERT_EQ(write(keys[1], &byte, 1), 1); }
    std::string takeall() {
        std::string got;
        while (haskey()) got += char(takekey());
        return got;
    }
    // A pump is due again once a millisecond has passed since the last.
    static void letpumpfalldue() { usleep(2000); }

    // Calls call until the pacer has had its turn in it (the byte typed
    // before is then queued): the next turn is TICKSPERCHECK calls away.
    void toturn(const std::function<void()> &call) {
        type('s');
        letpumpfalldue();
        for (unsigned i = 0; i < TICKSPERCHECK && !haskey(); i++) call();
        ASSERT_EQ(takeall(), "s") << "no turn in " << TICKSPERCHECK << " calls";
    }
};

void aline() {
    setcolor(9);
    line(10, 20, 300, 400);
}

void akbhit() {
    kbhit();
}

struct facecase {
    const char *what;
    void (*call)();
    void (*other)(); // the other face with a count of its own
};

const facecase FACES[] = {
    {"line", aline, akbhit},
    {"kbhit", akbhit, aline},
};

TEST_F(faces, thepacerhasitsturnateach128thcallofeachfaceandatnoother) {
    for (const facecase &f : FACES) {
        SCOPED_TRACE(f.what);
        toturn(f.call);
        // The other face's calls leave this one's count alone.
        for (int i = 0; i < 100; i++) f.other();
        takeall();
        type('k');
        letpumpfalldue();
        for (unsigned i = 1; i < TICKSPERCHECK; i++) {
            f.call();
            ASSERT_FALSE(haskey()) << "pumped at call " << i;
        }
        f.call();
        EXPECT_EQ(takeall(), "k");
    }
}

TEST_F(faces, linescountontowardstheturnwhilegraphicsareclosed) {
    const view none = {"none", [] { return true; }, [] {},
                       [] {},  [] { return -1; },   [] { return int64_t(0); },
                       [] {}};
    toturn(aline);
    for (int i = 0; i < 50; i++) aline();
    setview(&none);
    closegraph();
    drawingonly();
    type('k');
    letpumpfalldue();
    for (unsigned i = 51; i < TICKSPERCHECK; i++) aline();
    EXPECT_FALSE(haskey());
    aline();
    EXPECT_EQ(takeall(), "k");
}

// How a key comes, and what getch then gives.
struct keycase {
    const char *what;
    std::function<void()> post;
    unsigned char got;
    bool staysafter; // kbhit still says a key waits once it is read
};

const keycase KEYS[] = {
    {"typed", [] { postkeys((const unsigned char *)"5", 1, KEY_TYPED); }, '5', false},
    {"streamed", [] { postkeys((const unsigned char *)"a", 1, KEY_STREAMED); }, 'a', false},
    {"Esc", [] { postkeys((const unsigned char *)"\x1b", 1, KEY_TYPED); }, 27, false},
    {"the view closed", [] { postquit(); }, 27, true},
};

TEST_F(faces, kbhitseesakeyatthecallafteritcomeswhereverthecountstands) {
    for (const keycase &k : KEYS) {
        for (unsigned after : {0u, 1u, 60u, TICKSPERCHECK - 2, TICKSPERCHECK - 1}) {
            SCOPED_TRACE(std::string(k.what) + " after " + std::to_string(after) + " calls");
            keyqueuereset();
            toturn(akbhit);
            for (unsigned i = 0; i < after; i++) ASSERT_EQ(kbhit(), 0);
            k.post();
            EXPECT_EQ(kbhit(), 1);
            EXPECT_EQ(kbhit(), 1) << "kbhit consumed it";
            EXPECT_EQ(getch(), k.got);
            EXPECT_EQ(kbhit(), k.staysafter ? 1 : 0);
        }
    }
}

TEST_F(faces, everykbhitisaframeofthepicturesname) {
    keepstart();
    for (int i = 0; i < 300; i++) {
        if (i == 100) postkeys((const unsigned char *)"7", 1, KEY_TYPED);
        if (kbhit()) {
            EXPECT_EQ(getch(), '7');
        }
    }
    const unsigned char f12[2] = {0, 134};
    postkeys(f12, 2, KEY_TYPED);
    testing::internal::CaptureStderr();
    EXPECT_EQ(kbhit(), 0) << "F12 is no key of the demo's";
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::exists(folder / "draxum-301.png"));
}

TEST_F(faces, eachlineisdrawninthecoloursetbeforeit) {
    clearscreen();
    // Across the pacer's turns too: a pixel each, its colour from the x.
    for (int x = 0; x < 3 * int(TICKSPERCHECK); x++) {
        setcolor(1 + x % 15);
        line(x, 100, x, 100);
    }
    const uint8_t *row = screenpixels() + 100 * SCREENW;
    for (int x = 0; x < 3 * int(TICKSPERCHECK); x++) ASSERT_EQ(row[x], 1 + x % 15) << "x " << x;
}

TEST(delay, apausewaitsitout) {
    delay(0);
    const int64_t start = nowns();
    delay(1);
    EXPECT_GE(nowns() - start, NS_PER_MS);
}

// --speed's pause stands in for 0, from the first frame on. In a process of
// its own, as the first delay there is the one that looks.
TEST(delay, zerotakesthespeedkeyspause) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            launchoptions options = launched();
            options.startpause = 4;
            setlaunched(options);
            for (int frame = 0; frame < 3; frame++) {
                const int64_t start = nowns();
                delay(0);
                if (nowns() - start < 4 * NS_PER_MS) _exit(1);
            }
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// Drawing once graphics are closed: the old text on standard output and status
// 255, by either call, however far the line count had gone.
struct closedcase {
    const char *what;
    int linesbefore;
    void (*draw)();
};

const closedcase CLOSED[] = {
    {"setcolor", 0, [] { setcolor(3); }},
    {"line", 0, [] { line(1, 2, 3, 4); }},
    {"line, after lines", 60, [] { line(1, 2, 3, 4); }},
    {"line, at what would be the pacer's turn", int(TICKSPERCHECK) - 1, [] { line(1, 2, 3, 4); }},
};

TEST_F(faces, drawingoncegraphicsareclosedfailswiththeoldtext) {
    const view none = {"none", [] { return true; }, [] {},
                       [] {},  [] { return -1; },   [] { return int64_t(0); },
                       [] {}};
    for (const closedcase &c : CLOSED) {
        SCOPED_TRACE(c.what);
        drawingonly();
        toturn(aline);
        for (int i = 0; i < c.linesbefore; i++) aline();
        setview(&none);
        closegraph();
        const fs::path out = folder / "stdout";
        EXPECT_EXIT(
            {
                if (!freopen(out.c_str(), "w", stdout)) _exit(3);
                c.draw();
                _exit(0);
            },
            testing::ExitedWithCode(255), "");
        EXPECT_EQ(readfile(out), NOTINITIALIZED);
    }
}

} // namespace
