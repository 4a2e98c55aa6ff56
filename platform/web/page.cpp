// The page's calls into the program, and the page as the key source: keys
// come from its keydown handler, which posts them as they come, so there is
// nothing to start, pump or time out, and the keyboard never ends. Text goes
// to the page's panel through stdout (the page gives stdout a writer of its
// own); there are no terminal modes to set or put back.
#include <cstdio>
#include <cstdlib>
#include <emscripten.h>

#include "platform/keyqueue.h"
#include "platform/keysource.h"
#include "platform/web/web.h"

namespace {

// The panel shows text as it comes, as a console does (the prompt has no
// line feed to flush it). Before main, since the banner is the demo's first act.
[[gnu::constructor]] void setupoutput() {
    setvbuf(stdout, nullptr, _IONBF, 0);
}

// The pacer sleeps on this until a key wakes it (webwake).
int pagefd() {
    return PAGEFD;
}

} // namespace

extern const keysource pagekeys = {"page", nullptr, nullptr, pagefd, nullptr, nullptr};

// The page's keydown handler: the key's DOM key and code names and its
// modifier bits (WEBCTRL, WEBALT, WEBMETA). Returns 1 when the key became key
// bytes, so the page keeps it from the browser, 0 when the browser may have it.
extern "C" EMSCRIPTEN_KEEPALIVE int webkeydown(const char *domkey, const char *domcode, int mods) {
    unsigned char bytes[2];
    int n = webkeybytes(domkey, domcode, mods, bytes);
    postkeys(bytes, n, KEY_TYPED);
    if (n > 0) webwake();
    return n > 0;
}

// The page, once main has returned: the rest of what returning from main
// does (flush stdio, run the exit handlers, report the status), which the
// runtime leaves out when main had to sleep on the way.
extern "C" EMSCRIPTEN_KEEPALIVE void webexit(int status) {
    exit(status);
}
