/*
 * Makes argument text printable in a message, and recognises an option that carries a value. quote
 * and quotepath each have quoteinto fill a buffer that they return by value; optionvalue works
 * apart from them, on argv, and moves the caller's index when the value is the next argument.
 */
#include "platform/arguments.h"

#include <cstdio>
#include <cstring>

size_t quoteinto(char *out, size_t room, const char *text, int shown) {
    if (room == 0) return 0;
    size_t n = 0;
    int count = 0;
    for (const char *p = text ? text : ""; *p; p++, count++) {
        const unsigned char b = static_cast<unsigned char>(*p);
        const bool plain = b >= 32 && b < 127;
        const size_t need = count == shown ? 3 : plain ? 1 : 4;
        // Staying strictly below room keeps a byte for the null; an escape goes in whole or not at
        // all.
        if (n + need >= room) break;
        if (count == shown) {
            memcpy(out + n, "...", 3);
            n += 3;
            break;
        }
        if (plain)
            out[n++] = char(b);
        else
            n += size_t(snprintf(out + n, room - n, "\\x%02x", b));
    }
    out[n] = '\0';
    return n;
}

quoted quote(const char *arg) {
    quoted q;
    quoteinto(q.text, sizeof q.text, arg, ARGSHOWN);
    return q;
}

quotedpath quotepath(const char *path) {
    quotedpath q;
    quoteinto(q.text, sizeof q.text, path, PATHSHOWN);
    return q;
}

optionform optionvalue(int argc, const char *const *argv, int *i, const char *name,
                       const char **value) {
    const char *arg = argv[*i];
    const size_t n = strlen(name);
    if (strncmp(arg, name, n) != 0) return OPTION_OTHER;
    if (arg[n] == '=') {
        *value = arg + n + 1;
        return OPTION_VALUE;
    }
    // A longer word such as "--scaled" only shares the prefix, so it is not this option.
    if (arg[n] != '\0') return OPTION_OTHER;
    if (*i + 1 >= argc) return OPTION_NOVALUE;
    *value = argv[++*i];
    return OPTION_VALUE;
}
