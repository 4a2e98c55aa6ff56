/*
 * Reads the program's arguments into a commandline value, answers the kinds that end the run at
 * once, and holds the launch options for other code. readcommandline walks argv from left to right
 * and stops at the first bad argument, at --help or at --version. Rules between options wait until
 * the whole line is read, so they hold in whatever order the options come. Helpers report a
 * failure through fault, which marks the result COMMAND_BAD. The held options are one shared copy:
 * launched gives a reference to it and setlaunched replaces it.
 */
#include "platform/commandline.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/arguments.h"

#include "platform/arguments.h"

// clang-format off
const char COMMANDHELP[] =
    "usage: draxum [--window | --terminal] [--fullscreen] [--scale N] [--speed D]\n"
    "       draxum --root [--window-id ID] [--speed D] [--cycle SECONDS]\n"
    "\n"
    "Two lines bounce around a 640x480 16-colour screen and leave trails. It\n"
    "prints a banner and waits for a key; in a window when there is a display,\n"
    "else in the terminal (started without a terminal, the banner is in the window).\n"
    "  --window      only in a window\n"
    "  --terminal    only in the terminal, even when there is a display\n"
    HELPWINDOWOPTIONS
    "  --speed D     start at the pause of the key D (0 to 9)\n"
    "  --root        a screen saver: the frames alone, in XSCREENSAVER_WINDOW's\n"
    "                window or on the root window; --window-id ID names one;\n"
    "                --cycle SECONDS: start again after that long (0 never)\n"
    HELPKEYS
    "Exit status: 0 after Esc, a closed window or the end of input; 1 the\n"
    "display went away or stopped answering; 2 a bad command line; 255 no\n"
    "window or terminal could be had to draw in; 128+N killed by signal N.\n";
// clang-format on

namespace {

// Fills the problem with a printf-style line; arguments go through quote().
void fault(commandline &c, const char *format, ...) {
    va_list args;
    va_start(args, format);
    // A line too long for problem is cut and still null-ended. A second fault replaces the text of
    // the first.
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
        // Tested after each digit, so a long run of digits is refused before value can overflow.
        // Leading zeros pass: "01" gives 1.
        if (value > WINDOWMAXSCALE) return 0;
    }
    return value;
}

bool takescale(commandline &c, const char *value) {
    // Zero doubles as "not given yet", which works because a scale of 0 is never accepted below.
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

// 0 to MAXCYCLE, digits only; -1 when it is not.
int cycleof(const char *text) {
    // Zero is a valid cycle, so a refusal has to be -1 here, unlike in scaleof.
    int value = 0;
    if (!*text) return -1;
    for (const char *p = text; *p; p++) {
        if (*p < '0' || *p > '9') return -1;
        value = value * 10 + (*p - '0');
        if (value > MAXCYCLE) return -1;
    }
    return value;
}

// The options with a value that the saver adds, each at most once.
struct saverseen {
    // A cycle of 0 can be asked for, so the stored value cannot show whether the option was given;
    // checksaver needs to know before it puts in the default.
    bool cycle, windowid;
};

bool takesaveroption(commandline &c, saverseen &seen, const char *name, const char *value) {
    if (strcmp(name, "--speed") == 0) {
        if (c.options.speedkey) {
            fault(c, "--speed is given twice");
            return false;
        }
        // An empty value already fails on its first byte, the null, so value[1] is read only after
        // a digit.
        if (value[0] < '0' || value[0] > '9' || value[1]) {
            fault(c, "--speed '%s' is not a digit from 0 to 9", quote(value).text);
            return false;
        }
        // Kept as the character, not its number: '0' is nonzero, so the slowest speed still counts
        // as given, both in the test above and in checksaver.
        c.options.speedkey = value[0];
        return true;
    }
    if (strcmp(name, "--cycle") == 0) {
        if (seen.cycle) {
            fault(c, "--cycle is given twice");
            return false;
        }
        seen.cycle = true;
        c.options.cycle = cycleof(value);
        if (c.options.cycle < 0) {
            fault(c, "--cycle '%s' is not a whole number of seconds from 0 to %d",
                  quote(value).text, MAXCYCLE);
            return false;
        }
        return true;
    }
    // Only --window-id is left by now, the last of the three names saveroption can return.
    if (seen.windowid) {
        fault(c, "--window-id is given twice");
        return false;
    }
    seen.windowid = true;
    // Naming a window is enough to ask for the saver, even without --root.
    c.options.saver = true;
    c.options.windowid = windowidof(value);
    if (!c.options.windowid) {
        fault(c, "--window-id '%s' is not a window id (decimal, or hex after 0x)",
              quote(value).text);
        return false;
    }
    return true;
}

// The saver's own: no views to choose, no window of its own to size.
void checksaver(commandline &c, const saverseen &seen) {
    if (!c.options.saver) {
        if (seen.cycle) fault(c, "--cycle is for the saver, with --root or --window-id");
        return;
    }
    if (c.options.view) return fault(c, "--%s is not for the saver", c.options.view);
    if (c.options.fullscreen) return fault(c, "--fullscreen is not for the saver");
    if (c.options.scale) return fault(c, "--scale is not for the saver");
    if (c.options.whole) return fault(c, "--whole is not for the saver");
    // The defaults go in after all arguments are read, so a --speed or --cycle survives whether it
    // stood before or after --root. The cycle is tested by its flag, which keeps an explicit 0.
    if (!c.options.speedkey) c.options.speedkey = SAVERSPEEDKEY;
    if (!seen.cycle) c.options.cycle = SAVERCYCLE;
}

// What the options say of each other, once all are read.
void checktogether(commandline &c, const saverseen &seen) {
    checksaver(c, seen);
    // Keeps the saver's message from being replaced by one of the faults below.
    if (c.kind == COMMAND_BAD) return;
    const char *view = c.options.view;
    if (!view || strcmp(view, "terminal") != 0) return;
    if (c.options.fullscreen) fault(c, "--fullscreen is for the window, not with --terminal");
    if (c.options.scale) fault(c, "--scale is for the window, not with --terminal");
    if (c.options.whole) fault(c, "--whole is for the window, not with --terminal");
}

// The saver's options with a value: its name, with *value its value or null
// when it is last with nothing after it; null when argv[*i] is none of them.
const char *saveroption(int argc, const char *const *argv, int *i, const char **value) {
    for (const char *name : {"--speed", "--cycle", "--window-id"}) {
        // On a match *i may already have moved onto the value, so the caller must treat the
        // argument as taken and not try it against other options.
        const optionform form = optionvalue(argc, argv, i, name, value);
        if (form == OPTION_OTHER) continue;
        if (form == OPTION_NOVALUE) *value = nullptr;
        return name;
    }
    return nullptr;
}

} // namespace

