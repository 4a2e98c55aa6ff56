// The text screen as the console: standard output through a stream of our
// own, the cells drawn into the screen in memory, and the cursor's blink.
#include "platform/textconsole.h"

#include <algorithm>
#include <cstdio>

#include "platform/clock.h"
#include "platform/keyqueue.h"
#include "platform/pacer.h"
#include "platform/screen.h"
#include "platform/textscreen.h"

namespace {

// Where the 640x400 text area sits in the 640x480 frame.
constexpr int TEXTTOP = (SCREENH - TEXTH) / 2;

struct textconsole {
    bool on;    // standard output writes on the text screen
    bool shown; // the screen in memory shows it (text mode)
    textscreen text;
    bool cursoron;
    int64_t nextblink; // nowns() time
    FILE *was;         // standard output before: it still gets what is written
    FILE *stream;      // ours, standing in for it
};

textconsole T;

void draw() {
    textdraw(T.text, T.cursoron, screenwritable() + TEXTTOP * SCREENW, SCREENW);
    screentouched();
}

// A fresh text mode: the bands above and below black, the cursor on.
void show() {
    T.shown = true;
    T.cursoron = true;
    T.nextblink = nowns() + CURSORBLINKNS;
    clearscreen();
    draw();
}

ssize_t writetext(void *, const char *bytes, size_t n) {
    fwrite(bytes, 1, n, T.was);
    textwrite(T.text, bytes, n);
    if (T.shown) {
        draw();
        // Text shows as it is written, as line does for lines.
        pacercheck(true);
    }
    return ssize_t(n);
}

} // namespace

void textconsoleopen(const view *v) {
    cookie_io_functions_t io = {nullptr, writetext, nullptr, nullptr};
    FILE *stream = fopencookie(nullptr, "w", io);
    if (!stream) return; // the banner goes where it always went, and the view waits for initgraph
    // As on the old console: what is written shows at once.
    setvbuf(stream, nullptr, _IONBF, 0);
    T = textconsole{};
    T.on = true;
    T.was = stdout;
    T.stream = stream;
    textclear(T.text);
    show();
    stdout = stream;
    setview(v);
}

void textconsolewait(int64_t deadline) {
    for (;;) {
        if (!T.shown) {
            pacerwait(deadline, true);
            return;
        }
        pacerwait(std::min(deadline, T.nextblink), true);
        const int64_t now = nowns();
        if (now >= T.nextblink) {
            T.cursoron = !T.cursoron;
            T.nextblink = now + CURSORBLINKNS;
            draw();
        }
        if (haskey() || now >= deadline) return;
    }
}

void textconsolehide() {
    T.shown = false;
}

bool textconsoleback() {
    if (!T.on) return false;
    show();
    textconsolewait(nowns() + TEXTBACKNS);
    return true;
}

void textconsolereset() {
    if (T.stream) {
        stdout = T.was;
        fclose(T.stream);
    }
    T = textconsole{};
}
