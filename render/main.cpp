// draxum-render: the demo's own frames drawn on the screen in memory, with no
// window, no keys and no pauses, and written as a PNG: the screen after
// FRAMES frames, or with --every K an animated preview of every K-th frame.
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "demo/frame.h"
#include "model/bouncingline.h"
#include "platform/graphics.h"
#include "platform/screen.h"
#include "render/picture.h"

namespace {

constexpr const char *USAGE = "usage: draxum-render FRAMES OUT.png [--every K]";
constexpr int64_t MAXCOUNT = 1000000000;
// The preview plays 25 pictures a second and holds the last one a while
// before it starts over.
constexpr int PREVIEWMS = 40;
constexpr int LASTMS = 2000;

// The file being written under a temporary name beside OUT, until it is
// renamed; removed on every other way out. A plain array, as the signal
// handler reads it.
char temppath[PATH_MAX];
const char *outpath;

void removetemp() {
    if (temppath[0] != '\0') unlink(temppath);
    temppath[0] = '\0';
}

void onsignal(int sig) {
    if (temppath[0] != '\0') unlink(temppath);
    raise(sig); // the handler was reset, so this ends the program by the signal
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
    fprintf(stderr, "draxum-render: cannot write '%s': %s\n", outpath, problem);
    removetemp();
    exit(1);
}

// A whole number from min to MAXCOUNT, digits only.
int64_t parsecount(const char *name, const char *text, int64_t min) {
    if (text[0] == '\0') usageerror("%s is empty", name);
    if (text[0] == '-' && isdigit(static_cast<unsigned char>(text[1])))
        usageerror("%s '%s' is negative", name, text);
    int64_t value = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (!isdigit(static_cast<unsigned char>(*p)))
            usageerror("%s '%s' is not a whole number", name, text);
        if (value <= MAXCOUNT) value = value * 10 + (*p - '0');
    }
    if (value > MAXCOUNT) usageerror("%s '%s' is over %lld", name, text, (long long)MAXCOUNT);
    if (value < min) usageerror("%s '%s' is below %lld", name, text, (long long)min);
    return value;
}

// The temporary file in OUT's directory, with the mode a new OUT would get.
FILE *opentemp() {
    const char *slash = strrchr(outpath, '/');
    const int dirlength = slash ? int(slash - outpath + 1) : 0;
    const int n =
        snprintf(temppath, sizeof temppath, "%.*s.draxum-render-XXXXXX", dirlength, outpath);
    if (n < 0 || size_t(n) >= sizeof temppath) {
        temppath[0] = '\0';
        writeerror("the name is too long");
    }
    const int fd = mkstemp(temppath);
    if (fd < 0) {
        temppath[0] = '\0';
        writeerror(strerror(errno));
    }
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE *file = fdopen(fd, "wb");
    if (!file) writeerror(strerror(errno));
    return file;
}

void writebytes(FILE *file, std::vector<uint8_t> &bytes) {
    if (fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) writeerror(strerror(errno));
    bytes.clear();
}

} // namespace

int main(int argc, char **argv) {
    const char *framesarg = nullptr;
    const char *everyarg = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            printf("%s\n", USAGE);
            return 0;
        }
        if (strcmp(arg, "--every") == 0) {
            if (everyarg) usageerror("--every is given twice");
            if (i + 1 == argc) usageerror("--every needs K");
            everyarg = argv[++i];
        } else if (arg[0] == '-' && arg[1] != '\0' &&
                   !isdigit(static_cast<unsigned char>(arg[1]))) {
            usageerror("unknown option '%s'", arg);
        } else if (!framesarg) {
            framesarg = arg;
        } else if (!outpath) {
            outpath = arg;
        } else {
            usageerror("extra argument '%s'", arg);
        }
    }
    if (!framesarg) usageerror("FRAMES and OUT are missing");
    if (!outpath) usageerror("OUT is missing");
    const int64_t frames = parsecount("FRAMES", framesarg, 0);
    const int64_t every = everyarg ? parsecount("K", everyarg, 1) : 0;
    if (outpath[0] == '\0') usageerror("OUT is empty");

    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (int sig : signals) {
        struct sigaction action = {};
        action.sa_handler = onsignal;
        action.sa_flags = SA_RESETHAND;
        sigaction(sig, &action, nullptr);
    }
    // Opened first, so an OUT that cannot be written fails before a long run.
    FILE *file = opentemp();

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
        apngbegin(preview, int(pictures));
    }
    for (int64_t done = 0;; ++done) {
        const bool last = done == frames;
        if (every > 0 && (last || (done > 0 && done % every == 0))) {
            if (!apngframe(preview, screenpixels(), last ? LASTMS : PREVIEWMS, bytes))
                writeerror("out of memory");
            writebytes(file, bytes);
        }
        if (last) break;
        drawframe(firstline, secondline);
    }
    closegraph();

    if (every > 0) {
        apngend(bytes);
    } else if (!encodepng(screenpixels(), SCREENW, SCREENW, SCREENH, bytes)) {
        writeerror("out of memory");
    }
    writebytes(file, bytes);
    if (fflush(file) != 0 || ferror(file)) writeerror(strerror(errno));
    if (fclose(file) != 0) writeerror(strerror(errno));
    if (rename(temppath, outpath) != 0) writeerror(strerror(errno));
    temppath[0] = '\0';
    return 0;
}
