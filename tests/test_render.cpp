// The picture renderer's pictures: the demo's frames on the screen in memory,
// and its PNG and APNG files read back with libpng, at every scale and crop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <png.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "demo/frame.h"
#include "model/bouncingline.h"
#include "platform/graphics.h"
#include "platform/screen.h"
#include "render/picture.h"
#include "rendertest.h"

namespace {

uint8_t pixelat(const bytes &screen, int x, int y) {
    return screen[size_t(y) * SCREENW + size_t(x)];
}

bool onscreen(int x, int y) {
    return x >= 0 && x < SCREENW && y >= 0 && y < SCREENH;
}

// The model's two lines as frame n draws them.
void modelat(int n, bouncingline &first, bouncingline &second) {
    first = makefirstline();
    second = makesecondline();
    for (int i = 0; i < n; ++i) {
        moveline(first);
        moveline(second);
        cyclecolor(first);
        cyclecolor(second);
    }
}

// Frames 0 and 1 pixel by pixel, over a white screen so the first line's
// black shows; nothing else on the screen may change.
TEST(frames, firstframesbyhand) {
    struct pixel {
        int x, y, color;
    };
    const struct {
        int frames;
        std::vector<pixel> drawn;
    } cases[] = {
        {1, {{10, 10, 0}, {25, 25, 1}}},
        {2,
         {{10, 10, 0},
          {25, 25, 1},
          {12, 12, 0},
          {13, 13, 0},
          {30, 30, 1},
          {31, 31, 1},
          {32, 32, 1},
          {33, 33, 1},
          {34, 34, 1},
          {35, 35, 1}}},
    };
    for (const auto &c : cases) {
        bytes want(size_t(SCREENW) * SCREENH, 15);
        for (pixel p : c.drawn) want[size_t(p.y) * SCREENW + size_t(p.x)] = uint8_t(p.color);
        const bytes got = afterframes(c.frames, 15);
        EXPECT_EQ(got, want) << c.frames << " frames: " << firstdifference(got, want);
    }
}

// Frames at and past the colour changes: the pixels the last frame changed
// are in the colours the model gives its lines there, the second line is on
// top at its own endpoints, and the first line shows at its endpoints where
// the second does not pass.
TEST(frames, lastlinesinthemodelscolours) {
    // The last frame drawn: the second line's first change (31), the first
    // line's (121), both lines well into their cycles, the first line's
    // wrap back to 0 (1815).
    for (int last : {31, 121, 500, 1815, 4321}) {
        SCOPED_TRACE("frame " + std::to_string(last));
        bouncingline first, second;
        modelat(last, first, second);
        const bytes before = afterframes(last);
        const bytes after = afterframes(last + 1);
        int changed = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            if (after[i] == before[i]) continue;
            ++changed;
            ASSERT_TRUE(after[i] == first.color || after[i] == second.color)
                << "(" << i % SCREENW << "," << i / SCREENW << ") is " << int{after[i]};
        }
        EXPECT_GT(changed, 0);

        int checked = 0;
        for (auto [x, y] : {std::pair{second.x1, second.y1}, std::pair{second.x2, second.y2}}) {
            if (!onscreen(x, y)) continue;
            EXPECT_EQ(pixelat(after, x, y), second.color) << "second line at " << x << "," << y;
            ++checked;
        }
        const int left = std::min(second.x1, second.x2), right = std::max(second.x1, second.x2);
        const int top = std::min(second.y1, second.y2), bottom = std::max(second.y1, second.y2);
        for (auto [x, y] : {std::pair{first.x1, first.y1}, std::pair{first.x2, first.y2}}) {
            const bool undersecond = x >= left && x <= right && y >= top && y <= bottom;
            if (!onscreen(x, y) || undersecond) continue;
            EXPECT_EQ(pixelat(after, x, y), first.color) << "first line at " << x << "," << y;
            ++checked;
        }
        EXPECT_GE(checked, 2) << "the frame shows too little to check";
    }
}

