// F12 keeps the picture: where it goes and what it is called, as policy
// only. keep.h does the rest.
#pragma once

#include <cstdint>
#include <string>

// A picture's name says how many frames it took, so that draxum-render with
// that count draws it again: "draxum-1234.png".
std::string keepname(uint64_t frames);

// What the system says about where pictures go, each null when it says
// nothing: the environment's XDG_PICTURES_DIR and HOME, and the text of the
// user's user-dirs.dirs.
struct keepplaces {
    const char *pictures;
    const char *userdirs;
    const char *home;
};

// The folder to keep pictures in, the first of these that is a folder
// (isfolder says): XDG_PICTURES_DIR from the environment, then from
// user-dirs.dirs ("$HOME/..." or a whole path; the home folder itself means
// none is set), then ~/Pictures; else "." (the current folder).
std::string keepfolderfor(const keepplaces &places, bool (*isfolder)(const std::string &));

// The XDG_PICTURES_DIR line of a user-dirs.dirs text, as the shell would
// read it: "$HOME" at its start taken from home, quotes and backslashes
// removed. Empty when there is none, or it is neither a whole path nor one
// under "$HOME".
std::string userdirspictures(const char *text, const char *home);
