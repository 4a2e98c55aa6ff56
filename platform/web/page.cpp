// The page as the terminal: text goes to the page's panel through stdout
// (the page gives stdout a writer of its own), keys come from the page's
// keydown handler. There are no modes to set or put back, and the keyboard
// never ends.
#include <cstdlib>
#include <emscripten.h>

#include "platform/clock.h"
#include "platform/keyqueue.h"
#include "platform/terminal/session.h"
#include "platform/web/web.h"

void terminalstart() {}

// Keys are posted as the page hands them over; nothing waits to be read.
void terminalpump(int64_t now) {
    (void)now;
}

int terminalfd() {
    return PAGEFD;
}

int64_t terminaldeadline() {
    return FOREVER;
}

bool terminalended() {
    return false;
}

bool terminalisout() {
    return false;
}

void terminalsetleavetext(const char *text) {
    (void)text;
}

void terminalrestore() {}

void terminalnotelinestart() {}

// The page's keydown handler: the key's DOM key and code names and its
// modifier bits (WEBCTRL, WEBALT, WEBMETA). Returns 1 when the key became key
// bytes, so the page keeps it from the browser, 0 when the browser may have it.
extern "C" EMSCRIPTEN_KEEPALIVE int webkeydown(const char *domkey, const char *domcode, int mods) {
    unsigned char bytes[2];
    int n = webkeybytes(domkey, domcode, mods, bytes);
    for (int i = 0; i < n; i++) postkey(bytes[i]);
    if (n > 0) webwake();
    return n > 0;
}

// The page, once main has returned: the rest of what returning from main
// does (flush stdio, run the exit handlers, report the status), which the
// runtime leaves out when main had to sleep on the way.
extern "C" EMSCRIPTEN_KEEPALIVE void webexit(int status) {
    exit(status);
}
