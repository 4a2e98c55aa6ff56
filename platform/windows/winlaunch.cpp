// The program's start: its command line, read for the demo's main (which
// takes none). As on Linux, the linker hands the start-up code this function
// in main's place (--wrap=main, in this folder's CMakeLists.txt), so it runs
// once every constructor has; the tests link the same library and see no
// command line. The window is this build's only view, so --terminal asks for
// one it does not have: a bad command line, not a run that cannot draw.
#include <cstdio>
#include <cstring>

#include "demo/speed.h"
#include "platform/commandline.h"

extern "C" int __real_main();

namespace {

// clang-format off
const char WINDOWHELP[] =
    "usage: draxum [--window] [--fullscreen] [--scale N] [--whole] [--speed D]\n"
    "\n"
    "Two lines bounce around a 640x480 16-colour screen and leave trails. It\n"
    "prints a banner in its console and waits for a key, then draws in a\n"
    "window.\n"
    "\n"
    "  --window      in a window (the only way this build draws)\n"
    HELPWINDOWOPTIONS
    "  --speed D     start at the pause of the key D (0 to 9)\n"
    "\n"
    HELPKEYS
    "\n"
    "Exit status: 0 after Esc, a closed window or the end of input; 2 a bad\n"
    "command line; 255 no window could be had to draw in.\n";
// clang-format on

} // namespace

extern "C" int __wrap_main(int argc, char **argv, char **) {
    commandline c = readcommandline(argc, argv);
    if (c.kind == COMMAND_RUN && c.options.view && strcmp(c.options.view, "window") != 0) {
        c.kind = COMMAND_BAD;
        snprintf(c.problem, sizeof c.problem, "--%s: this build draws only in a window",
                 c.options.view);
    }
    if (c.kind == COMMAND_RUN && c.options.saver) {
        c.kind = COMMAND_BAD;
        snprintf(c.problem, sizeof c.problem, "this build is not a screen saver (no --root)");
    }
    const int status = answercommandline(c, DRAXUM_VERSION, WINDOWHELP);
    if (status >= 0) return status;
    launchoptions options = c.options;
    // The demo's pause starts at 0 until a digit key sets it (delay takes 0
    // as this pause instead, timing.h).
    setspeed(static_cast<unsigned char>(options.speedkey), options.startpause);
    setlaunched(options);
    return __real_main();
}
