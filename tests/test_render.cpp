// The picture renderer: the demo's frames on the screen in memory, its PNG and
// APNG files read back with libpng, and the program's errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <png.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "demo/frame.h"
#include "model/bouncingline.h"
#include "platform/graphics.h"
#include "platform/screen.h"
#include "render/picture.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes thescreen() {
    return bytes(screenpixels(), screenpixels() + SCREENW * SCREENH);
}

uint8_t pixelat(const bytes &screen, int x, int y) {
    return screen[size_t(y) * SCREENW + size_t(x)];
}

bool onscreen(int x, int y) {
    return x >= 0 && x < SCREENW && y >= 0 && y < SCREENH;
}

// The demo's first n frames, as the renderer runs them, on a screen painted
// background first so that lines in black show.
bytes afterframes(int n, int background = 0) {
    int driver = VGA;
    int mode = VGAHI;
    initgraph(&driver, &mode, BGIPATH);
    for (int y = 0; y < SCREENH && background != 0; ++y) drawline(0, y, SCREENW - 1, y, background);
    bouncingline first = makefirstline();
    bouncingline second = makesecondline();
    for (int i = 0; i < n; ++i) drawframe(first, second);
    closegraph();
    return thescreen();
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

uint32_t get32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void put32(bytes &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// A PNG as libpng reads it, one palette index a byte.
struct picture {
    int w = 0, h = 0, depth = 0, colortype = 0;
    std::vector<rgb> palette;
    bytes alpha; // the tRNS entries, if any
    bytes pixels;
};

struct readsource {
    const bytes *data;
    size_t at;
};

void readbytes(png_structp png, png_bytep to, size_t n) {
    auto *src = static_cast<readsource *>(png_get_io_ptr(png));
    if (src->at + n > src->data->size()) png_error(png, "read past the end");
    memcpy(to, src->data->data() + src->at, n);
    src->at += n;
}

bool readpng(const bytes &file, picture &p) {
    readsource src = {&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, readbytes);
    png_read_info(png, info);
    p.w = int(png_get_image_width(png, info));
    p.h = int(png_get_image_height(png, info));
    p.depth = png_get_bit_depth(png, info);
    p.colortype = png_get_color_type(png, info);
    png_colorp colors = nullptr;
    int ncolors = 0;
    if (png_get_PLTE(png, info, &colors, &ncolors))
        for (int i = 0; i < ncolors; ++i)
            p.palette.push_back({colors[i].red, colors[i].green, colors[i].blue});
    png_bytep trans = nullptr;
    int ntrans = 0;
    if (png_get_tRNS(png, info, &trans, &ntrans, nullptr)) p.alpha.assign(trans, trans + ntrans);
    png_set_packing(png);
    png_read_update_info(png, info);
    p.pixels.assign(size_t(p.w) * size_t(p.h), 0);
    for (int y = 0; y < p.h; ++y)
        png_read_row(png, p.pixels.data() + size_t(y) * size_t(p.w), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool samepalette(const std::vector<rgb> &palette) {
    if (palette.size() < NCOLORS) return false;
    for (int i = 0; i < NCOLORS; ++i)
        if (palette[i].r != PALETTE[i].r || palette[i].g != PALETTE[i].g ||
            palette[i].b != PALETTE[i].b)
            return false;
    return true;
}

// An APNG played as a browser plays it: every frame's canvas and delay.
struct animation {
    uint32_t announced = 0, plays = 0;
    std::vector<bytes> canvases;
    std::vector<int> delays;
};

// Walks the chunks (checking every CRC and the one sequence of fcTL and
// fdAT numbers), turns each frame's data back into a PNG of its own for
// libpng, and draws it over the canvas as the frame asks.
void playapng(const bytes &file, animation &anim) {
    static const uint8_t SIG[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    ASSERT_GE(file.size(), 8u);
    ASSERT_EQ(0, memcmp(file.data(), SIG, 8));
    bytes ihdr, plte, trns;
    bytes canvas(size_t(SCREENW) * SCREENH, 0);
    uint32_t sequence = 0;
    struct {
        uint32_t w, h, x, y;
        int blend;
        bytes data;
        bool open = false;
    } frame;
    auto finish = [&]() {
        if (!frame.open) return;
        frame.open = false;
        bytes png(SIG, SIG + 8);
        auto chunk = [&png](const char *type, const bytes &data) {
            put32(png, uint32_t(data.size()));
            const size_t at = png.size();
            png.insert(png.end(), type, type + 4);
            png.insert(png.end(), data.begin(), data.end());
            put32(png, uint32_t(crc32(0, png.data() + at, uInt(data.size() + 4))));
        };
        bytes header;
        put32(header, frame.w);
        put32(header, frame.h);
        header.insert(header.end(), ihdr.begin() + 8, ihdr.end());
        chunk("IHDR", header);
        chunk("PLTE", plte);
        if (!trns.empty()) chunk("tRNS", trns);
        chunk("IDAT", frame.data);
        chunk("IEND", {});
        picture p;
        ASSERT_TRUE(readpng(png, p)) << "frame " << anim.canvases.size();
        ASSERT_LE(frame.x + frame.w, uint32_t(SCREENW));
        ASSERT_LE(frame.y + frame.h, uint32_t(SCREENH));
        for (uint32_t y = 0; y < frame.h; ++y)
            for (uint32_t x = 0; x < frame.w; ++x) {
                const uint8_t index = p.pixels[y * frame.w + x];
                const bool clear = index < trns.size() && trns[index] == 0;
                ASSERT_TRUE(index < NCOLORS || clear) << "index " << int{index};
                if (frame.blend == 0 || !clear)
                    canvas[(frame.y + y) * SCREENW + frame.x + x] = clear ? 0 : index;
            }
        anim.canvases.push_back(canvas);
    };
    for (size_t at = 8; at < file.size();) {
        ASSERT_LE(at + 12, file.size());
        const uint32_t length = get32(&file[at]);
        ASSERT_LE(at + 12 + length, file.size());
        const std::string type(file.begin() + long(at) + 4, file.begin() + long(at) + 8);
        const bytes data(file.begin() + long(at) + 8, file.begin() + long(at) + 8 + length);
        EXPECT_EQ(get32(&file[at + 8 + length]), crc32(0, &file[at + 4], uInt(length + 4)))
            << type << " at " << at;
        at += 12 + length;
        if (type == "IHDR") {
            ihdr = data;
        } else if (type == "PLTE") {
            plte = data;
        } else if (type == "tRNS") {
            trns = data;
        } else if (type == "acTL") {
            anim.announced = get32(&data[0]);
            anim.plays = get32(&data[4]);
        } else if (type == "fcTL") {
            finish();
            EXPECT_EQ(get32(&data[0]), sequence++);
            frame.w = get32(&data[4]);
            frame.h = get32(&data[8]);
            frame.x = get32(&data[12]);
            frame.y = get32(&data[16]);
            anim.delays.push_back(1000 * (data[20] << 8 | data[21]) / (data[22] << 8 | data[23]));
            EXPECT_EQ(data[24], 0) << "dispose";
            frame.blend = data[25];
            frame.data.clear();
            frame.open = true;
            if (anim.canvases.empty()) {
                EXPECT_EQ(frame.w, uint32_t(SCREENW));
                EXPECT_EQ(frame.h, uint32_t(SCREENH));
            }
        } else if (type == "IDAT") {
            EXPECT_TRUE(anim.canvases.empty()) << "IDAT belongs to the first frame";
            frame.data.insert(frame.data.end(), data.begin(), data.end());
        } else if (type == "fdAT") {
            EXPECT_EQ(get32(&data[0]), sequence++);
            frame.data.insert(frame.data.end(), data.begin() + 4, data.end());
        } else if (type == "IEND") {
            finish();
            EXPECT_EQ(at, file.size()) << "bytes after IEND";
        }
    }
    EXPECT_EQ(anim.announced, anim.canvases.size());
}

// Where a pixel differs, for a failure message.
std::string firstdifference(const bytes &got, const bytes &want) {
    if (got.size() != want.size()) return "sizes differ";
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "(" + std::to_string(i % SCREENW) + "," + std::to_string(i / SCREENW) + ") is " +
                   std::to_string(got[i]) + ", should be " + std::to_string(want[i]);
    return "none";
}

// What the program did: its exit status (or the signal that ended it), what it
// printed, and the directory it ran in afterwards.
struct run {
    int status = -1;
    int signal = 0;
    std::string out, err;
};

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The renderer, started in dir with the umask at 022; meanwhile, if given, is
// called with its pid before waiting for it.
run runrender(const std::vector<std::string> &args, const std::string &dir,
              const std::function<void(pid_t)> &meanwhile = nullptr) {
    char logs[] = "/tmp/test_render_logs_XXXXXX";
    if (!mkdtemp(logs)) return {};
    const std::string out = std::string(logs) + "/out", err = std::string(logs) + "/err";
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv = {const_cast<char *>(RENDERBINARY)};
        for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || chdir(dir.c_str()) != 0) _exit(120);
        dup2(o, 1);
        dup2(e, 2);
        umask(022);
        execv(argv[0], argv.data());
        _exit(121);
    }
    if (meanwhile) meanwhile(pid);
    int status = 0;
    waitpid(pid, &status, 0);
    run r;
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.out = slurp(out);
    r.err = slurp(err);
    unlink(out.c_str());
    unlink(err.c_str());
    rmdir(logs);
    return r;
}

// Every name under dir, recursively, as paths relative to it.
std::set<std::string> listing(const std::string &dir, const std::string &prefix = "") {
    std::set<std::string> names;
    DIR *d = opendir((dir + "/" + prefix).c_str());
    if (!d) return names;
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        names.insert(prefix + name);
        if (e->d_type == DT_DIR)
            for (const auto &sub : listing(dir, prefix + name + "/")) names.insert(sub);
    }
    closedir(d);
    return names;
}

void removeall(const std::string &dir) {
    const auto names = listing(dir);
    for (auto it = names.rbegin(); it != names.rend(); ++it) remove((dir + "/" + *it).c_str());
    rmdir(dir.c_str());
}

// A fresh directory to run the program in.
class renderer : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override {
        char name[] = "/tmp/test_render_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { removeall(dir); }

    bytes filein(const std::string &name) const {
        const std::string text = slurp(dir + "/" + name);
        return bytes(text.begin(), text.end());
    }
};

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
        ASSERT_TRUE(encodepng(screen.data() + b.y * SCREENW + b.x, SCREENW, b.w, b.h, file));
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
    apngbegin(w, 3);
    bytes file;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(apngframe(w, screen.data(), 40, file));
    apngend(file);
    animation anim;
    playapng(file, anim);
    ASSERT_EQ(anim.canvases.size(), 3u);
    for (const auto &canvas : anim.canvases) EXPECT_EQ(canvas, screen);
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
// animation sees the first.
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
        picture p;
        ASSERT_TRUE(readpng(file, p));
        EXPECT_EQ(p.pixels, anim.canvases[0]);
        EXPECT_TRUE(samepalette(p.palette));
    }
}

