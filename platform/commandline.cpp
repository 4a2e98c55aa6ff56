#include "platform/commandline.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// clang-format off
const char COMMANDHELP[] =
    "usage: draxum [--window | --terminal] [--fullscreen] [--scale N]\n"
    "\n"
    "Two lines bounce around a 640x480 16-colour screen and leave trails. It\n"
    "prints a banner and waits for a key; started without a terminal, it shows\n"
    "the banner in its window. With no option it draws in a window when there\n"
    "is a display, else in the terminal.\n"
    "\n"
    "  --window      only in a window\n"
    "  --terminal    only in the terminal, even when there is a display\n"
    HELPWINDOWOPTIONS
    "\n"
    HELPKEYS
    "\n"
    "Exit status: 0 after Esc, a closed window or the end of input; 1 the\n"
    "display went away or stopped answering; 2 a bad command line; 255 no\n"
    "window or terminal could be had to draw in; 128+N killed by signal N.\n";
// clang-format on

namespace {

constexpr int SHOWNMAX = 40; // an argument is quoted up to this many bytes

// Fills the problem with a printf-style line; arguments go through quoted().
void fault(commandline &c, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(c.problem, sizeof c.problem, format, args);
    va_end(args);
    c.kind = COMMAND_BAD;
}

// An argument as it can stand in a one-line message: control and other
// unprintable bytes as \xNN, a long one cut short.
struct quoted {
    char text[SHOWNMAX * 4 + 8];
};

quoted quote(const char *arg) {
    quoted q;
    size_t n = 0;
    int shown = 0;
    for (const char *p = arg; *p; p++, shown++) {
        if (shown == SHOWNMAX) {
            memcpy(q.text + n, "...", 4);
            return q;
        }
        const unsigned char b = static_cast<unsigned char>(*p);
        if (b >= 32 && b < 127)
            q.text[n++] = char(b);
        else
            n += size_t(snprintf(q.text + n, sizeof q.text - n, "\\x%02x", b));
    }
    q.text[n] = '\0';
    return q;
}

// 1 to WINDOWMAXSCALE, digits only; 0 when it is not.
int scaleof(const char *text) {
    int value = 0;
    if (!*text) return 0;
    for (const char *p = text; *p; p++) {
        if (*p < '0' || *p > '9') return 0;
        value = value * 10 + (*p - '0');
        if (value > WINDOWMAXSCALE) return 0;
    }
    return value;
}

bool takescale(commandline &c, const char *value) {
    if (c.options.scale) {
        fault(c, "--scale is given twice");
        return false;
    }
    c.options.scale = scaleof(value);
    if (c.options.scale == 0) {
        fault(c, "--scale '%s' is not a whole number from 1 to %d", quote(value).text,
              WINDOWMAXSCALE);
        return false;
    }
    return true;
}

// What the options say of each other, once all are read.
void checktogether(commandline &c) {
    const char *view = c.options.view;
    if (!view || strcmp(view, "terminal") != 0) return;
    if (c.options.fullscreen) fault(c, "--fullscreen is for the window, not with --terminal");
    if (c.options.scale) fault(c, "--scale is for the window, not with --terminal");
}

} // namespace

commandline readcommandline(int argc, const char *const *argv) {
    commandline c{};
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            c.kind = COMMAND_HELP;
            return c;
        }
        if (strcmp(arg, "--version") == 0) {
            c.kind = COMMAND_VERSION;
            return c;
        }
        if (strcmp(arg, "--window") == 0 || strcmp(arg, "--terminal") == 0) {
            const char *view = arg + 2;
            if (c.options.view && strcmp(c.options.view, view) != 0) {
                fault(c, "--window and --terminal cannot both be given");
                return c;
            }
            c.options.view = view;
        } else if (strcmp(arg, "--fullscreen") == 0) {
            c.options.fullscreen = true;
        } else if (strcmp(arg, "--scale") == 0) {
            if (i + 1 == argc) {
                fault(c, "--scale needs a number N");
                return c;
            }
            if (!takescale(c, argv[++i])) return c;
        } else if (strncmp(arg, "--scale=", 8) == 0) {
            if (!takescale(c, arg + 8)) return c;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            fault(c, "unknown option '%s'", quote(arg).text);
            return c;
        } else {
            fault(c, "unexpected argument '%s'", quote(arg).text);
            return c;
        }
    }
    checktogether(c);
    return c;
}

int answercommandline(const commandline &c, const char *version, const char *help) {
    switch (c.kind) {
    case COMMAND_HELP:
        fputs(help, stdout);
        return fflush(stdout) == 0 ? 0 : 1;
    case COMMAND_VERSION:
        printf("draxum %s\n", version);
        return fflush(stdout) == 0 ? 0 : 1;
    case COMMAND_BAD:
        fprintf(stderr, "draxum: %s; see draxum --help\n", c.problem);
        return 2;
    case COMMAND_RUN:
        break;
    }
    return -1;
}

namespace {

launchoptions L;

} // namespace

const launchoptions &launched() {
    return L;
}

void setlaunched(const launchoptions &options) {
    L = options;
}
