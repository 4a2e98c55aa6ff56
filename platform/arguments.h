// What both programs make of an argument: the forms an option with a value
// comes in, and any text of the command line or the environment made fit to
// stand in a one-line message.
#pragma once

#include <cstddef>

// How much of an argument, and of a path, a message shows before it cuts.
constexpr int ARGSHOWN = 40;
constexpr int PATHSHOWN = 240;

// text into out (room bytes, null-ended) as it can stand in a one-line
// message: control and other unprintable bytes as \xNN, cut short with "..."
// after shown bytes. The number of bytes written, the null apart.
size_t quoteinto(char *out, size_t room, const char *text, int shown);

struct quoted {
    char text[ARGSHOWN * 4 + 8];
};
struct quotedpath {
    char text[PATHSHOWN * 4 + 8];
};

quoted quote(const char *arg);
quotedpath quotepath(const char *path);

enum optionform {
    OPTION_OTHER,   // not this option
    OPTION_VALUE,   // this option, and *value its value
    OPTION_NOVALUE, // this option, last on the line with nothing after it
};

// Whether argv[*i] is the option name (say "--scale") with its value, as
// "--scale 3" or "--scale=3"; for the first, *i moves onto the value.
optionform optionvalue(int argc, const char *const *argv, int *i, const char *name,
                       const char **value);