// The encoder alone: the PNG libpng reads back is the screen, index for
// index, in the palette, 4 bits a pixel; a block of it by its stride too.
TEST(png, readsbackasthescreen) {
    const bytes screen = afterframes(3000);
    const struct {
        int x, y, w, h;
    } blocks[] = {{0, 0, SCREENW, SCREENH}, {101, 37, 333, 211}, {639, 479, 1, 1}};
    for (const auto &b : blocks) {
        bytes file;
        ASSERT_TRUE(encodepng(screen.data() + b.y * SCREENW + b.x, SCREENW, b.w, b.h, 1, file));
        picture p;
        ASSERT_TRUE(readpng(file, p));
        EXPECT_EQ(p.w, b.w);
        EXPECT_EQ(p.h, b.h);
        EXPECT_EQ(p.depth, 4);
        EXPECT_EQ(p.colortype, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(p.palette.size(), size_t(NCOLORS));
        EXPECT_TRUE(samepalette(p.palette));
        bytes want;
        for (int y = b.y; y < b.y + b.h; ++y)
            want.insert(want.end(), screen.begin() + y * SCREENW + b.x,
                        screen.begin() + y * SCREENW + b.x + b.w);
        EXPECT_EQ(p.pixels, want) << b.w << "x" << b.h << " at " << b.x << "," << b.y;
    }
}

// A frame that changes nothing still makes a valid frame that changes nothing.
TEST(png, previewofanunchangedscreen) {
    const bytes screen = afterframes(700);
    apngwriter w;
    apngbegin(w, 3, {0, 0, SCREENW, SCREENH, 1});
    bytes frames;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(apngframe(w, screen.data(), 40, frames));
    bytes file;
    ASSERT_TRUE(apnghead(w, screen.data(), file));
    file.insert(file.end(), frames.begin(), frames.end());
    apngend(file);
    animation anim;
    playapng(file, anim);
    ASSERT_EQ(anim.canvases.size(), 3u);
    for (const auto &canvas : anim.canvases) EXPECT_EQ(canvas, screen);
}

// The file's own image is the one given to its head, not the first frame,
// and plays no part in the animation: a crop at a scale, to see that the
// head's image is made as the frames are.
TEST(png, previewimageoutsidetheanimation) {
    const bytes early = afterframes(20), late = afterframes(900);
    const picturearea area = {100, 50, 300, 200, 2};
    apngwriter w;
    apngbegin(w, 2, area);
    bytes frames;
    ASSERT_TRUE(apngframe(w, early.data(), 40, frames));
    ASSERT_TRUE(apngframe(w, late.data(), 40, frames));
    bytes file;
    ASSERT_TRUE(apnghead(w, late.data(), file));
    file.insert(file.end(), frames.begin(), frames.end());
    apngend(file);
    animation anim;
    playapng(file, anim);
    EXPECT_FALSE(anim.imageisframe);
    ASSERT_EQ(anim.canvases.size(), 2u);
    picture p;
    ASSERT_TRUE(readpng(file, p));
    ASSERT_EQ(p.w, area.w * area.scale);
    ASSERT_EQ(p.h, area.h * area.scale);
    EXPECT_EQ(p.pixels, anim.canvases[1]);
    EXPECT_NE(p.pixels, anim.canvases[0]);
    bytes want;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            want.push_back(late[size_t(area.y + y / 2) * SCREENW + size_t(area.x + x / 2)]);
    EXPECT_EQ(p.pixels, want) << firstdifference(p.pixels, want, p.w);
}

// The program's still: the screen after FRAMES frames, read back, in a file
// that replaced what was there, with the mode a new file gets.
TEST_F(renderer, stillisthescreenafterframes) {
    for (int frames : {0, 1, 2, 122, 2500}) {
        SCOPED_TRACE(std::to_string(frames) + " frames");
        std::ofstream(dir + "/still.png") << "not a picture";
        const run r = runrender({std::to_string(frames), "still.png"}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(listing(dir), std::set<std::string>{"still.png"});
        struct stat st;
        ASSERT_EQ(stat((dir + "/still.png").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
        picture p;
        ASSERT_TRUE(readpng(filein("still.png"), p));
        ASSERT_EQ(p.w, SCREENW);
        ASSERT_EQ(p.h, SCREENH);
        EXPECT_TRUE(samepalette(p.palette));
        const bytes want = afterframes(frames);
        EXPECT_EQ(p.pixels, want) << firstdifference(p.pixels, want);
    }
}

// The program's preview: every K-th frame and the last, each canvas the
// screen after that many frames, playing forever; a reader without
// animation (libpng, which reads the file's own image alone) sees the
// program's still after the last frame, and that image is no frame.
TEST_F(renderer, previewplaysthoseframes) {
    const struct {
        int frames, every;
        std::vector<int> shown;
    } cases[] = {
        {35, 10, {10, 20, 30, 35}},         {30, 10, {10, 20, 30}}, {3, 7, {3}}, {0, 5, {0}},
        {1000, 250, {250, 500, 750, 1000}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " --every " + std::to_string(c.every));
        const run r = runrender(
            {std::to_string(c.frames), "preview.png", "--every", std::to_string(c.every)}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const bytes file = filein("preview.png");
        animation anim;
        playapng(file, anim);
        ASSERT_EQ(anim.canvases.size(), c.shown.size());
        EXPECT_EQ(anim.plays, 0u);
        for (size_t i = 0; i < c.shown.size(); ++i) {
            const bytes want = afterframes(c.shown[i]);
            EXPECT_EQ(anim.canvases[i], want)
                << "picture " << i << ": " << firstdifference(anim.canvases[i], want);
            EXPECT_EQ(anim.delays[i], i + 1 == c.shown.size() ? 2000 : 40);
        }
        EXPECT_FALSE(anim.imageisframe);
        picture p;
        ASSERT_TRUE(readpng(file, p));
        EXPECT_TRUE(samepalette(p.palette));
        ASSERT_EQ(runrender({std::to_string(c.frames), "still.png"}, dir).status, 0);
        picture still;
        ASSERT_TRUE(readpng(filein("still.png"), still));
        EXPECT_EQ(p.pixels, still.pixels) << firstdifference(p.pixels, still.pixels);
    }
}

// --scale and --crop through the program: every pixel of a still is the
// pixel of the program's own 1x picture that it stands for, and so is every
// canvas of a preview, its frames' boxes scaled and offset with it.
TEST_F(renderer, scaledandcroppedarepixelexact) {
    const struct {
        std::vector<std::string> options;
        int x, y, w, h, scale;
        bool preview;
    } cases[] = {
        {{"--scale", "2"}, 0, 0, SCREENW, SCREENH, 2, true},
        {{"--scale", "3"}, 0, 0, SCREENW, SCREENH, 3, true},
        {{"--scale", "16"}, 0, 0, SCREENW, SCREENH, 16, false},
        {{"--scale", "1"}, 0, 0, SCREENW, SCREENH, 1, true},
        {{"--crop", "196,224,128,128"}, 196, 224, 128, 128, 1, true},
        {{"--crop", "0,0,1,1", "--scale", "5"}, 0, 0, 1, 1, 5, true},
        {{"--scale", "3", "--crop", "600,400,40,80"}, 600, 400, 40, 80, 3, true},
    };
    // The program's own pictures at 1x: the still, and the preview's canvases.
    ASSERT_EQ(runrender({"1500", "one.png"}, dir).status, 0);
    ASSERT_EQ(runrender({"1500", "one.apng", "--every", "500"}, dir).status, 0);
    picture still;
    ASSERT_TRUE(readpng(filein("one.png"), still));
    animation played;
    playapng(filein("one.apng"), played);
    ASSERT_EQ(played.canvases.size(), 3u);

    for (const auto &c : cases) {
        std::string call;
        for (const auto &o : c.options) call += " " + o;
        SCOPED_TRACE(call);
        const int w = c.w * c.scale, h = c.h * c.scale;
        std::vector<std::string> args = {"1500", "big.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const run r = runrender(args, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        picture p;
        ASSERT_TRUE(readpng(filein("big.png"), p));
        ASSERT_EQ(p.w, w);
        ASSERT_EQ(p.h, h);
        EXPECT_EQ(p.depth, 4);
        EXPECT_TRUE(samepalette(p.palette));
        const bytes want = cropped(still.pixels, c.x, c.y, c.w, c.h, c.scale);
        EXPECT_EQ(p.pixels, want) << firstdifference(p.pixels, want, w);
        if (!c.preview) continue;

        args[1] = "big.apng";
        args.insert(args.end(), {"--every", "500"});
        ASSERT_EQ(runrender(args, dir).status, 0);
        animation anim;
        playapng(filein("big.apng"), anim);
        ASSERT_EQ(anim.w, w);
        ASSERT_EQ(anim.h, h);
        ASSERT_EQ(anim.canvases.size(), played.canvases.size());
        for (size_t i = 0; i < anim.canvases.size(); ++i) {
            const bytes canvas = cropped(played.canvases[i], c.x, c.y, c.w, c.h, c.scale);
            EXPECT_EQ(anim.canvases[i], canvas)
                << "picture " << i << ": " << firstdifference(anim.canvases[i], canvas, w);
        }
    }
}

} // namespace
