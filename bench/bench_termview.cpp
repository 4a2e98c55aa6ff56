// What the terminal view costs in the steady animation: bytes sent a second,
// CPU a second, and the frame loop's frames a second at framedelay 0, against
// drawing into memory alone. The view runs for real, in a child process whose
// standard output is a pty of the given size; this process is the terminal
// and reads the pty, as fast as it can or at a link's pace.
//
// Also what one update costs to work out (shrink and encode), without writing.
//
// Usage: bench_termview [seconds per run, default 3]
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/memoryframe.h"
#include "demo/frame.h"
#include "model/bouncingline.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/pacer.h"
#include "platform/screen.h"
#include "platform/terminal/termfit.h"
#include "platform/timing.h"
#include "platform/view.h"

namespace {

struct result {
    double seconds; // the frame loop's time
    double cpu;     // CPU of the program over it, s
    int64_t frames;
    int64_t longest; // the longest batch of BATCH frames, ns
    int ok;          // the terminal view was the one shown
};

double cpuseconds() {
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

constexpr int BATCH = 256;
// Frames between two updates at full speed: some 2.6 million a second, 30 updates.
constexpr int BETWEEN = 90000;

// The demo's frame loop for the given time, pausing framedelay ms a frame,
// through the platform calls (with a view) or straight into memory (without).
result frameloop(double seconds, bool withview, unsigned framedelay) {
    result r{};
    if (withview) {
        int driver = VGA, mode = VGAHI;
        initgraph(&driver, &mode, BGIPATH);
        const view *v = currentview();
        r.ok = v && strcmp(v->name, "terminal") == 0;
        if (!r.ok) return r;
    } else {
        r.ok = 1;
    }
    bouncingline first = makefirstline();
    bouncingline second = makesecondline();
    const int batch = framedelay ? 1 : BATCH;
    const int64_t paused = int64_t(framedelay) * batch * NS_PER_MS;
    const int64_t start = nowns();
    const int64_t end = start + int64_t(seconds * 1e9);
    const double cpu0 = cpuseconds();
    int64_t now = start;
    while (now < end) {
        const int64_t before = now;
        for (int i = 0; i < batch; i++) {
            delay(framedelay);
            if (withview) {
                drawframe(first, second);
                kbhit();
            } else {
                memoryframe(first, second);
            }
        }
        r.frames += batch;
        now = nowns();
        if (now - before - paused > r.longest) r.longest = now - before - paused;
    }
    r.cpu = cpuseconds() - cpu0;
    r.seconds = double(now - start) * 1e-9;
    if (withview) closegraph();
    return r;
}

struct measured {
    result loop;
    int64_t bytes;
};

// Run the loop in a child on a cols x rows pty; read what it sends at up to
// bytespersec (0: as fast as it comes). No columns: no view, memory alone.
measured runonpty(int cols, int rows, double seconds, double bytespersec, unsigned framedelay) {
    measured m{};
    int master, slave;
    winsize ws{};
    ws.ws_col = uint16_t(cols);
    ws.ws_row = uint16_t(rows);
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
        perror("openpty");
        exit(1);
    }
    int results[2];
    if (pipe(results) != 0) exit(1);
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        close(master);
        close(results[0]);
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        close(slave);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // A failed window attempt may speak on stderr; keep the table clean.
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        result r = frameloop(seconds, cols > 0, framedelay);
        if (write(results[1], &r, sizeof r) != ssize_t(sizeof r)) _exit(1);
        _exit(0);
    }
    close(slave);
    close(results[1]);

