/*
 * Turns what reaches the saver from outside (arguments, kept numbers, typed text, pointer
 * positions) into checked values, and makes the shrunk preview picture. Nothing here calls the
 * system or keeps state between calls: the pointer's first position and the preview's pixels live
 * with the caller, who must pass the same ones each time. Refused arguments or typed text come
 * back with a one-line reason, while kept numbers out of bounds quietly fall back to defaults.
 */
#include "platform/windows/saverrules.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/arguments.h"

namespace {

constexpr char USAGE[] = "not one of /s, /p HWND, /c";

// Sets the mode as well as the text, so callers return c straight after it; a message too long for
// problem is cut to fit.
void fault(scrcommand &c, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(c.problem, sizeof c.problem, format, args);
    va_end(args);
    c.mode = SCR_BAD;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// "/x", "-x", "/x:HWND": the letter, and what follows a colon (or null).
bool optionof(const char *arg, char &letter, const char *&after) {
    // An empty argument or a lone "/" stops here, before arg[2] would be read past the end.
    if ((arg[0] != '/' && arg[0] != '-') || !arg[1]) return false;
    letter = lower(arg[1]);
    if (arg[2] == ':') {
        after = arg + 3;
        return true;
    }
    after = nullptr;
    return arg[2] == '\0';
}

} // namespace

scrcommand scrreadcommandline(int argc, const char *const *argv) {
    scrcommand c{};
    c.mode = SCR_SETTINGS;
    if (argc < 2) return c;
    const char *arg = argv[1];
    char letter;
    const char *window;
    if (!optionof(arg, letter, window) || (letter != 's' && letter != 'p' && letter != 'c')) {
        fault(c, "'%s': %s", quote(arg).text, USAGE);
        return c;
    }
    int next = 2;
    if (letter == 's' && window) {
        fault(c, "'%s': %s", quote(arg).text, USAGE);
        return c;
    }
    // The handle after a space: /p must have one, /c may.
    if (!window && letter != 's' && next < argc) window = argv[next++];
    if (next < argc) {
        fault(c, "'%s': one argument too many", quote(argv[next]).text);
        return c;
    }
    if (letter == 'p' && !window) {
        fault(c, "%s: no window handle after it", quote(arg).text);
        return c;
    }
    if (window) {
        // Zero stands for no window, so a handle that reads as 0 is refused too.
        c.window = windowidof(window);
        if (!c.window) {
            fault(c, "%s: '%s' is not a window handle", quote(arg).text, quote(window).text);
            return c;
        }
    }
    c.mode = letter == 's' ? SCR_SHOW : letter == 'p' ? SCR_PREVIEW : SCR_SETTINGS;
    return c;
}

scrsettings scrsettingskept(bool hasspeed, unsigned long speed, bool hascycle,
                            unsigned long cycle) {
    scrsettings s = SCRDEFAULTS;
    if (hasspeed && speed <= 9) s.speedkey = char('0' + speed);
    if (hascycle && cycle <= static_cast<unsigned long>(MAXCYCLE)) s.cycle = int(cycle);
    return s;
}

bool scrsettingstyped(const char *speed, const char *cycle, scrsettings &out, char *problem,
                      size_t room) {
    if (!(speed[0] >= '0' && speed[0] <= '9' && speed[1] == '\0')) {
        snprintf(problem, room, "The speed is one digit: 1 fastest, 9, then 0 slowest.");
        return false;
    }
    long seconds = 0;
    // Six digits at most keep seconds within 999999, so the sum cannot overflow before it meets
    // MAXCYCLE; "0000007" is refused for its length.
    bool whole = *cycle != '\0' && strlen(cycle) <= 6;
    for (const char *p = cycle; whole && *p; p++) {
        whole = *p >= '0' && *p <= '9';
        seconds = seconds * 10 + (*p - '0');
    }
    if (!whole || seconds > MAXCYCLE) {
        snprintf(problem, room, "Start afresh after 0 to %d seconds (0: never).", MAXCYCLE);
        return false;
    }
    out = {speed[0], int(seconds)};
    return true;
}

bool scrmoveends(scrpointer &p, int x, int y) {
    if (!p.seen) {
        p = {true, x, y};
        return false;
    }
    // Measured from the first position, which is never moved on, so slow drift adds up: first seen
    // at x 100, 104 stays and 105 ends it.
    return abs(x - p.x) > SCRMOVESLACK || abs(y - p.y) > SCRMOVESLACK;
}

bool scrshrinkrows(const uint8_t *screen, const shrinkfit &k, int top, int bottom, uint8_t *out,
                   int pitch, int &first, int &last) {
    first = k.h;
    last = -1;
    for (int j = 0; j < k.h; j++) {
        // With unit 50, rows 0, 1, 2 sample screen rows 1, 4, 8: a band of [4, 8) remakes only row
        // 1, and [2, 4) none. Skipped rows keep what out already held.
        const int row = shrinksample(j, k.unit);
        if (row < top || row >= bottom) continue;
        const uint8_t *from = screen + row * SCREENW;
        uint8_t *to = out + j * pitch;
        for (int i = 0; i < k.w; i++) to[i] = from[shrinksample(i, k.unit)];
        if (first > j) first = j;
        last = j;
    }
    return last >= 0;
}