commandline readcommandline(int argc, const char *const *argv) {
    commandline c{};
    saverseen seen{};
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        const char *value = nullptr;
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            // Help wins over whatever follows it and skips checktogether, but a bad argument
            // before it has already ended the loop.
            c.kind = COMMAND_HELP;
            return c;
        }
        if (strcmp(arg, "--version") == 0) {
            c.kind = COMMAND_VERSION;
            return c;
        }
        if (strcmp(arg, "--window") == 0 || strcmp(arg, "--terminal") == 0) {
            // Skips the two dashes. The name points into argv, so argv must outlive the options
            // and their copies.
            const char *view = arg + 2;
            // The same view given twice is accepted; only two different ones clash.
            if (c.options.view && strcmp(c.options.view, view) != 0) {
                fault(c, "--window and --terminal cannot both be given");
                return c;
            }
            c.options.view = view;
        } else if (strcmp(arg, "--fullscreen") == 0) {
            c.options.fullscreen = true;
        } else if (strcmp(arg, "--whole") == 0) {
            c.options.whole = true;
        } else if (strcmp(arg, "--root") == 0) {
            c.options.saver = true;
        } else if (const optionform form = optionvalue(argc, argv, &i, "--scale", &value)) {
            // OPTION_OTHER is 0, so any other argument fell through to the next test, and only the
            // two forms of --scale arrive here.
            if (form == OPTION_NOVALUE) {
                fault(c, "--scale needs a number N");
                return c;
            }
            if (!takescale(c, value)) return c;
        } else if (const char *name = saveroption(argc, argv, &i, &value)) {
            if (!value) {
                fault(c, "%s needs %s", name,
                      strcmp(name, "--speed") == 0   ? "a digit D"
                      : strcmp(name, "--cycle") == 0 ? "a number of seconds"
                                                     : "a window id");
                return c;
            }
            if (!takesaveroption(c, seen, name, value)) return c;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            fault(c, "unknown option '%s'", quote(arg).text);
            return c;
        } else {
            // A lone "-" ends up here too, since the test above wants a second byte.
            fault(c, "unexpected argument '%s'", quote(arg).text);
            return c;
        }
    }
    checktogether(c, seen);
    return c;
}

unsigned long windowidof(const char *text) {
    // Zero stands for a refusal, so an id of 0 is refused as well. "0x1F" gives 1 * 16 + 15 = 31,
    // while "1F" without the prefix fails at the F.
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    if (!*text) return 0;
    uint64_t value = 0;
    for (const char *p = text; *p; p++) {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (base == 16 && *p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else
            return 0;
        value = value * uint64_t(base) + uint64_t(digit);
        // Tested after each digit, so value fits 32 bits before the next multiplication and the
        // 64-bit sum cannot wrap.
        if (value > 0xFFFFFFFFu) return 0;
    }
    return (unsigned long)(value);
}

int answercommandline(const commandline &c, const char *version, const char *help) {
    switch (c.kind) {
    case COMMAND_HELP:
        fputs(help, stdout);
        // Buffered output may fail only when it is written out, so the flush decides the exit
        // status.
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
    // Not an exit status: there was nothing to answer, and the run goes ahead.
    return -1;
}

namespace {

launchoptions L;

} // namespace

const launchoptions &launched() {
    // The reference shows any later setlaunched. To change one option, copy this, edit the copy
    // and hand it back.
    return L;
}

void setlaunched(const launchoptions &options) {
    L = options;
}
