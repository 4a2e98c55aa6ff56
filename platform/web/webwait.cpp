// The web build's one blocking call: the program sleeps by handing the
// browser its turn (ASYNCIFY unwinds the stack and rewinds it on wake-up), so
// the page draws and takes keys meanwhile. A key from the page ends the sleep
// early, as a readable descriptor ends a poll.
#include <emscripten.h>

#include "platform/clock.h"
#include "platform/pacing.h"
#include "platform/wait.h"
#include "platform/web/web.h"

// As the native build's: a page that oversleeps more than this loses the
// pause's accuracy rather than a core to the spin.
extern const int64_t MAXMARGIN = 300000;
extern const int MARGINRANK = LATESAMPLES / 2;

// clang-format off
// Sleep ms milliseconds (0: just a turn; below 0: until woken). The program
// always resumes from a message, never from the timer itself: the browser
// stretches timeouts set from inside a chain of timers to 4 ms at least,
// which would make every short pause a long one. A turn while the page is
// hidden goes through a timer, which the browser slows down as it likes, so
// a demo left running in a background tab does not keep a core busy.
EM_ASYNC_JS(void, webnap, (double ms), {
    let napper = Module.webnapper;
    if (!napper) {
        const channel = new MessageChannel();
        napper = Module.webnapper = {resume: null, timer: 0, posted: false};
        napper.wake = () => {
            if (!napper.resume || napper.posted) return;
            napper.posted = true;
            clearTimeout(napper.timer);
            channel.port2.postMessage(0);
        };
        channel.port1.onmessage = () => {
            const resume = napper.resume;
            napper.resume = null;
            napper.posted = false;
            if (resume) resume();
        };
    }
    await new Promise((resolve) => {
        napper.resume = resolve;
        napper.posted = false;
        if (ms == 0 && !document.hidden) napper.wake();
        else if (ms >= 0) napper.timer = setTimeout(napper.wake, ms);
    });
});

EM_JS(void, webnapwake, (), {
    const napper = Module.webnapper;
    if (napper) napper.wake();
});
// clang-format on

namespace {

// A browser frame is 16.7 ms; a turn a little sooner than that keeps the
// page drawing every frame.
constexpr int64_t TURNNS = 15 * NS_PER_MS;

int64_t lastturn;

void nap(int64_t timeoutns) {
    webnap(timeoutns < 0 ? -1.0 : double(timeoutns) / double(NS_PER_MS));
    lastturn = nowns();
}

} // namespace

bool waitinput(const int *fds, int nfds, int64_t timeoutns) {
    // Every descriptor is the page, whose keys wake the nap themselves; what
    // woke it is not told.
    (void)fds;
    (void)nfds;
    nap(timeoutns);
    return true;
}

void webwake() {
    webnapwake();
}

void webturn(int64_t now) {
    if (now - lastturn >= TURNNS) nap(0);
}
