#include "platform/commandline.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/arguments.h"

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

// Fills the problem with a printf-style line; arguments go through quote().
void fault(commandline &c, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(c.problem, sizeof c.problem, format, args);
    va_end(args);
    c.kind = COMMAND_BAD;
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
        const char *value = nullptr;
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
        } else if (const optionform form = optionvalue(argc, argv, &i, "--scale", &value)) {
            if (form == OPTION_NOVALUE) {
                fault(c, "--scale needs a number N");
                return c;
            }
            if (!takescale(c, value)) return c;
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
