// The text screen as the console: the cells drawn into the screen in
// memory, and the cursor's blink.
#include "platform/textconsole.h"

#include <algorithm>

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

} // namespace

void textconsoleopen(const view *v) {
    T = textconsole{};
    T.on = true;
    textclear(T.text);
    show();
    setview(v);
}

void textconsolewrite(const char *bytes, size_t n) {
    textwrite(T.text, bytes, n);
    if (!T.shown) return;
    draw();
    // Text shows as it is written, as line does for lines.
    pacercheck(true);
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
    T = textconsole{};
}
