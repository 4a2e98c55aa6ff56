// The window view as the rest of the program sees it. The window itself (SDL,
// Xlib and the display thread) is a module of its own, draxum-window.so,
// loaded at the first open: a run that never opens a window never loads those
// libraries, and the banner and prompt show as soon as in a program without
// them. The module is looked for beside the executable (the build tree), then
// where install puts it (WINDOWMODULEDIR, relative to the executable's
// directory); it stays loaded to the end.
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

#include "platform/view.h"

namespace {

struct windowloader {
    bool tried;
    const view *loaded; // the module's view, or null when it cannot be had
};

windowloader L;

// dir/rel/WINDOWMODULE into out; false if it does not fit.
bool modulepath(char *out, size_t room, const char *dir, const char *rel) {
    int n = snprintf(out, room, "%s/%s%s", dir, rel, WINDOWMODULE);
    return n > 0 && size_t(n) < room;
}

const view *loadmodule() {
    char dir[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", dir, sizeof dir - 1);
    if (n <= 0) return nullptr;
    dir[n] = 0;
    if (char *slash = strrchr(dir, '/')) *slash = 0;
    const char *const places[] = {"", WINDOWMODULEDIR "/"};
    for (const char *rel : places) {
        char path[PATH_MAX];
        if (!modulepath(path, sizeof path, dir, rel) || access(path, F_OK) != 0) continue;
        void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            // There but unusable (a library it needs is missing): worth a word,
            // as the terminal takes over without it.
            fprintf(stderr, "draxum: no window: %s\n", dlerror());
            return nullptr;
        }
        if (auto *v = static_cast<const view *>(dlsym(module, "windowmoduleview"))) return v;
        dlclose(module);
    }
    return nullptr;
}

bool windowopen() {
    if (!L.tried) {
        L.tried = true;
        L.loaded = loadmodule();
    }
    return L.loaded && L.loaded->open();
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

extern const view windowview = {
    "window", windowopen, windowpump, windowpresent, windoweventfd, windowrefreshns, windowclose,
};
