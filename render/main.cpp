// draxum-render: the demo's own frames drawn on the screen in memory, with no
// window, no keys and no pauses, and written as a PNG: the screen after
// FRAMES frames, or with --every K an animated preview of every K-th frame.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#include "demo/frame.h"
#include "model/bouncingline.h"
#include "platform/arguments.h"
#include "platform/graphics.h"
#include "platform/screen.h"
#include "render/output.h"
#include "render/picture.h"
#include "render/progress.h"

namespace {

constexpr const char *USAGE =
    "usage: draxum-render FRAMES OUT.png [--every K] [--scale N] [--crop X,Y,W,H]";
constexpr const char *HELP =
    "Runs the first FRAMES frames of draxum on a 640x480 screen in memory, with\n"
    "no window and no pauses, and writes the screen to OUT as a PNG in the\n"
    "16-colour palette.\n"
    "\n"
    "  --every K       an animated PNG (APNG) instead: the screen after every\n"
    "                  K-th frame and after the last; viewers that do not\n"
    "                  animate show the last\n"
    "  --scale N       each pixel an N x N block, N from 1 to 16\n"
    "  --crop X,Y,W,H  only the W x H part of the screen from X,Y\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "\n"
    "OUT must end in .png or .apng, unless it is a device or a FIFO, which is\n"
    "written directly. A file at OUT is replaced whole, keeping its mode; a\n"
    "symlink is followed; a read-only file or a directory is refused.\n"
    "On a terminal, a job of more than a second shows its progress.\n"
    "\n"
    "Exit status: 0 written; 1 OUT could not be written; 2 a bad command line.\n";

constexpr int64_t MAXCOUNT = 1000000000;
// The preview plays 25 pictures a second and holds the last one a while
// before it starts over.
constexpr int PREVIEWMS = 40;
constexpr int LASTMS = 2000;
// Frames between two looks at the clock: about a third of a millisecond of
// drawing, against a clock read of tens of nanoseconds.
constexpr int64_t TICKFRAMES = 1024;

const char *outpath;

// The progress line, when standard error is a terminal.
struct {
    bool on;
    progress line;
} shown;

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void writeerr(const char *text, int n) {
    while (n > 0) {
        const ssize_t done = write(2, text, size_t(n));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        text += done;
        n -= int(done);
    }
}

void tick(int64_t done) {
    if (!shown.on) return;
    char text[256];
    writeerr(text, progresstick(shown.line, done, now(), text, sizeof text));
}

void clearprogress() {
    if (!shown.on) return;
    char text[256];
    writeerr(text, progressclear(shown.line, text, sizeof text));
}

[[noreturn]] void usageerror(const char *format, ...) {
    va_list args;
    va_start(args, format);
    fputs("draxum-render: ", stderr);
    vfprintf(stderr, format, args);
    fprintf(stderr, " (%s)\n", USAGE);
    va_end(args);
    exit(2);
}

[[noreturn]] void writeerror(const char *problem) {
    outputabandon();
    clearprogress();
    fprintf(stderr, "draxum-render: cannot write '%s': %s\n", quotepath(outpath).text, problem);
    exit(1);
}

void check(const char *problem) {
    if (problem) writeerror(problem);
}

// A whole number from min to max, digits only.
int64_t parsenumber(const char *name, const char *text, int64_t min, int64_t max) {
    if (text[0] == '\0') usageerror("%s is empty", name);
    if (text[0] == '-' && isdigit(static_cast<unsigned char>(text[1])))
        usageerror("%s '%s' is negative", name, quote(text).text);
    int64_t value = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (!isdigit(static_cast<unsigned char>(*p)))
            usageerror("%s '%s' is not a whole number", name, quote(text).text);
        if (value <= max) value = value * 10 + (*p - '0');
    }
    if (value > max) usageerror("%s '%s' is over %lld", name, quote(text).text, (long long)max);
    if (value < min) usageerror("%s '%s' is below %lld", name, quote(text).text, (long long)min);
    return value;
}

// X,Y,W,H: a part of the screen at least a pixel across.
picturearea parsecrop(const char *text) {
    char parts[4][16];
    int n = 0;
    const char *p = text;
    for (;; ++n) {
        const char *comma = strchr(p, ',');
        const size_t length = comma ? size_t(comma - p) : strlen(p);
        if (n == 4 || length >= sizeof parts[0])
            usageerror("--crop '%s' is not X,Y,W,H", quote(text).text);
        memcpy(parts[n], p, length);
        parts[n][length] = '\0';
        if (!comma) break;
        p = comma + 1;
    }
    if (n != 3) usageerror("--crop '%s' is not X,Y,W,H", quote(text).text);
    picturearea a;
    a.x = int(parsenumber("--crop X", parts[0], 0, SCREENW - 1));
    a.y = int(parsenumber("--crop Y", parts[1], 0, SCREENH - 1));
    a.w = int(parsenumber("--crop W", parts[2], 1, SCREENW - a.x));
    a.h = int(parsenumber("--crop H", parts[3], 1, SCREENH - a.y));
    a.scale = 1;
    return a;
}

