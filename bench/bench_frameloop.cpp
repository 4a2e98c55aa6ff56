// The demo's real frame loop (demo/main.cpp, renamed demomain, on the real
// platform layer) counted from the outside, against the same frames drawn
// straight into memory by the raster alone in this same process, just before
// and after each run.
//
// The counters sit at link level, so no demo or platform code changes: kbhit's
// out-of-line half (at every 128th frame, the pacer's turn, and at every
// frame that finds a key; the frames themselves are the count its inline half
// keeps), the terminal's pump and malloc and friends (every heap allocation
// in the process, SDL's and Xlib's included) are wrapped or replaced here.
// libxcb allocates each reply and event it reads from the X server (the
// display thread's completion events, one a picture): those are counted
// apart, as the library's, by the caller's address; the window module keeps
// its own counts of hand-overs and of the pictures its display thread draws,
// read through windowxshowcounts.
//
// Usage:
//   bench_frameloop loop ROUNDS SECONDS FD
//       ROUNDS times: the raster alone for SECONDS, "ready" on descriptor FD,
//       then demomain (keys from standard input: the start key ... Esc) and
//       one line of results on FD. Then the raster alone once more, and its
//       line. SIGUSR1 marks the counters (up to four marks a round).
//   bench_frameloop delay0 N
//       N calls of delay(0); ns a call on standard output.
//   bench_frameloop memory SECONDS
//       The raster alone for SECONDS; frames a second on standard output.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

#include "bench/memoryframe.h"
#include "model/bouncingline.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/pacer.h"
#include "platform/screen.h"
#include "platform/timing.h"
#include "platform/view.h"

int demomain();

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}

namespace {

std::atomic<int64_t> allocations, xcballocations;

// Whether code at that address is libxcb's. dladdr allocates nothing.
bool inxcb(const void *code) {
    Dl_info info;
    return dladdr(code, &info) && info.dli_fname && strstr(info.dli_fname, "/libxcb.so");
}

void countallocation(const void *caller) {
    (inxcb(caller) ? xcballocations : allocations).fetch_add(1, std::memory_order_relaxed);
}

// Running totals of one round of the frame loop.
struct counters {
    int64_t ns; // when they were read
    int64_t frames;
    int64_t presents;   // hand-overs to the window's display thread
    int64_t presentns;  // their time on the frame loop's thread
    int64_t pictures;   // drawn by the display thread
    int64_t picturens;  // its CPU time for them
    int64_t termpumpns; // the key sources' pump (standard input)
    int64_t allocs;     // ours and every library's but libxcb's
    int64_t xcballocs;  // libxcb's, for what it reads from the server
};

constexpr int64_t SETTLENS = 150 * NS_PER_MS; // start-up left out of the rates
constexpr int64_t SAMPLEMASK = 1023;          // the clock every 1024 frames (8 pacer turns)
constexpr int MAXMARKS = 4;
// How long each batch of SAMPLEMASK + 1 frames took: the typical batch has no
// present or pump in it, and shows what the loop's calls cost alone.
constexpr int MAXBATCHES = 1 << 16;
int64_t batchns[MAXBATCHES];
int nbatches;
int64_t batchstart, batchframes;

counters live;
int64_t firstpresentns;
int64_t loopstartns, loopstartframes;
const char *viewname;
bool settled;
counters settle; // the first sample past SETTLENS
counters last;   // the frame that saw Esc
counters marks[MAXMARKS];
volatile sig_atomic_t nmarks;

int scale; // the window's picture's, at the end

// The window module's counts (xshow.h), once it is loaded.
struct xshowcounts {
    int64_t handovers, handoverns, pictures, picturens;
    int scale, serverscaled, shared;
};
using countsfn = void (*)(xshowcounts *);
countsfn windowcounts;
int serverscaled = -1, shared = -1;

countsfn findcounts() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 32);
    if (n <= 0) return nullptr;
    path[n] = 0;
    strcpy(strrchr(path, '/'), "/draxum-window.so");
    void *module = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    return module ? reinterpret_cast<countsfn>(dlsym(module, "windowxshowcounts")) : nullptr;
}

