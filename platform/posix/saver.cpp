// The saver's driver. Flow of control, on the main thread (the window
// module's display thread apart, which follows the window's size and
// exposures and shows each screen handed to it):
//
//   saverrun
//    ├─ the window: --window-id's, else XSCREENSAVER_WINDOW's, else the root
//    │   window of $DISPLAY, through the window module's X path
//    │   (saverwindow.h): drawn in, never made, changed or destroyed here
//    ├─ a frame: drawframe (demo/frame.h, the demo's own) on the screen in
//    │   memory, then shown; after --cycle seconds the screen is cleared and
//    │   the lines start again from the first frame
//    └─ the pause: ppoll until the speed key's pause is over, the one place
//        SIGTERM, SIGINT and SIGHUP are let in (how a saver stops its hack);
//        a signal or the window gone ends it, as does the server failing
//        the picture (status 1, with its line)
//
// No banner, no keys, no terminal modes: standard input is never read.
// Ended by a signal it dies of that signal, as a hack without a handler of
// its own would: the status xscreensaver looks for from a hack it stopped.
#include "platform/posix/saver.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "demo/frame.h"
#include "demo/speed.h"
#include "model/bouncingline.h"
#include "platform/arguments.h"
#include "platform/clock.h"
#include "platform/view.h"
#include "platform/window/saverwindow.h"
#include "platform/window/windowload.h"

namespace {

constexpr int ENDSIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

struct saverstate {
    volatile sig_atomic_t caught; // the end signal that came, 0 for none
    sigset_t waiting;             // the mask during the pause: the end signals let in
};

saverstate S;

void onendsignal(int sig) {
    S.caught = sig;
}

// Descriptors 0 to 2 closed at the start would be taken by the X connection,
// and a word meant for standard error would go down it.
void filllowdescriptors() {
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int opened = open("/dev/null", O_RDWR);
            if (opened >= 0 && opened != fd) close(opened);
        }
}

// Blocked from here on, the display thread included, but in the pause.
void catchendsignals() {
    sigset_t ends;
    sigemptyset(&ends);
    struct sigaction a = {};
    a.sa_handler = onendsignal;
    sigemptyset(&a.sa_mask);
    for (int sig : ENDSIGNALS) {
        sigaddset(&ends, sig);
        sigaction(sig, &a, nullptr);
    }
    sigprocmask(SIG_BLOCK, &ends, &S.waiting);
    for (int sig : ENDSIGNALS) sigdelset(&S.waiting, sig);
}

[[noreturn]] void dieofsignal(int sig) {
    signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
    _exit(128 + sig);
}

unsigned long windowwanted(const launchoptions &options) {
    if (options.windowid) return options.windowid;
    const char *given = getenv("XSCREENSAVER_WINDOW");
    if (!given || !*given) return 0; // the root window
    const unsigned long id = windowidof(given);
    if (!id) {
        char why[256];
        snprintf(why, sizeof why, "XSCREENSAVER_WINDOW '%s' is not a window id", quote(given).text);
        drawingfailed(why);
    }
    return id;
}

// Until the deadline (nowns() time) or an end signal.
void pauseuntil(int64_t deadline) {
    for (;;) {
        const int64_t now = nowns();
        if (S.caught || now >= deadline) return;
        const int64_t left = deadline - now;
        const timespec wait{time_t(left / 1000000000), long(left % 1000000000)};
        ppoll(nullptr, 0, &wait, &S.waiting);
    }
}

} // namespace

int saverrun(const launchoptions &options) {
    filllowdescriptors();
    catchendsignals();
    const unsigned long window = windowwanted(options);
    const char *why = nullptr;
    const auto *shown =
        static_cast<const saverwindow *>(windowmodulerecord("windowmodulesaver", &why));
    if (!shown) drawingfailed(why);
    char refused[512];
    if (!shown->open(window, refused, sizeof refused)) drawingfailed(refused);

    uint16_t pause = 0;
    setspeed(static_cast<unsigned char>(options.speedkey), pause);
    const int64_t cyclens = int64_t(options.cycle) * 1000000000;
    bouncingline firstline{}, secondline{};
    int64_t cyclestart = 0, next = nowns();
    const char *failed = nullptr;
    int state = SAVER_SHOWN;
    while (!S.caught && (state = shown->ended(&failed)) == SAVER_SHOWN) {
        const int64_t now = nowns();
        if (cyclestart == 0 || (cyclens && now - cyclestart >= cyclens)) {
            drawingonly();
            firstline = makefirstline();
            secondline = makesecondline();
            cyclestart = now;
        }
        drawframe(firstline, secondline);
        shown->show();
        // As the demo's frame: the pause, then the drawing; a pause overrun
        // (the machine busy) is not made up for with a burst of frames.
        next = std::max(next + int64_t(pause) * NS_PER_MS, nowns());
        pauseuntil(next);
    }
    if (S.caught) dieofsignal(S.caught);
    shown->close();
    if (state == SAVER_FAILED) {
        fprintf(stderr, "draxum: %s\n", failed);
        return 1;
    }
    return 0;
}
