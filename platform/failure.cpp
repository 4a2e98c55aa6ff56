/*
 * Turns what a start found out about its views into one line of plain text in the caller's buffer.
 * failureline lets windowline speak first and goes on to the terminal's fault only when that
 * returns false. Both build their text through a line, whose pieces are appended by add and cut
 * where the buffer ends. No state is kept here: the text depends on the startfacts passed in, and
 * the line feed is left to the caller.
 */
#include "platform/failure.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/arguments.h"

namespace {

// A line built a piece at a time, cut at the room it has.
struct line {
    char *out;
    size_t room;
    // Characters written so far, without the terminator; it stays below room, so out[n] can hold
    // the zero.
    size_t n;
};

// vsnprintf returns the length the piece wanted, not what fitted, so n is capped. With room 10 and
// n 4, a piece of 8 characters has 6 bytes left: 5 are stored and n becomes 9, after which each
// further call returns at once.
void add(line &l, const char *format, ...) {
    if (l.n + 1 >= l.room) return;
    va_list args;
    va_start(args, format);
    const int k = vsnprintf(l.out + l.n, l.room - l.n, format, args);
    va_end(args);
    if (k > 0) l.n += size_t(k) < l.room - l.n ? size_t(k) : l.room - l.n - 1;
}

// An empty variable counts as unset, so DISPLAY="" names no display.
bool set(const char *value) {
    return value && *value;
}

bool displaynamed(const startfacts &f) {
    return set(f.display) || set(f.wayland);
}

bool asked(const startfacts &f, const char *view) {
    return f.only && strcmp(f.only, view) == 0;
}

// The system's words on a file, without the file's name it may begin with.
const char *withoutpath(const char *reason, const char *path) {
    if (!reason || !path) return reason;
    const size_t n = strlen(path);
    // The match shows that reason has at least n characters, so reason + n is still inside it.
    // With path "/a/m.so", "/a/m.so: bad header" becomes "bad header"; the result points into
    // reason.
    if (strncmp(reason, path, n) == 0 && strncmp(reason + n, ": ", 2) == 0) return reason + n + 2;
    return reason;
}

// Null and empty are told apart here, unlike in set.
void addterm(line &l, const char *term) {
    if (!term)
        add(l, "TERM unset");
    else if (!*term)
        add(l, "TERM empty");
    else
        add(l, "TERM=%s", quote(term).text);
}

void adddisplay(line &l, const startfacts &f) {
    if (set(f.display)) add(l, "DISPLAY=%s", quote(f.display).text);
    if (set(f.display) && set(f.wayland)) add(l, ", ");
    if (set(f.wayland)) add(l, "WAYLAND_DISPLAY=%s", quote(f.wayland).text);
}

void addnotopened(line &l, const startfacts &f) {
    const char *reason = f.window.reason;
    // windowline lets this case through only when the window was asked for by name, so the advice
    // can speak of --window.
    if (!displaynamed(f)) {
        if (set(reason))
            add(l, "draxum: no window: %s", quotepath(reason).text);
        else
            add(l, "draxum: no window: no display (DISPLAY and WAYLAND_DISPLAY unset)");
        add(l, "; run it on a desktop, or without --window to draw in the terminal");
        return;
    }
    add(l, "draxum: no window on the display (");
    adddisplay(l, f);
    add(l, "): %s", set(reason) ? quotepath(reason).text : "it cannot be opened");
    // At least one of the two is set here, so no Wayland name means that DISPLAY is the one.
    const char *names = !set(f.wayland)   ? "DISPLAY names"
                        : !set(f.display) ? "WAYLAND_DISPLAY names"
                                          : "DISPLAY or WAYLAND_DISPLAY names";
    add(l, "; check that it runs and that %s it, or run with --terminal", names);
}

void addwindow(line &l, const startfacts &f) {
    const windowfacts &w = f.window;
    // Held in a variable because several statements below use its text.
    const quoted module = quote(w.module);
    switch (w.fault) {
    case WINDOWFAULT_NOMODULE:
        if (!w.places[0]) {
            add(l,
                "draxum: no window: %s cannot be looked for, as the program cannot tell where "
                "it is; run it by its full path",
                module.text);
            return;
        }
        add(l, "draxum: no window: no %s in %s", module.text, quotepath(w.places[0]).text);
        // The first place is already in the line; a null ends the list early.
        for (int i = 1; i < WINDOWPLACES && w.places[i]; i++)
            add(l, " or %s", quotepath(w.places[i]).text);
        add(l, "; copy it beside the program, or install draxum whole");
        return;
    case WINDOWFAULT_NOTREGULAR:
        add(l,
            "draxum: no window: %s is %s, not a regular file; put %s from the build or the "
            "install in its place",
            quotepath(w.path).text, w.kind ? w.kind : "something else", module.text);
        return;
    case WINDOWFAULT_UNREADABLE:
        add(l,
            "draxum: no window: %s cannot be read (%s); make it readable, or install draxum "
            "again",
            quotepath(w.path).text, quotepath(set(w.reason) ? w.reason : "unknown error").text);
        return;
    case WINDOWFAULT_UNLOADABLE:
        // The line names the path itself, so withoutpath drops it from the reason.
        add(l,
            "draxum: no window: %s cannot be loaded (%s); install the libraries it needs "
            "(SDL2, X11, Wayland), or build it again",
            quotepath(w.path).text,
            quotepath(set(w.reason) ? withoutpath(w.reason, w.path) : "unknown error").text);
        return;
    case WINDOWFAULT_NOTOPENED:
        addnotopened(l, f);
        return;
    case WINDOWFAULT_NONE:
        return;
    }
}

} // namespace

bool windowline(const startfacts &f, char *out, size_t room) {
    if (f.window.fault == WINDOWFAULT_NONE || room == 0) return false;
    // With no display named and no window asked for, a missing window is no news, and failureline
    // goes on to the terminal.
    if (!asked(f, "window") && !displaynamed(f)) return false;
    line l{out, room, 0};
    // add writes nothing when room is 1, so the terminator has to be there first.
    out[0] = '\0';
    addwindow(l, f);
    return true;
}

void failureline(const startfacts &f, char *out, size_t room) {
    if (room == 0) return;
    out[0] = '\0';
    // A false return leaves out as the empty string set above.
    if (windowline(f, out, room)) return;
    line l{out, room, 0};
    const bool terminalonly = asked(f, "terminal");
    switch (f.terminal) {
    case TERMINALFAULT_NOTOUT:
        if (terminalonly)
            add(l, "draxum: standard output is not a terminal; run it in a terminal, or without "
                   "--terminal on a desktop");
        else
            add(l, "draxum: no display (DISPLAY and WAYLAND_DISPLAY unset) and standard output "
                   "is not a terminal; run it in a terminal or on a desktop");
        return;
    case TERMINALFAULT_CANNOTDRAW:
        add(l, terminalonly ? "draxum: the terminal ("
                            : "draxum: no display (DISPLAY and WAYLAND_DISPLAY unset) and the "
                              "terminal (");
        addterm(l, f.term);
        add(l, terminalonly ? ") cannot draw the picture; run it in a colour terminal, or "
                              "without --terminal on a desktop"
                            : ") cannot draw the picture; run it in a colour terminal or on a "
                              "desktop");
        return;
    case TERMINALFAULT_NONE:
        // The line stays empty, which saynoview takes as nothing to print.
        break;
    }
}