// Every way to call it wrongly: one line on standard error that names the
// problem, the status, and nothing left behind. The directory holds a
// subdirectory and a file to write into or over.
TEST_F(renderer, errors) {
    const struct {
        std::vector<std::string> args;
        int status;
        std::string names;
    } cases[] = {
        {{}, 2, "FRAMES and OUT are missing"},
        {{"5"}, 2, "OUT is missing"},
        {{"abc", "o.png"}, 2, "FRAMES 'abc' is not a whole number"},
        {{"12x", "o.png"}, 2, "FRAMES '12x' is not a whole number"},
        {{"+5", "o.png"}, 2, "FRAMES '+5' is not a whole number"},
        {{" 5", "o.png"}, 2, "FRAMES ' 5' is not a whole number"},
        {{"1.5", "o.png"}, 2, "FRAMES '1.5' is not a whole number"},
        {{"", "o.png"}, 2, "FRAMES is empty"},
        {{"-1", "o.png"}, 2, "FRAMES '-1' is negative"},
        {{"1000000001", "o.png"}, 2, "FRAMES '1000000001' is over 1000000000"},
        {{"99999999999999999999999", "o.png"}, 2, "is over 1000000000"},
        {{"5", ""}, 2, "OUT is empty"},
        {{"5", "o.png", "extra"}, 2, "extra argument 'extra'"},
        {{"5", "o.png", "--fast"}, 2, "unknown option '--fast'"},
        {{"-x", "5", "o.png"}, 2, "unknown option '-x'"},
        {{"5", "o.png", "--every"}, 2, "--every needs K"},
        {{"5", "o.png", "--every", "0"}, 2, "K '0' is below 1"},
        {{"5", "o.png", "--every", "x"}, 2, "K 'x' is not a whole number"},
        {{"5", "o.png", "--every", "-2"}, 2, "K '-2' is negative"},
        {{"5", "o.png", "--every", "2", "--every", "3"}, 2, "--every is given twice"},
        {{"5", "nodir/o.png"}, 1, "cannot write 'nodir/o.png': No such file or directory"},
        {{"5", "file/o.png"}, 1, "cannot write 'file/o.png': Not a directory"},
        {{"5", "sub"}, 1, "cannot write 'sub': Is a directory"},
        {{"5", "sub/"}, 1, "cannot write 'sub/'"},
        {{"5", "sub", "--every", "2"}, 1, "cannot write 'sub': Is a directory"},
    };
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    std::ofstream(dir + "/file") << "kept";
    const std::set<std::string> before = listing(dir);
    for (const auto &c : cases) {
        std::string call;
        for (const auto &a : c.args) call += " '" + a + "'";
        SCOPED_TRACE("draxum-render" + call);
        const run r = runrender(c.args, dir);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("draxum-render: ", 0), 0u) << r.err;
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(listing(dir), before);
        EXPECT_EQ(slurp(dir + "/file"), "kept");
    }
}

// Stopped in the middle of a long run, it takes its temporary file with it.
TEST_F(renderer, interruptedleavesnothing) {
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        const run r = runrender({"1000000000", "big.png", "--every", "1000"}, dir, [&](pid_t pid) {
            // Under way once its file is there (given up to 20 s to start).
            for (int i = 0; i < 2000 && listing(dir).empty(); ++i) usleep(10000);
            kill(pid, sig);
        });
        EXPECT_EQ(r.signal, sig) << r.err;
        EXPECT_EQ(listing(dir), std::set<std::string>{});
    }
}

} // namespace
