// The program's start: its command line, read for the demo's main (which
// takes none). As on Linux, the linker hands the start-up code this function
// in main's place (--wrap=main, in this folder's CMakeLists.txt), so it runs
// once every constructor has; the tests link the same library and see no
// command line. The window is this build's only view, so --terminal asks for
// one it does not have: a bad command line, not a run that cannot draw.
#include <cstdio>
#include <cstring>

#include "platform/commandline.h"

extern "C" int __real_main();

namespace {

const char WINDOWHELP[] =
    "usage: draxum [--window] [--fullscreen] [--scale N]\n"
    "\n"
    "Two lines bounce around a 640x480 16-colour screen and leave trails. It\n"
    "prints a banner in its console and waits for a key, then draws in a\n"
    "window.\n"
    "\n"
    "  --window      in a window (the only way this build draws)\n"
    "  --fullscreen  the window opens full screen\n"
    "  --scale N     the window opens at N times 640x480, 1 to 16; when that\n"
    "                does not fit the desktop, at the largest scale that does\n"
    "  --help        this text\n"
    "  --version     the version\n"
    "\n"
    "Keys: any key starts it; 1 to 9 and 0 set the pause between frames (1\n"
    "fastest, 0 slowest); Esc ends it; Alt+Enter in the window: full screen;\n"
    "Ctrl-C interrupts it.\n"
    "\n"
    "Exit status: 0 after Esc, a closed window or the end of input; 2 a bad\n"
    "command line; 255 no window could be had to draw in.\n";

} // namespace

extern "C" int __wrap_main(int argc, char **argv, char **) {
    commandline c = readcommandline(argc, argv);
    if (c.kind == COMMAND_RUN && c.options.view && strcmp(c.options.view, "window") != 0) {
        c.kind = COMMAND_BAD;
        snprintf(c.problem, sizeof c.problem, "--%s: this build draws only in a window",
                 c.options.view);
    }
    const int status = answercommandline(c, DRAXUM_VERSION, WINDOWHELP);
    if (status >= 0) return status;
    setlaunched(c.options);
    return __real_main();
}
