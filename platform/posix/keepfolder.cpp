// Where F12's pictures go on Linux: the XDG pictures folder, as the
// environment or the user's user-dirs.dirs name it, else ~/Pictures, else
// the current folder (keeping.h decides); and where standard error's line
// lands.
#include <cstdlib>
#include <fstream>
#include <limits.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/keep.h"
#include "platform/keeping.h"

namespace {

bool isfolder(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string readall(const std::string &path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

bool keepfolder(std::string &folder) {
    const char *home = getenv("HOME");
    const char *config = getenv("XDG_CONFIG_HOME");
    std::string dirs;
    if (config && config[0] == '/')
        dirs = std::string(config) + "/user-dirs.dirs";
    else if (home && *home)
        dirs = std::string(home) + "/.config/user-dirs.dirs";
    const std::string text = dirs.empty() ? "" : readall(dirs);
    folder = keepfolderfor({getenv("XDG_PICTURES_DIR"), text.c_str(), home}, isfolder);
    if (folder == ".") {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here)) folder = here;
    }
    if (folder.back() != '/') folder += '/';
    return true;
}

FILE *keepfopen(const std::string &path) {
    return fopen(path.c_str(), "wbe");
}

bool keepafterprompt() {
    struct stat out, err;
    return isatty(STDOUT_FILENO) && isatty(STDERR_FILENO) && fstat(STDOUT_FILENO, &out) == 0 &&
           fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev;
}
