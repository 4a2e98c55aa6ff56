// What the renderer's tests share; see rendertest.h.
#include "rendertest.h"

#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "demo/frame.h"
#include "model/bouncingline.h"
#include "platform/graphics.h"

// Turns what the drawing code and the built program leave behind into plain values that a test can
// compare. afterframes draws into the screen in memory and thescreen copies it; cropped cuts and
// enlarges a part of such a copy. For files, playapng walks the chunks, rebuilds each frame as a
// small PNG and has readpng decode it onto a running canvas. For processes, runrender forks the
// program, waits for it and gathers its output from log files, while listing, writinginto and
// removeall look after the directory it worked in.
bytes thescreen() {
    return bytes(screenpixels(), screenpixels() + SCREENW * SCREENH);
}

// With background 0 nothing is painted beforehand. The copy is taken after closegraph, so this
// relies on the screen memory keeping its picture once the graphics session has ended.
bytes afterframes(int n, int background) {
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

// Dividing the output position by scale finds the source pixel: at scale 3, output columns 0 to 2
// read source column x and columns 3 to 5 read x + 1. Nothing is clipped, so the rectangle must
// lie within the screen.
bytes cropped(const bytes &screen, int x, int y, int w, int h, int scale) {
    bytes out(size_t(w) * size_t(scale) * size_t(h) * size_t(scale));
    size_t at = 0;
    for (int row = 0; row < h * scale; ++row)
        for (int col = 0; col < w * scale; ++col)
            out[at++] = screen[size_t(y + row / scale) * SCREENW + size_t(x + col / scale)];
    return out;
}

// Most significant byte first, as PNG stores numbers: 0, 0, 1, 2 gives 258. Each byte is widened
// before its shift, as a top byte of 128 or more would not fit a signed int. Four bytes must be
// readable at p.
uint32_t get32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The inverse of get32: 258 is appended as 0, 0, 1, 2. shift has to be signed, or the loop would
// not end after the last byte.
void put32(bytes &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

namespace {

struct readsource {
    const bytes *data;
    size_t at;
};

// libpng has no way to accept a short read, so running out must go through png_error, which jumps
// to the setjmp in readpng and does not return; the copy is then not reached.
void readbytes(png_structp png, png_bytep to, size_t n) {
    auto *src = static_cast<readsource *>(png_get_io_ptr(png));
    if (src->at + n > src->data->size()) png_error(png, "read past the end");
    memcpy(to, src->data->data() + src->at, n);
    src->at += n;
}

} // namespace

// Palette entries are appended, so p should come in fresh. On false it may be partly filled. One
// byte is allotted per pixel, which suits palette images.
bool readpng(const bytes &file, picture &p) {
    readsource src = {&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 on the direct call and nonzero when libpng jumps back, so errors in the calls
    // below all leave through this branch.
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
    // Spreads indices of 1, 2 or 4 bits to a byte each, so that a row fills p.w bytes. It must be
    // set before png_read_update_info; p.depth was taken earlier and stays the file's own.
    png_set_packing(png);
    png_read_update_info(png, info);
    p.pixels.assign(size_t(p.w) * size_t(p.h), 0);
    for (int y = 0; y < p.h; ++y)
        png_read_row(png, p.pixels.data() + size_t(y) * size_t(p.w), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Entries past the first NCOLORS are ignored, which leaves room for an extra one such as a
// transparent index.
bool samepalette(const std::vector<rgb> &palette) {
    if (palette.size() < NCOLORS) return false;
    for (int i = 0; i < NCOLORS; ++i)
        if (palette[i].r != PALETTE[i].r || palette[i].g != PALETTE[i].g ||
            palette[i].b != PALETTE[i].b)
            return false;
    return true;
}

void playapng(const bytes &file, animation &anim) {
    static const uint8_t SIG[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    ASSERT_GE(file.size(), 8u);
    ASSERT_EQ(0, memcmp(file.data(), SIG, 8));
    bytes ihdr, plte, trns;
    bytes canvas;
    uint32_t sequence = 0;
    // The frame being gathered: fcTL fills and opens it, IDAT or fdAT append to data, and finish
    // closes it.
    struct {
        uint32_t w, h, x, y;
        int blend;
        bytes data;
        bool open = false;
    } frame;
    // A frame's data may span several chunks, so it is complete only when the next fcTL or IEND
    // arrives. At the first fcTL none is open and this does nothing. A failed ASSERT in here
    // leaves the lambda, not playapng.
    auto finish = [&]() {
        if (!frame.open) return;
        frame.open = false;
        bytes png(SIG, SIG + 8);
        // The length counts the data alone, but the CRC also covers the four type bytes, so at
        // marks where the type starts.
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
        // Frames share the file's depth, colour type and methods, the header bytes after width and
        // height; only the size differs.
        header.insert(header.end(), ihdr.begin() + 8, ihdr.end());
        chunk("IHDR", header);
        chunk("PLTE", plte);
        if (!trns.empty()) chunk("tRNS", trns);
        chunk("IDAT", frame.data);
        chunk("IEND", {});
        picture p;
        ASSERT_TRUE(readpng(png, p)) << "frame " << anim.canvases.size();
        ASSERT_LE(frame.x + frame.w, uint32_t(anim.w));
        ASSERT_LE(frame.y + frame.h, uint32_t(anim.h));
        for (uint32_t y = 0; y < frame.h; ++y)
            for (uint32_t x = 0; x < frame.w; ++x) {
                const uint8_t index = p.pixels[y * frame.w + x];
                // tRNS may be shorter than the palette, and indices beyond it are opaque: with
                // entries 255, 0, index 1 is clear and index 2 is not.
                const bool clear = index < trns.size() && trns[index] == 0;
                ASSERT_TRUE(index < NCOLORS || clear) << "index " << int{index};
                // Blend 0 replaces what was there, so a clear pixel resets the canvas to 0;
                // otherwise a clear pixel keeps what earlier frames drew.
                if (frame.blend == 0 || !clear)
                    canvas[(frame.y + y) * uint32_t(anim.w) + frame.x + x] = clear ? 0 : index;
            }
        anim.canvases.push_back(canvas);
    };
    // A chunk takes 12 bytes besides its data: length, type and CRC. An IHDR at 8 with 13 bytes of
    // data puts the next chunk at 33.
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
            anim.w = int(get32(&data[0]));
            anim.h = int(get32(&data[4]));
            canvas.assign(size_t(anim.w) * size_t(anim.h), 0);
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
                EXPECT_EQ(frame.w, uint32_t(anim.w));
                EXPECT_EQ(frame.h, uint32_t(anim.h));
            }
        } else if (type == "IDAT") {
            // After the first fcTL it is the first frame; before any, an
            // image of its own.
            EXPECT_TRUE(anim.canvases.empty()) << "IDAT after the first frame";
            if (frame.open) {
                anim.imageisframe = true;
                frame.data.insert(frame.data.end(), data.begin(), data.end());
            }
        } else if (type == "fdAT") {
            EXPECT_EQ(get32(&data[0]), sequence++);
            // The first four bytes are the sequence number; what follows continues the same
            // compressed stream as IDAT would.
            frame.data.insert(frame.data.end(), data.begin() + 4, data.end());
        } else if (type == "IEND") {
            finish();
            EXPECT_EQ(at, file.size()) << "bytes after IEND";
        }
    }
    EXPECT_EQ(anim.announced, anim.canvases.size());
}

// Index i is column i % w of row i / w: with w 640, index 1285 is reported as (5,2).
std::string firstdifference(const bytes &got, const bytes &want, int w) {
    if (got.size() != want.size()) return "sizes differ";
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "(" + std::to_string(i % size_t(w)) + "," + std::to_string(i / size_t(w)) +
                   ") is " + std::to_string(got[i]) + ", should be " + std::to_string(want[i]);
    return "none";
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Output goes to files, not pipes, so a talkative child cannot block on a full pipe while the
// parent waits. Output sent to the caller's own descriptor leaves out or err empty. If no log
// directory can be made, status stays -1.
run runrender(const std::vector<std::string> &args, const std::string &dir,
              const runoptions &options) {
    char logs[] = "/tmp/test_render_logs_XXXXXX";
    if (!mkdtemp(logs)) return {};
    const std::string out = std::string(logs) + "/out", err = std::string(logs) + "/err";
    std::vector<char *> argv = {const_cast<char *>(options.binary)};
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // Made before the fork: the child of a process with threads may only
    // call what is safe in a signal handler.
    // The ones given first, as getenv takes the first of a name.
    std::vector<char *> envp;
    for (const auto &e : options.env) envp.push_back(const_cast<char *>(e.c_str()));
    for (char **e = environ; *e; e++) envp.push_back(*e);
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = options.outfd >= 0 ? options.outfd
                                         : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = options.errfd >= 0 ? options.errfd
                                         : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // 120 means the set-up failed and 121 below that execve did. _exit keeps the child from
        // flushing its copy of the parent's stdio buffers.
        if (o < 0 || e < 0 || chdir(dir.c_str()) != 0) _exit(120);
        dup2(o, 1);
        dup2(e, 2);
        umask(022);
        const rlimit nocore = {0, 0};
        setrlimit(RLIMIT_CORE, &nocore);
        // This binds the log files too. A write past the limit raises SIGXFSZ, which ends the
        // program by default and then shows in signal.
        const rlimit files = {options.filelimit, options.filelimit};
        setrlimit(RLIMIT_FSIZE, &files);
        execve(argv[0], argv.data(), envp.data());
        _exit(121);
    }
    // The child is not yet reaped here, so pid still names it even if it has already ended.
    if (options.meanwhile) options.meanwhile(pid);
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

// prefix is empty or ends in a slash. A directory that cannot be opened counts as empty.
std::set<std::string> listing(const std::string &dir, const std::string &prefix) {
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

// The set sorts a directory before its contents, "a" before "a/b", so going backwards empties each
// directory before removing it.
void removeall(const std::string &dir) {
    const auto names = listing(dir);
    for (auto it = names.rbegin(); it != names.rend(); ++it) remove((dir + "/" + *it).c_str());
    rmdir(dir.c_str());
}

bool writinginto(pid_t pid, const std::string &dir) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (int i = 0; i < 2000; ++i) {
        if (DIR *d = opendir(fds.c_str())) {
            bool found = false;
            while (const dirent *e = readdir(d)) {
                char target[PATH_MAX];
                // readlink writes no closing zero, hence the spare byte. It fails for "." and
                // "..", which are no links, and for a descriptor closed since readdir saw it.
                const ssize_t n =
                    readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
                if (n <= 0) continue;
                target[n] = '\0';
                // The added slash keeps /tmp/ab from matching when dir is /tmp/a.
                found = found || std::string(target).rfind(dir + "/", 0) == 0;
            }
            closedir(d);
            if (found) return true;
        }
        usleep(10000);
    }
    return false;
}

void renderer::SetUp() {
    char name[] = "/tmp/test_render_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
}

bytes renderer::filein(const std::string &name) const {
    const std::string text = slurp(path(name));
    return bytes(text.begin(), text.end());
}
