// The one line a start that cannot draw says on standard error, for each
// thing that can stand in its way, and the word on a window that was wanted
// and not had while another view draws.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/failure.h"

namespace {

// The expected lines below spell this name out in full, so a change here has to be made in them
// too.
constexpr const char *MODULE = "draxum-window.so";

// The braces leave the pointers a case does not set null, and null carries meaning in the cases:
// no place to look, no reason given.
windowfacts nowindow(windowfault fault) {
    windowfacts w{};
    w.fault = fault;
    w.module = MODULE;
    return w;
}

// The number of places shapes the sentence: two give "in /home/u/bin or /home/u/lib/draxum", one
// gives "in /opt/lib/draxum", and none gives the line saying the module cannot be looked for and
// the program should be run by its full path.
windowfacts missing(const char *first, const char *second) {
    windowfacts w = nowindow(WINDOWFAULT_NOMODULE);
    w.places[0] = first;
    w.places[1] = second;
    return w;
}

// Which text matters depends on the fault: kind completes "is a FIFO, not a regular file", while
// reason goes in the brackets after "cannot be read" or "cannot be loaded". Cases pass null for
// the one that does not apply.
windowfacts atfault(windowfault fault, const char *path, const char *kind, const char *reason) {
    windowfacts w = nowindow(fault);
    w.path = path;
    w.kind = kind;
    // A loader's reason that opens with the module's own path must lose that prefix, as the line
    // has already named the file: "/tmp/a/draxum-window.so: invalid ELF header" becomes "(invalid
    // ELF header)". A prefix naming another file, such as libSDL2-2.0.so.0, stays. A null reason
    // for an unloadable module reads "unknown error".
    w.reason = reason;
    return w;
}

// The module was found and loaded but gave no window; its path appears in none of the expected
// lines. With a null reason the line falls back on "it cannot be opened" when a display is named,
// or on "no display" under --window without one. A reason given takes the place of either.
windowfacts refused(const char *reason) {
    return atfault(WINDOWFAULT_NOTOPENED, "/opt/d/lib/draxum/draxum-window.so", nullptr, reason);
}

// Used where the window has nothing to report: under --terminal, and where neither view has a
// fault. It must stay above CASES, which copies it, since objects in one source file are
// initialised in the order they are defined.
const windowfacts NONE = nowindow(WINDOWFAULT_NONE);

// The rows pin down whose fault is told. --terminal brings out the terminal's and --window the
// window's. With neither, a named display decides: the same missing module is reported with
// DISPLAY=:0, but without a display the line speaks of standard output instead, even though the
// module is missing there too.
struct failurecase {
    const char *what;
    // An empty DISPLAY or WAYLAND_DISPLAY counts as unset, and the line calls it so. TERM differs:
    // "TERM unset" and "TERM empty" are told apart.
    startfacts facts;
    // True where the window was asked for or a display is named, and the window has a fault to
    // tell. False for the terminal's faults and for rows where nothing is known, even with a
    // display named.
    bool windowsays; // windowline gives a line (the same as failureline's)
    // Bytes that are not printable are expected as a visible backslash, x and two hex digits: byte
    // 7 in TERM comes out as the four characters \x07. That holds for TERM, DISPLAY, folder names
    // and the window's reason alike. An empty string means failureline must write an empty line,
    // not leave the buffer as it was.
    const char *line;
};

// only, window, terminal, TERM, DISPLAY, WAYLAND_DISPLAY
const failurecase CASES[] = {
    // No display: the terminal was the way, and what stood in its way is said.
    {"a dumb terminal",
     {nullptr, refused(nullptr), TERMINALFAULT_CANNOTDRAW, "dumb", nullptr, nullptr},
     false,
     "draxum: no display (DISPLAY and WAYLAND_DISPLAY unset) and the terminal (TERM=dumb) "
     "cannot draw the picture; run it in a colour terminal or on a desktop"},
    {"a terminal of no colour",
     {nullptr, refused(nullptr), TERMINALFAULT_CANNOTDRAW, "vt100", "", ""},
     false,
     "draxum: no display (DISPLAY and WAYLAND_DISPLAY unset) and the terminal (TERM=vt100) "
     "cannot draw the picture; run it in a colour terminal or on a desktop"},
    {"TERM unset",
     {nullptr, refused(nullptr), TERMINALFAULT_CANNOTDRAW, nullptr, nullptr, nullptr},
     false,
     "draxum: no display (DISPLAY and WAYLAND_DISPLAY unset) and the terminal (TERM unset) "
     "cannot draw the picture; run it in a colour terminal or on a desktop"},
    {"TERM empty",
     {nullptr, refused(nullptr), TERMINALFAULT_CANNOTDRAW, "", nullptr, nullptr},
     false,
     "draxum: no display (DISPLAY and WAYLAND_DISPLAY unset) and the terminal (TERM empty) "
     "cannot draw the picture; run it in a colour terminal or on a desktop"},
    {"TERM with escapes in it",
     {nullptr, refused(nullptr), TERMINALFAULT_CANNOTDRAW, "x\x1b[2J\x07", nullptr, nullptr},
     false,
     "draxum: no display (DISPLAY and WAYLAND_DISPLAY unset) and the terminal "
     "(TERM=x\\x1b[2J\\x07) cannot draw the picture; run it in a colour terminal or on a "
     "desktop"},
    {"standard output not a terminal",
     {nullptr, refused(nullptr), TERMINALFAULT_NOTOUT, "xterm", nullptr, nullptr},
     false,
     "draxum: no display (DISPLAY and WAYLAND_DISPLAY unset) and standard output is not a "
     "terminal; run it in a terminal or on a desktop"},
    // With no display the window's own trouble is beside the point.
    {"no display and no module",
     {nullptr, missing("/home/u/bin", "/home/u/lib/draxum"), TERMINALFAULT_NOTOUT, "xterm", nullptr,
      nullptr},
     false,
     "draxum: no display (DISPLAY and WAYLAND_DISPLAY unset) and standard output is not a "
     "terminal; run it in a terminal or on a desktop"},

    // --terminal alone.
    {"--terminal, standard output not a terminal",
     {"terminal", NONE, TERMINALFAULT_NOTOUT, "xterm", ":0", nullptr},
     false,
     "draxum: standard output is not a terminal; run it in a terminal, or without --terminal "
     "on a desktop"},
    {"--terminal, a dumb terminal",
     {"terminal", NONE, TERMINALFAULT_CANNOTDRAW, "dumb", nullptr, nullptr},
     false,
     "draxum: the terminal (TERM=dumb) cannot draw the picture; run it in a colour terminal, "
     "or without --terminal on a desktop"},

    // The module, asked for with --window or wanted as a display is named.
    {"--window, the program copied alone",
     {"window", missing("/home/u/bin", "/home/u/lib/draxum"), TERMINALFAULT_NONE, "xterm", ":0",
      nullptr},
     true,
     "draxum: no window: no draxum-window.so in /home/u/bin or /home/u/lib/draxum; copy it "
     "beside the program, or install draxum whole"},
    {"a display and no module",
     {nullptr, missing("/home/u/bin", "/home/u/lib/draxum"), TERMINALFAULT_NONE, "xterm", ":0",
      nullptr},
     true,
     "draxum: no window: no draxum-window.so in /home/u/bin or /home/u/lib/draxum; copy it "
     "beside the program, or install draxum whole"},
    {"a display, no module, and a dumb terminal",
     {nullptr, missing("/home/u/bin", "/home/u/lib/draxum"), TERMINALFAULT_CANNOTDRAW, "dumb",
      nullptr, "wayland-0"},
     true,
     "draxum: no window: no draxum-window.so in /home/u/bin or /home/u/lib/draxum; copy it "
     "beside the program, or install draxum whole"},
    {"one place looked in",
     {"window", missing("/opt/lib/draxum", nullptr), TERMINALFAULT_NONE, "xterm", nullptr, nullptr},
     true,
     "draxum: no window: no draxum-window.so in /opt/lib/draxum; copy it beside the program, "
     "or install draxum whole"},
    {"nowhere to look",
     {"window", missing(nullptr, nullptr), TERMINALFAULT_NONE, "xterm", nullptr, nullptr},
     true,
     "draxum: no window: draxum-window.so cannot be looked for, as the program cannot tell "
     "where it is; run it by its full path"},
    {"a folder with escapes in its name",
     {"window", missing("/tmp/a\x1b]0;x\x07", nullptr), TERMINALFAULT_NONE, "xterm", nullptr,
      nullptr},
     true,
     "draxum: no window: no draxum-window.so in /tmp/a\\x1b]0;x\\x07; copy it beside the "
     "program, or install draxum whole"},
    {"a FIFO in its place",
     {"window", atfault(WINDOWFAULT_NOTREGULAR, "/tmp/a/draxum-window.so", "a FIFO", nullptr),
      TERMINALFAULT_NONE, "xterm", nullptr, nullptr},
     true,
     "draxum: no window: /tmp/a/draxum-window.so is a FIFO, not a regular file; put "
     "draxum-window.so from the build or the install in its place"},
    {"a directory in its place",
     {nullptr, atfault(WINDOWFAULT_NOTREGULAR, "/tmp/a/draxum-window.so", "a directory", nullptr),
      TERMINALFAULT_NONE, "xterm", ":1", nullptr},
     true,
     "draxum: no window: /tmp/a/draxum-window.so is a directory, not a regular file; put "
     "draxum-window.so from the build or the install in its place"},
    {"unreadable",
     {"window",
      atfault(WINDOWFAULT_UNREADABLE, "/tmp/a/draxum-window.so", nullptr, "Permission denied"),
      TERMINALFAULT_NONE, "xterm", nullptr, nullptr},
     true,
     "draxum: no window: /tmp/a/draxum-window.so cannot be read (Permission denied); make it "
     "readable, or install draxum again"},
    {"unloadable, the loader naming the file",
     {"window",
      atfault(WINDOWFAULT_UNLOADABLE, "/tmp/a/draxum-window.so", nullptr,
              "/tmp/a/draxum-window.so: invalid ELF header"),
      TERMINALFAULT_NONE, "xterm", nullptr, nullptr},
     true,
     "draxum: no window: /tmp/a/draxum-window.so cannot be loaded (invalid ELF header); "
     "install the libraries it needs (SDL2, X11, Wayland), or build it again"},
    {"unloadable, a library missing",
     {nullptr,
      atfault(WINDOWFAULT_UNLOADABLE, "/tmp/a/draxum-window.so", nullptr,
              "libSDL2-2.0.so.0: cannot open shared object file: No such file or directory"),
      TERMINALFAULT_NONE, "xterm", ":0", nullptr},
     true,
     "draxum: no window: /tmp/a/draxum-window.so cannot be loaded (libSDL2-2.0.so.0: cannot "
     "open shared object file: No such file or directory); install the libraries it needs "
     "(SDL2, X11, Wayland), or build it again"},
    {"unloadable, no word why",
     {"window", atfault(WINDOWFAULT_UNLOADABLE, "/tmp/a/draxum-window.so", nullptr, nullptr),
      TERMINALFAULT_NONE, "xterm", nullptr, nullptr},
     true,
     "draxum: no window: /tmp/a/draxum-window.so cannot be loaded (unknown error); install the "
     "libraries it needs (SDL2, X11, Wayland), or build it again"},

    // The module loaded and the display would not have a window.
    {"--window and no display",
     {"window", refused(nullptr), TERMINALFAULT_NONE, "xterm", nullptr, nullptr},
     true,
     "draxum: no window: no display (DISPLAY and WAYLAND_DISPLAY unset); run it on a desktop, "
     "or without --window to draw in the terminal"},
    {"--window and an empty DISPLAY",
     {"window", refused(nullptr), TERMINALFAULT_NONE, "xterm", "", nullptr},
     true,
     "draxum: no window: no display (DISPLAY and WAYLAND_DISPLAY unset); run it on a desktop, "
     "or without --window to draw in the terminal"},
    {"--window, no display, and the window's own word",
     {"window", refused("SDL_VIDEODRIVER=dummy shows no window to a person"), TERMINALFAULT_NONE,
      "xterm", nullptr, nullptr},
     true,
     "draxum: no window: SDL_VIDEODRIVER=dummy shows no window to a person; run it on a "
     "desktop, or without --window to draw in the terminal"},
    {"an X display with no server",
     {nullptr, refused("nothing answers there"), TERMINALFAULT_CANNOTDRAW, "dumb", ":65000",
      nullptr},
     true,
     "draxum: no window on the display (DISPLAY=:65000): nothing answers there; check that it "
     "runs and that DISPLAY names it, or run with --terminal"},
    {"a silent compositor",
     {"window", refused("it gave no answer within 3 s"), TERMINALFAULT_NONE, "xterm", nullptr,
      "wayland-1"},
     true,
     "draxum: no window on the display (WAYLAND_DISPLAY=wayland-1): it gave no answer within "
     "3 s; check that it runs and that WAYLAND_DISPLAY names it, or run with --terminal"},
    {"both named, no word why",
     {nullptr, refused(nullptr), TERMINALFAULT_NOTOUT, "xterm", ":0", "wayland-0"},
     true,
     "draxum: no window on the display (DISPLAY=:0, WAYLAND_DISPLAY=wayland-0): it cannot be "
     "opened; check that it runs and that DISPLAY or WAYLAND_DISPLAY names it, or run with "
     "--terminal"},
    {"escapes in DISPLAY and in the window's word",
     {nullptr, refused("SDL could not start (\x1b[31mred\x1b[0m)"), TERMINALFAULT_NONE, "xterm",
      ":0\x1b[2J", nullptr},
     true,
     "draxum: no window on the display (DISPLAY=:0\\x1b[2J): SDL could not start "
     "(\\x1b[31mred\\x1b[0m); check that it runs and that DISPLAY names it, or run with "
     "--terminal"},

    // Neither view said anything (a build of other views): no line.
    {"nothing known", {nullptr, NONE, TERMINALFAULT_NONE, "xterm", nullptr, nullptr}, false, ""},
    {"nothing known, a display named",
     {nullptr, NONE, TERMINALFAULT_NONE, "xterm", ":0", nullptr},
     false,
     ""},
};

// Gives the same facts to both functions, so a row checks the full wording from failureline and
// also whether windowline agrees to speak and then says exactly the same.
TEST(failure, eachcause) {
    for (const failurecase &c : CASES) {
        // All rows fail at the same few statements, so the trace is what tells which row it was.
        SCOPED_TRACE(c.what);
        // Far longer than any expected line, so nothing is cut here; cutting has a test of its own
        // below.
        char line[2048];
        failureline(c.facts, line, sizeof line);
        EXPECT_STREQ(line, c.line);
        // Plain text on one line, whatever the environment held.
        for (const char *p = line; *p; p++)
            ASSERT_TRUE(*p >= 32 && *p < 127) << "a raw byte at " << (p - line);

        // The starting text shows whether windowline wrote anything: when it returns false the
        // buffer must still read "untouched", not be emptied. A caller can therefore go by the
        // return value alone.
        char note[2048] = "untouched";
        EXPECT_EQ(windowline(c.facts, note, sizeof note), c.windowsays);
        EXPECT_STREQ(note, c.windowsays ? c.line : "untouched");
    }
}

// A line that does not fit is cut, never spilt.
TEST(failure, smallroom) {
    // Window facts with two places give a long line, and as the window is asked for by name, the
    // null displays do not change which fault is told.
    const startfacts f = {"window",
                          missing("/home/u/bin", "/home/u/lib/draxum"),
                          TERMINALFAULT_NONE,
                          "xterm",
                          nullptr,
                          nullptr};
    // The uncut line is the reference: every shorter result must be the beginning of it.
    char whole[2048];
    failureline(f, whole, sizeof whole);
    // The largest room tried is 60, so the whole line has to be longer than that or the length
    // check in the loop would not hold. An ASSERT, since the loop proves nothing otherwise.
    ASSERT_GT(strlen(whole), 60u);
    // Room counts the closing zero. Room 1 leaves an empty string, room 2 gives "d", and room 20
    // gives the 19 characters "draxum: no window: ".
    for (size_t room : {size_t(1), size_t(2), size_t(20), size_t(60)}) {
        SCOPED_TRACE(room);
        // Larger than the largest room, so the byte just past the room is still inside the array
        // and can be looked at.
        char line[80];
        // Filled with a letter and no zero anywhere, so the end that strlen finds must have been
        // written by failureline.
        memset(line, 'z', sizeof line);
        // The room passed is smaller than the array really is, so a write past the limit lands in
        // the filler, where it can be seen, and not in other memory.
        failureline(f, line, room);
        // Checks both that the line is closed within its room and that the room is fully used: the
        // zero sits at line[room - 1], no earlier.
        EXPECT_EQ(strlen(line), room - 1);
        // Cutting only drops the tail; the text is neither reworded nor marked as shortened.
        EXPECT_EQ(std::string(line), std::string(whole).substr(0, room - 1));
        // The first byte beyond the room must still be the filler. A terminator written one place
        // too far would show here.
        EXPECT_EQ(line[room], 'z');
    }
}

} // namespace
