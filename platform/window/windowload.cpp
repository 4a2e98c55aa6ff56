// The window view as the rest of the program sees it. The window itself (SDL,
// Xlib and the display thread) is a module of its own, draxum-window.so,
// loaded at the first open: a run that never opens a window never loads those
// libraries, and the banner and prompt show as soon as in a program without
// them. The module stays loaded to the end.
//
// It is looked for beside the program (the build tree, or a copy with its
// module), then in the install's library folder (WINDOWMODULEDIR: relative to
// the program's folder as installed, or absolute). The program's folder comes
// from /proc/self/exe, or where there is no /proc from AT_EXECFN, the path
// the kernel ran: execvp has searched PATH before that, so a name without a
// slash there was run from the current folder. (dladdr on the main program
// would give argv[0], whatever the caller chose to put there.) When the
// window cannot be had, the facts go to initgraph for its line.
#include "platform/window/windowload.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/auxv.h>
#include <unistd.h>

#include "platform/commandline.h"
#include "platform/failure.h"
#include "platform/posix/regularfile.h"
#include "platform/view.h"

namespace {

constexpr size_t REASONROOM = 512;

struct windowloader {
    bool tried;
    const view *loaded; // the module's view, or null when it cannot be had
    void *module;       // its handle, once loaded
    char programdir[PATH_MAX];
    modulesearch search;
    char reason[REASONROOM];  // the system's words on the module
    char refusal[REASONROOM]; // the module's on its last open, "" when none
    windowfacts facts;        // why there is no window
};

windowloader L;

void copyinto(char *out, size_t room, const char *text) {
    snprintf(out, room, "%s", text ? text : "");
}

// Into the facts for initgraph; null when the module can be had.
const view *loadmodule() {
    const bool known = programfolder(L.programdir, sizeof L.programdir, true);
    findmodule(known ? L.programdir : nullptr, WINDOWMODULEDIR, WINDOWMODULE, L.search);
    windowfacts &f = L.facts;
    f = windowfacts{};
    f.module = WINDOWMODULE;
    f.path = L.search.path;
    switch (L.search.found) {
    case MODULE_ABSENT:
        f.fault = WINDOWFAULT_NOMODULE;
        for (int i = 0; i < L.search.nplaces && i < WINDOWPLACES; i++)
            f.places[i] = L.search.places[i];
        return nullptr;
    case MODULE_NOTREGULAR:
        f.fault = WINDOWFAULT_NOTREGULAR;
        f.kind = L.search.kind;
        return nullptr;
    case MODULE_UNREADABLE:
        f.fault = WINDOWFAULT_UNREADABLE;
        copyinto(L.reason, sizeof L.reason, strerror(L.search.error));
        f.reason = L.reason;
        return nullptr;
    case MODULE_FOUND:
        break;
    }
    void *module = dlopen(L.search.path, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        // There but unusable: a library it needs is missing, say.
        f.fault = WINDOWFAULT_UNLOADABLE;
        copyinto(L.reason, sizeof L.reason, dlerror());
        f.reason = L.reason;
        return nullptr;
    }
    if (auto *v = static_cast<const view *>(dlsym(module, "windowmoduleview"))) {
        L.module = module;
        return v;
    }
    dlclose(module);
    f.fault = WINDOWFAULT_UNLOADABLE;
    f.reason = "it is not draxum's window module";
    return nullptr;
}

bool windowopen() {
    if (!L.tried) {
        L.tried = true;
        L.loaded = loadmodule();
    }
    if (!L.loaded) {
        notewindowfault(L.facts);
        return false;
    }
    L.refusal[0] = '\0';
    if (L.loaded->open()) return true;
    L.facts = windowfacts{};
    L.facts.fault = WINDOWFAULT_NOTOPENED;
    L.facts.module = WINDOWMODULE;
    L.facts.path = L.search.path;
    L.facts.reason = L.refusal[0] ? L.refusal : nullptr;
    notewindowfault(L.facts);
    return false;
}

void windowpump() {
    L.loaded->pump();
}

void windowpresent() {
    L.loaded->present();
}

int windoweventfd() {
    return L.loaded->eventfd();
}

int64_t windowrefreshns() {
    return L.loaded->refreshns();
}

void windowclose() {
    L.loaded->close();
}

} // namespace