    std::vector<char> buf(1 << 16);
    const int64_t start = nowns();
    for (;;) {
        size_t want = buf.size();
        if (bytespersec > 0) want = 4096;
        ssize_t n = read(master, buf.data(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // EIO: the child has gone
        m.bytes += n;
        if (bytespersec > 0) {
            const int64_t wait = start + int64_t(double(m.bytes) / bytespersec * 1e9) - nowns();
            if (wait > 0) {
                timespec ts{time_t(wait / 1000000000), long(wait % 1000000000)};
                nanosleep(&ts, nullptr);
            }
        }
    }
    if (read(results[0], &m.loop, sizeof m.loop) != ssize_t(sizeof m.loop)) m.loop.ok = 0;
    close(results[0]);
    close(master);
    waitpid(child, nullptr, 0);
    return m;
}

// What one update costs to work out at a size, from a screen of the steady
// animation: the shrink, and the encoding of the change since the last update.
void updatecost(int cols, int rows) {
    const termfit fit = fitpicture(SCREENW, SCREENH, cols, rows, 2);
    std::vector<uint8_t> was(size_t(fit.width) * size_t(fit.boxrows)), now(was.size());
    std::vector<char> out(updatebound(fit));
    termpalette palette;
    termpalettefor(TERMCOLOURS_24BIT, palette);
    bouncingline first = makefirstline();
    bouncingline second = makesecondline();
    // Into the steady state: the screen long covered in trails.
    for (int i = 0; i < 200000; i++) memoryframe(first, second);
    shrinkpicture(fit, screenpixels(), was.data());
    // About as many frames as pass between two updates at full speed.
    const int between = BETWEEN;
    const int updates = 200;
    int64_t shrinkns = 0, encodens = 0;
    size_t bytes = 0;
    for (int u = 0; u < updates; u++) {
        for (int i = 0; i < between; i++) memoryframe(first, second);
        const int64_t t0 = nowns();
        shrinkpicture(fit, screenpixels(), now.data());
        const int64_t t1 = nowns();
        bytes += encodeupdate(fit, palette, was.data(), now.data(), out.data());
        const int64_t t2 = nowns();
        shrinkns += t1 - t0;
        encodens += t2 - t1;
        was.swap(now);
    }
    printf("| %dx%d | %.0f | %.0f | %.0f |\n", cols, rows, double(shrinkns) / updates / 1e3,
           double(encodens) / updates / 1e3, double(bytes) / updates);
}

} // namespace

int main(int argc, char **argv) {
    const double seconds = argc > 1 ? atof(argv[1]) : 3.0;

    printf("One update worked out (%d frames apart), no writing:\n\n", BETWEEN);
    printf("| terminal | shrink (us) | encode (us) | bytes |\n|---|---|---|---|\n");
    updatecost(80, 24);
    updatecost(200, 60);

    printf("\nThe frame loop for %.1f s a run (CPU: the program's own, user and system):\n\n",
           seconds);
    printf("Longest: the slowest stretch of %d frames at framedelay 0, of one frame "
           "otherwise, less its pauses.\n\n",
           BATCH);
    printf("| framedelay (ms) | shown on | terminal reads | frames/s | bytes/s sent | "
           "CPU s per s | longest (us) |\n");
    printf("|---|---|---|---|---|---|---|\n");
    struct run {
        unsigned framedelay;
        int cols, rows;
        double bytespersec;
        const char *pace;
    };
    const run RUNS[] = {
        {0, 0, 0, 0, "-"},           {0, 80, 24, 0, "at once"},     {0, 200, 60, 0, "at once"},
        {0, 200, 60, 1e6, "1 MB/s"}, {0, 200, 60, 1e5, "100 kB/s"}, {1, 0, 0, 0, "-"},
        {1, 80, 24, 0, "at once"},   {1, 200, 60, 0, "at once"},    {1, 200, 60, 1e5, "100 kB/s"},
    };
    for (const run &r : RUNS) {
        const measured m = runonpty(r.cols, r.rows, seconds, r.bytespersec, r.framedelay);
        char where[32];
        if (r.cols > 0)
            snprintf(where, sizeof where, "%dx%d pty", r.cols, r.rows);
        else
            snprintf(where, sizeof where, "memory alone");
        if (!m.loop.ok) {
            printf("| %u | %s | %s | the terminal view did not open |\n", r.framedelay, where,
                   r.pace);
            continue;
        }
        printf("| %u | %s | %s | %.0f | %.0f | %.2f | %.0f |\n", r.framedelay, where, r.pace,
               double(m.loop.frames) / m.loop.seconds, double(m.bytes) / m.loop.seconds,
               m.loop.cpu / m.loop.seconds, double(m.loop.longest) / 1e3);
    }
    return 0;
}
