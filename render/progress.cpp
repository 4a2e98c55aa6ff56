#include "render/progress.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void progressbegin(progress &p, int64_t total, double now, int columns, double quiet) {
    p.total = total;
    p.start = now;
    p.quiet = quiet;
    p.drawn = now;
    p.shown = 0;
    p.columns = columns;
}

void progressformat(int64_t done, int64_t total, double seconds, char *text, int size) {
    // With no time elapsed the rate is 0, which avoids the division and also leaves out the time
    // left.
    const double rate = seconds > 0 ? double(done) / seconds : 0;
    char speed[32];
    if (rate >= 1e6)
        snprintf(speed, sizeof speed, "%.2f M", rate / 1e6);
    else if (rate >= 1e4)
        snprintf(speed, sizeof speed, "%.0f k", rate / 1e3);
    else
        snprintf(speed, sizeof speed, "%.0f", rate);
    char left[32] = "";
    if (rate > 0) {
        // Rounded up, so a job with frames to go does not show 0: 1500 frames at 1000 a second
        // give 2 s. Longer times split up, 3725 s giving 1:02:05.
        const long long s = llround(ceil(double(total - done) / rate));
        if (s < 60)
            snprintf(left, sizeof left, ", %lld s left", s);
        else if (s < 3600)
            snprintf(left, sizeof left, ", %lld:%02lld left", s / 60, s % 60);
        else
            snprintf(left, sizeof left, ", %lld:%02lld:%02lld left", s / 3600, s / 60 % 60, s % 60);
    }
    snprintf(text, size_t(size), "%lld of %lld frames, %s frames/s%s", (long long)done,
             (long long)total, speed, left);
}

double progressquiet(const char *text) {
    // Digits and one point only: no sign, exponent, hex, inf or nan.
    if (!text || !*text || strspn(text, "0123456789.") != strlen(text)) return QUIETSECONDS;
    if (strchr(text, '.') != strrchr(text, '.') || strcmp(text, ".") == 0) return QUIETSECONDS;
    const double seconds = strtod(text, nullptr);
    return seconds <= 1e9 ? seconds : QUIETSECONDS;
}

int progresstick(progress &p, int64_t done, double now, char *text, int size) {
    if (now - p.start < p.quiet) return 0;
    if (p.shown > 0 && now - p.drawn < REDRAWSECONDS) return 0;
    p.drawn = now;
    char line[128];
    progressformat(done, p.total, now - p.start, line, sizeof line);
    int length = int(strlen(line));
    // The last column stays free: a line that fills it wraps on some
    // terminals, and \r then goes back to the wrong row.
    if (p.columns > 1 && length > p.columns - 1) length = p.columns - 1;
    line[length] = '\0';
    // Blanks over whatever of a longer last line would show past this one.
    const int pad = p.shown > length ? p.shown - length : 0;
    const int n = snprintf(text, size_t(size), "\r%s%*s", line, pad, "");
    p.shown = length;
    return n < size ? n : size - 1;
}

int progressclear(progress &p, char *text, int size) {
    if (p.shown == 0) return 0;
    const int n = snprintf(text, size_t(size), "\r%*s\r", p.shown, "");
    p.shown = 0;
    return n < size ? n : size - 1;
}