bool joinfolder(char *out, size_t room, const char *dir, const char *rel) {
    char whole[2 * PATH_MAX];
    const int n = rel[0] == '/' ? snprintf(whole, sizeof whole, "%s", rel)
                                : snprintf(whole, sizeof whole, "%s/%s", dir, rel);
    if (n < 0 || size_t(n) >= sizeof whole || room == 0) return false;
    if (whole[0] != '/') {
        // Nothing to take ".." against.
        if (size_t(n) >= room) return false;
        memcpy(out, whole, size_t(n) + 1);
        return true;
    }
    size_t at = 0; // out holds "/a/b" without a trailing slash; "" for the root
    for (char *part = whole; *part;) {
        while (*part == '/') part++;
        char *end = part;
        while (*end && *end != '/') end++;
        const size_t k = size_t(end - part);
        if (k == 0 || (k == 1 && part[0] == '.')) {
            // nothing
        } else if (k == 2 && part[0] == '.' && part[1] == '.') {
            while (at > 0 && out[at - 1] != '/') at--;
            if (at > 0) at--;
        } else {
            if (at + 1 + k + 1 > room) return false;
            out[at++] = '/';
            memcpy(out + at, part, k);
            at += k;
        }
        part = end;
    }
    if (at == 0) {
        if (room < 2) return false;
        out[at++] = '/';
    }
    out[at] = '\0';
    return true;
}

void findmodule(const char *programdir, const char *installdir, const char *name, modulesearch &s) {
    s = modulesearch{};
    s.found = MODULE_ABSENT;
    const char *wanted[MODULEPLACES] = {programdir ? "." : nullptr, installdir};
    for (const char *rel : wanted) {
        if (!rel || (!programdir && rel[0] != '/')) continue;
        char *place = s.places[s.nplaces];
        if (!joinfolder(place, PATH_MAX, programdir ? programdir : "/", rel)) continue;
        bool again = false;
        for (int i = 0; i < s.nplaces; i++) again = again || strcmp(s.places[i], place) == 0;
        if (again) continue;
        s.nplaces++;
        char path[PATH_MAX];
        const int n = snprintf(path, sizeof path, "%s%s%s", place,
                               place[strlen(place) - 1] == '/' ? "" : "/", name);
        if (n < 0 || size_t(n) >= sizeof path) continue;
        const char *kind;
        const int fd = openregular(path, &kind);
        if (fd >= 0) {
            close(fd);
            memcpy(s.path, path, size_t(n) + 1);
            s.found = MODULE_FOUND;
            s.kind = nullptr;
            return;
        }
        // The first odd file is the one named, should no place have the module.
        if (s.found != MODULE_ABSENT) continue;
        if (kind) {
            s.found = MODULE_NOTREGULAR;
            s.kind = kind;
        } else if (errno != ENOENT && errno != ENOTDIR) {
            s.found = MODULE_UNREADABLE;
            s.error = errno;
        } else {
            continue;
        }
        memcpy(s.path, path, size_t(n) + 1);
    }
}

bool programfolder(char *out, size_t room, bool useproc) {
    char path[PATH_MAX];
    bool found = false;
    if (useproc) {
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n > 0) {
            path[n] = '\0';
            found = path[0] == '/';
        }
    }
    if (!found) {
        const char *ran = reinterpret_cast<const char *>(getauxval(AT_EXECFN));
        found = ran && realpath(ran, path);
    }
    if (!found) return false;
    char *slash = strrchr(path, '/');
    if (slash == path) slash++; // the root's own program
    *slash = '\0';
    const int n = snprintf(out, room, "%s", path);
    return n > 0 && size_t(n) < room;
}

void windowprepare() {
    const char *only = launched().view;
    const char *display = getenv("DISPLAY");
    // Loaded only where the open will load it anyway: a window wanted, on X.
    if ((only && strcmp(only, "window") != 0) || !display || !*display) return;
    if (!L.tried) {
        L.tried = true;
        L.loaded = loadmodule();
    }
    if (!L.loaded) return;
    if (auto *prepare = reinterpret_cast<void (*)()>(dlsym(L.module, "windowmoduleprepare")))
        prepare();
}

const void *windowmodulerecord(const char *name, const char **why) {
    if (!L.tried) {
        L.tried = true;
        L.loaded = loadmodule();
    }
    if (L.loaded) {
        if (const void *record = dlsym(L.module, name)) return record;
        *why = "the window module is of another version";
        return nullptr;
    }
    // In the words the program's own start uses, less its "draxum: ".
    startfacts facts = {};
    facts.only = "window";
    facts.window = L.facts;
    char line[sizeof L.refusal];
    windowline(facts, line, sizeof line);
    const char *words = strncmp(line, "draxum: ", 8) == 0 ? line + 8 : line;
    copyinto(L.refusal, sizeof L.refusal, words);
    *why = L.refusal;
    return nullptr;
}

void windowrefused(const char *why) {
    copyinto(L.refusal, sizeof L.refusal, why);
}

extern const view windowview = {
    "window", windowopen, windowpump, windowpresent, windoweventfd, windowrefreshns, windowclose,
};
