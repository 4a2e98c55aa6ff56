// Where the window module is looked for, and what the module tells the
// program that loads it about a window that would not open.
#pragma once

#include <climits>
#include <cstddef>

enum modulefound { MODULE_FOUND, MODULE_ABSENT, MODULE_NOTREGULAR, MODULE_UNREADABLE };

constexpr int MODULEPLACES = 2;

struct modulesearch {
    modulefound found;
    char path[PATH_MAX]; // FOUND: the file; NOTREGULAR, UNREADABLE: the one at fault
    const char *kind;    // NOTREGULAR: what it is instead
    int error;           // UNREADABLE: errno
    int nplaces;
    char places[MODULEPLACES][PATH_MAX]; // the folders looked in, in order
};

// dir joined with rel (absolute rel alone), "." and ".." taken away by their
// names; false when it does not fit.
bool joinfolder(char *out, size_t room, const char *dir, const char *rel);

// The module called name: in programdir (null when the program's folder is
// not known), then in installdir (relative to programdir, or absolute). The
// first regular file wins; anything else of that name is passed over, and
// named when no regular file is found.
void findmodule(const char *programdir, const char *installdir, const char *name, modulesearch &s);

// The running program's folder, symlinks resolved: by /proc/self/exe, or
// with useproc false or no /proc, by the path the kernel ran (AT_EXECFN).
// False when neither tells.
bool programfolder(char *out, size_t room, bool useproc);

// While the prompt waits for the start key (prepareview): the module loaded
// and the window made hidden, where it will be opened on X; nothing shown.
void windowprepare();

// Called by the module when its window cannot open: why, in a few words
// (it is copied).
void windowrefused(const char *why);

// A record the module exports by that name (the saver's way to its window,
// saverwindow.h), the module loaded as for the window; null when it cannot
// be had, with *why saying so in a few words.
const void *windowmodulerecord(const char *name, const char **why);
