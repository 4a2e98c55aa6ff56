// The program's start: its command line, read for the demo's main (which
// takes none), and the console in the window when no terminal is there; or
// the saver, in main's place.
//
// The linker hands the start-up code this function in main's place
// (--wrap=main, in this folder's CMakeLists.txt), so it runs with argc and
// argv once every constructor and static initialiser has: an ELF
// constructor, the other way to have them before main, would run before the
// platform's own records are set up, and the window it opened could find
// its state initialised again over it. Only the program is linked so; the
// tests link the same library and see no command line.
#include <fcntl.h>
#include <unistd.h>

#include "demo/speed.h"
#include "platform/commandline.h"
#include "platform/posix/saver.h"
#include "platform/posix/textstream.h"
#include "platform/textconsole.h"
#include "platform/view.h"

extern "C" int __real_main();

namespace {

// Nothing to talk to: neither standard input nor output is a terminal and
// there is no controlling terminal, as when a desktop menu starts it.
bool noterminal() {
    if (isatty(STDIN_FILENO) || isatty(STDOUT_FILENO)) return false;
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return true;
    close(fd);
    return false;
}

} // namespace

extern "C" int __wrap_main(int argc, char **argv, char **) {
    const commandline c = readcommandline(argc, argv);
    const int status = answercommandline(c, DRAXUM_VERSION, COMMANDHELP);
    if (status >= 0) return status;
    launchoptions options = c.options;
    // The demo's pause starts at 0 until a digit key sets it (delay takes 0
    // as this pause instead, timing.h).
    setspeed(static_cast<unsigned char>(options.speedkey), options.startpause);
    setlaunched(options);
    if (options.saver) return saverrun(options);
    // The banner goes where the old program put it, on the text screen, in
    // the view that will show the picture (with --terminal none opens here).
    // With none, a desktop's menu would see the run end at once, as input
    // ends; its log at least has the line.
    if (noterminal()) {
        if (const view *v = openview()) {
            textconsoleopen(v);
            textstreamopen();
        } else {
            saynoview();
        }
    }
    return __real_main();
}