counters readcounters() {
    counters c = live;
    c.frames = int64_t(CONSOLEFAST.frames);
    if (windowcounts) {
        xshowcounts x;
        windowcounts(&x);
        c.presents = x.handovers;
        c.presentns = x.handoverns;
        c.pictures = x.pictures;
        c.picturens = x.picturens;
        scale = x.scale;
        serverscaled = x.serverscaled;
        shared = x.shared;
        if (!firstpresentns && x.pictures) firstpresentns = nowns();
    }
    c.ns = nowns();
    c.allocs = allocations.load(std::memory_order_relaxed);
    c.xcballocs = xcballocations.load(std::memory_order_relaxed);
    return c;
}

void onmark(int) {
    const int i = nmarks;
    if (i >= MAXMARKS) return;
    marks[i] = readcounters();
    nmarks = i + 1;
}

void startround() {
    live = {};
    firstpresentns = loopstartns = loopstartframes = 0;
    viewname = "none";
    settled = false;
    settle = last = {};
    nmarks = 0;
    scale = 0;
    nbatches = 0;
    batchstart = batchframes = 0;
}

// A batch ends at the pacer's turn past each 1024th frame, so it is nearly
// always 1024 frames; its time is taken as for exactly that many.
void notebatch(int64_t now, int64_t frames) {
    if (batchstart && nbatches < MAXBATCHES && frames > batchframes)
        batchns[nbatches++] = (now - batchstart) * (SAMPLEMASK + 1) / (frames - batchframes);
    batchstart = now;
    batchframes = frames;
}

// Frames a second of the median batch (reorders the batches).
double medianbatchfps() {
    if (nbatches == 0) return 0;
    std::nth_element(batchns, batchns + nbatches / 2, batchns + nbatches);
    return double(SAMPLEMASK + 1) * 1e9 / double(batchns[nbatches / 2]);
}

struct speed {
    double fps;    // over the whole time
    double median; // of the median batch
};

// Frames a second of the raster alone over about that many seconds.
speed memoryfps(double seconds) {
    bouncingline first = makefirstline();
    bouncingline second = makesecondline();
    const int64_t start = nowns();
    const int64_t end = start + int64_t(seconds * 1e9);
    int64_t n = 0, t = start;
    nbatches = 0;
    batchstart = 0;
    notebatch(t, 0);
    while (t < end) {
        for (int i = 0; i <= SAMPLEMASK; i++) memoryframe(first, second);
        n += SAMPLEMASK + 1;
        t = nowns();
        notebatch(t, n);
    }
    const double fps = double(n) * 1e9 / double(t - start);
    return {fps, medianbatchfps()};
}

int resultfd = -1;

void say(const char *text) {
    if (write(resultfd, text, strlen(text)) < 0) _exit(2);
}

// Appends " prefix_field=value ..." for each counter.
int putcounters(char *out, size_t room, const char *prefix, const counters &c) {
    return snprintf(
        out, room,
        " %s_ns=%lld %s_frames=%lld %s_presents=%lld %s_presentns=%lld %s_pictures=%lld "
        "%s_picturens=%lld %s_termpumpns=%lld %s_allocs=%lld %s_xcballocs=%lld",
        prefix, (long long)c.ns, prefix, (long long)c.frames, prefix, (long long)c.presents, prefix,
        (long long)c.presentns, prefix, (long long)c.pictures, prefix, (long long)c.picturens,
        prefix, (long long)c.termpumpns, prefix, (long long)c.allocs, prefix,
        (long long)c.xcballocs);
}

int runloop(int rounds, double memseconds) {
    struct sigaction sa = {};
    sa.sa_handler = onmark;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &sa, nullptr);

    static char line[8192];
    for (int r = 0; r < rounds; r++) {
        const speed mem = memoryfps(memseconds);
        startround();
        const int64_t allocsbefore = allocations.load();
        say("ready\n");
        demomain();
        size_t n = size_t(
            snprintf(line, sizeof line,
                     "round=%d memfps=%.0f memmedian=%.0f loopmedian=%.0f view=%s "
                     "scale=%d serverscaled=%d shared=%d settled=%d firstpresent_ns=%lld "
                     "loopstart_ns=%lld loopstart_frames=%lld startallocs=%lld",
                     r, mem.fps, mem.median, medianbatchfps(), viewname, scale, serverscaled,
                     shared, settled ? 1 : 0, (long long)firstpresentns, (long long)loopstartns,
                     (long long)loopstartframes, (long long)(settle.allocs - allocsbefore)));
        n += size_t(putcounters(line + n, sizeof line - n, "a", settle));
        n += size_t(putcounters(line + n, sizeof line - n, "b", last));
        for (int i = 0; i < nmarks; i++) {
            char prefix[16];
            snprintf(prefix, sizeof prefix, "mark%d", i);
            n += size_t(putcounters(line + n, sizeof line - n, prefix, marks[i]));
        }
        snprintf(line + n, sizeof line - n, "\n");
        say(line);
    }
    const speed end = memoryfps(memseconds);
    snprintf(line, sizeof line, "round=end memfps=%.0f memmedian=%.0f\n", end.fps, end.median);
    say(line);
    return 0;
}