bool endswith(const char *text, const char *end) {
    const size_t n = strlen(text), m = strlen(end);
    return n >= m && strcasecmp(text + n - m, end) == 0;
}

void writebytes(std::vector<uint8_t> &bytes) {
    check(outputwrite(bytes.data(), bytes.size()));
    bytes.clear();
}

// The preview's frames, until its head is known.
void spoolbytes(std::vector<uint8_t> &bytes) {
    check(outputspool(bytes.data(), bytes.size()));
    bytes.clear();
}

} // namespace

int main(int argc, char **argv) {
    const char *framesarg = nullptr;
    const char *everyarg = nullptr;
    const char *scalearg = nullptr;
    const char *croparg = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            printf("%s\n\n%s", USAGE, HELP);
            return fflush(stdout) == 0 ? 0 : 1;
        }
        if (strcmp(arg, "--version") == 0) {
            printf("draxum-render %s\n", DRAXUM_VERSION);
            return fflush(stdout) == 0 ? 0 : 1;
        }
        // The options that take a value, and what the value is called.
        const struct {
            const char *name, *value;
            const char **to;
        } valued[] = {{"--every", "K", &everyarg},
                      {"--scale", "N", &scalearg},
                      {"--crop", "X,Y,W,H", &croparg}};
        // As draxum takes its own: "--scale 3" or "--scale=3".
        const char *value = nullptr;
        optionform form = OPTION_OTHER;
        const auto *option = std::find_if(std::begin(valued), std::end(valued), [&](const auto &o) {
            form = optionvalue(argc, argv, &i, o.name, &value);
            return form != OPTION_OTHER;
        });
        if (option != std::end(valued)) {
            if (*option->to) usageerror("%s is given twice", option->name);
            if (form == OPTION_NOVALUE) usageerror("%s needs %s", option->name, option->value);
            *option->to = value;
        } else if (arg[0] == '-' && arg[1] != '\0' &&
                   !isdigit(static_cast<unsigned char>(arg[1]))) {
            usageerror("unknown option '%s'", quote(arg).text);
        } else if (!framesarg) {
            framesarg = arg;
        } else if (!outpath) {
            outpath = arg;
        } else {
            usageerror("extra argument '%s'", quote(arg).text);
        }
    }
    if (!framesarg) usageerror("FRAMES and OUT are missing");
    if (!outpath) usageerror("OUT is missing");
    const int64_t frames = parsenumber("FRAMES", framesarg, 0, MAXCOUNT);
    const int64_t every = everyarg ? parsenumber("K", everyarg, 1, MAXCOUNT) : 0;
    picturearea area = croparg ? parsecrop(croparg) : picturearea{0, 0, SCREENW, SCREENH, 1};
    area.scale = scalearg ? int(parsenumber("--scale N", scalearg, 1, MAXSCALE)) : 1;
    if (outpath[0] == '\0') usageerror("OUT is empty");
    // A device or a FIFO takes whatever it is given; a file's name should
    // say what is in it.
    if (outputisfile(outpath) && !endswith(outpath, ".png") && !endswith(outpath, ".apng"))
        usageerror("OUT '%s' does not end in .png or .apng", quotepath(outpath).text);

    outputguard();
    // Opened first, so an OUT that cannot be written fails before a long run.
    check(outputopen(outpath));
    winsize size = {};
    shown.on = isatty(2);
    if (shown.on && ioctl(2, TIOCGWINSZ, &size) != 0) size.ws_col = 0;
    progressbegin(shown.line, frames, now(), size.ws_col,
                  progressquiet(getenv("DRAXUM_RENDER_QUIET")));

    int driver = VGA;
    int mode = VGAHI;
    initgraph(&driver, &mode, BGIPATH);
    bouncingline firstline = makefirstline();
    bouncingline secondline = makesecondline();

    std::vector<uint8_t> bytes;
    apngwriter preview;
    if (every > 0) {
        // The screen after K, 2K, ... frames and after the last, at least one.
        const int64_t pictures = frames / every + (frames % every != 0 || frames == 0);
        apngbegin(preview, int(pictures), area);
    }
    for (int64_t done = 0;; ++done) {
        const bool last = done == frames;
        if (every > 0 && (last || (done > 0 && done % every == 0))) {
            if (!apngframe(preview, screenpixels(), last ? LASTMS : PREVIEWMS, bytes))
                writeerror("out of memory");
            spoolbytes(bytes);
            tick(done);
        } else if (done % TICKFRAMES == 0) {
            tick(done);
        }
        if (last) break;
        drawframe(firstline, secondline);
    }
    closegraph();

    if (every > 0) {
        // The finished picture heads the file, then the frames.
        if (!apnghead(preview, screenpixels(), bytes)) writeerror("out of memory");
        writebytes(bytes);
        check(outputunspool([] { tick(shown.line.total); }));
        apngend(bytes);
    } else if (!encodepng(screenpixels() + area.y * SCREENW + area.x, SCREENW, area.w, area.h,
                          area.scale, bytes)) {
        writeerror("out of memory");
    }
    writebytes(bytes);
    check(outputfinish());
    clearprogress();
    return 0;
}
