#include "platform/keeping.h"

#include <cstring>

namespace {

constexpr const char *KEY = "XDG_PICTURES_DIR";

// "$HOME" (or "${HOME}") at the start of a path taken from home; empty for a
// path that is not whole after that.
std::string withhome(const std::string &text, const char *home) {
    for (const char *name : {"$HOME", "${HOME}"}) {
        const size_t n = strlen(name);
        if (text.compare(0, n, name) == 0 && (text.size() == n || text[n] == '/'))
            return home && *home ? home + text.substr(n) : std::string();
    }
    return !text.empty() && text[0] == '/' ? text : std::string();
}

// A value as the shell gives it: quotes dropped, a backslash taking the next
// character as it is, and $HOME at its start.
std::string shellvalue(const std::string &value, const char *home) {
    std::string text;
    bool quoted = false;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && i + 1 < value.size()) {
            text += value[++i];
        } else if (!quoted && (c == ' ' || c == '\t' || c == '#')) {
            break;
        } else {
            text += c;
        }
    }
    return withhome(text, home);
}

std::string trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

} // namespace

std::string keepname(uint64_t frames) {
    return "draxum-" + std::to_string(frames) + ".png";
}

std::string userdirspictures(const char *text, const char *home) {
    if (!text) return "";
    std::string found;
    for (const char *line = text; *line;) {
        const char *end = strchr(line, '\n');
        const size_t n = end ? size_t(end - line) : strlen(line);
        std::string entry(line, n);
        line += n + (end ? 1 : 0);
        const size_t start = entry.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        entry.erase(0, start);
        const size_t k = strlen(KEY);
        if (entry.compare(0, k, KEY) != 0 || entry.size() <= k || entry[k] != '=') continue;
        const std::string value = entry.substr(k + 1);
        found = shellvalue(value, home); // the last one counts
    }
    return found;
}

std::string keepfolderfor(const keepplaces &places, bool (*isfolder)(const std::string &)) {
    const std::string home = places.home && *places.home ? trimmed(places.home) : std::string();
    std::string candidates[3];
    if (places.pictures && *places.pictures) candidates[0] = withhome(places.pictures, places.home);
    candidates[1] = userdirspictures(places.userdirs, places.home);
    if (!home.empty()) candidates[2] = home + (home == "/" ? "Pictures" : "/Pictures");
    for (int i = 0; i < 3; ++i) {
        const std::string folder = trimmed(candidates[i]);
        if (folder.empty()) continue;
        if (i == 1 && folder == home) continue; // set to the home folder: none
        if (isfolder(folder)) return folder;
    }
    return ".";
}