int rundelay0(long calls) {
    const int64_t start = nowns();
    for (long i = 0; i < calls; i++) {
        delay(0);
        // As between frames: its record read again each call, not once for all.
        asm volatile("" ::: "memory");
    }
    const int64_t took = nowns() - start;
    printf("delay0_ns=%.3f calls=%ld\n", double(took) / double(calls), calls);
    return 0;
}

} // namespace

// Every heap allocation in the process comes through here: operator new and
// the shared libraries call malloc by its public name, so each one's return
// address is in its caller.
extern "C" {
void *malloc(size_t n) {
    countallocation(__builtin_return_address(0));
    return __libc_malloc(n);
}
void *calloc(size_t n, size_t size) {
    countallocation(__builtin_return_address(0));
    return __libc_calloc(n, size);
}
void *realloc(void *p, size_t n) {
    countallocation(__builtin_return_address(0));
    return __libc_realloc(p, n);
}
void *memalign(size_t align, size_t n) {
    countallocation(__builtin_return_address(0));
    return __libc_memalign(align, n);
}
void *aligned_alloc(size_t align, size_t n) {
    countallocation(__builtin_return_address(0));
    return __libc_memalign(align, n);
}
int posix_memalign(void **out, size_t align, size_t n) {
    countallocation(__builtin_return_address(0));
    void *p = __libc_memalign(align, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void free(void *p) {
    __libc_free(p);
}

// Wrapped at link time (-Wl,--wrap=...), by their plain names: kbhit's
// out-of-line half, of C linkage, and the key sources' pump, a seam kept for
// this. The first frame of a round comes here too, as the start key's
// arrival leaves kbhit to look out of line; where it did not, the round's
// start is counted from the frame that came.
int __real_kbhitslow(int pacerturn);
int __wrap_kbhitslow(int pacerturn) {
    const int hit = __real_kbhitslow(pacerturn);
    const int64_t frames = int64_t(CONSOLEFAST.frames);
    const bool batchend = (frames & ~SAMPLEMASK) != (batchframes & ~SAMPLEMASK);
    if (hit || !loopstartns || batchend) {
        const counters c = readcounters();
        if (batchend) notebatch(c.ns, c.frames);
        if (!loopstartns) {
            loopstartns = c.ns;
            loopstartframes = c.frames;
            if (currentview()) viewname = currentview()->name;
            windowcounts = findcounts();
        }
        if (!settled && c.ns - loopstartns >= SETTLENS) settle = c, settled = true;
        last = c;
    }
    return hit;
}

void __real_pumpkeys(int64_t now);
void __wrap_pumpkeys(int64_t now) {
    const int64_t t0 = nowns();
    __real_pumpkeys(now);
    live.termpumpns += nowns() - t0;
}
}

int main(int argc, char **argv) {
    if (argc == 5 && strcmp(argv[1], "loop") == 0) {
        resultfd = atoi(argv[4]);
        return runloop(atoi(argv[2]), atof(argv[3]));
    }
    if (argc == 3 && strcmp(argv[1], "delay0") == 0) return rundelay0(atol(argv[2]));
    if (argc == 3 && strcmp(argv[1], "memory") == 0) {
        const speed mem = memoryfps(atof(argv[2]));
        printf("memfps=%.0f memmedian=%.0f\n", mem.fps, mem.median);
        return 0;
    }
    fprintf(stderr, "usage: bench_frameloop loop ROUNDS SECONDS FD | delay0 N | memory SECONDS\n");
    return 2;
}
