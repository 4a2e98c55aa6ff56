/*
 * Two steps turn an environment into a colour level. terminfofrom walks an entry's bytes with a
 * bounds-checked reader and fills terminfofacts, handing the same reader to readextended for the
 * part that follows the standard one. termcapsfor then weighs those facts against the COLORTERM
 * and TERM strings, falling back to fromname only when no entry was found. terminfopaths stands
 * apart and only builds the two names a caller can look an entry up by. Nothing here keeps state
 * between calls.
 */
#include "platform/terminal/termcaps.h"

#include <cstdio>
#include <cstring>

namespace {

// Terminals that have colour when no terminfo entry says so, by the start of
// their names.
constexpr const char *COLOURFAMILIES[] = {
    "xterm",     "screen", "tmux", "rxvt", "linux",   "putty", "konsole", "gnome", "vte",
    "alacritty", "kitty",  "foot", "st-",  "wezterm", "ansi",  "cygwin",  "Eterm", "contour",
};

bool startswith(const char *s, const char *prefix) {
    return strncmp(s, prefix, strlen(prefix)) == 0;
}

// The order matters, since "256color" also contains "color": "xterm-256color" gives 256 colours,
// "linux" 16 by its family, "vt100" none.
termcolours fromname(const char *term) {
    if (strstr(term, "256color") || strstr(term, "256colour")) return TERMCOLOURS_256;
    if (strstr(term, "color") || strstr(term, "colour")) return TERMCOLOURS_16;
    for (const char *family : COLOURFAMILIES)
        if (startswith(term, family)) return TERMCOLOURS_16;
    return TERMCOLOURS_NONE;
}

// The compiled format: little-endian 16-bit header words, then the names,
// booleans, numbers (16- or 32-bit), string offsets and the string table; an
// extended part of the same shape may follow, its names at the end.
constexpr int LEGACYMAGIC = 0432;
constexpr int WIDEMAGIC = 01036;
// A zero-based index, so an entry must hold at least 14 numbers to have it.
constexpr int MAXCOLORS = 13; // max_colors among the standard numbers

// A cursor over the entry. A read past the end sets bad and yields 0, and bad is never cleared, so
// callers can read several fields and test it once before trusting them.
struct reader {
    const uint8_t *data;
    size_t n;
    size_t at;
    bool bad;

    int word() {
        if (at + 2 > n) {
            bad = true;
            return 0;
        }
        int v = data[at] | data[at + 1] << 8;
        at += 2;
        return v;
    }
    // A signed word: negative means absent.
    int shortvalue() {
        // 0xffff becomes -1 and 0xfffe becomes -2.
        int v = word();
        return v >= 0x8000 ? v - 0x10000 : v;
    }
    int number(bool wide) {
        if (!wide) return shortvalue();
        if (at + 4 > n) {
            bad = true;
            return 0;
        }
        uint32_t v = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 |
                     uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
        at += 4;
        return int32_t(v);
    }
    // Moves on even when it passes the end, so later reads fail too.
    void skip(size_t k) {
        if (at + k > n) bad = true;
        at += k;
    }
    // Evenness counts from the start of data, so data must begin at the entry's first byte.
    void even() {
        if (at % 2) skip(1);
    }
};

// The extended capabilities after the standard ones: RGB or Tc as a boolean,
// or RGB as a number (as some entries give it).
void readextended(reader &r, bool wide, terminfofacts &f) {
    r.even();
    // Five header words take 10 bytes.
    if (r.at + 10 > r.n) return; // none
    const int nbools = r.shortvalue();
    const int nnums = r.shortvalue();
    const int nstrs = r.shortvalue();
    r.shortvalue(); // items in the table
    const int tablesize = r.shortvalue();
    if (r.bad || nbools < 0 || nnums < 0 || nstrs < 0 || tablesize < 0) return;
    const size_t bools = r.at;
    r.skip(size_t(nbools));
    r.even();
    const size_t nums = r.at;
    r.skip(size_t(nnums) * (wide ? 4 : 2));
    const size_t stroffsets = r.at;
    r.skip(size_t(nstrs) * 2);
    const size_t nameoffsets = r.at;
    // One name for each capability, in the order booleans, numbers, strings; the index alone tells
    // the kind further down.
    const int nnames = nbools + nnums + nstrs;
    r.skip(size_t(nnames) * 2);
    const size_t table = r.at;
    r.skip(size_t(tablesize));
    if (r.bad) return;
    // The names follow the strings' values in the table: they start after the
    // last string value ends.
    size_t namesat = table;
    for (int i = 0; i < nstrs; i++) {
        // A second reader looks at one offset and leaves r where it is.
        reader o{r.data, r.n, stroffsets + size_t(i) * 2, false};
        const int off = o.shortvalue();
        if (off < 0 || size_t(off) >= size_t(tablesize)) continue;
        const void *end = memchr(r.data + table + off, 0, size_t(tablesize - off));
        // With a value unterminated, the start of the names cannot be known.
        if (!end) return;
        const size_t past = size_t(static_cast<const uint8_t *>(end) - r.data) + 1;
        if (past > namesat) namesat = past;
    }
    for (int i = 0; i < nnames; i++) {
        reader o{r.data, r.n, nameoffsets + size_t(i) * 2, false};
        const int off = o.shortvalue();
        // Name offsets count from namesat, not from the table. With the table at 100 and one value
        // of five characters and its null, names start at 106, and offset 0 means 106.
        if (off < 0 || namesat + size_t(off) >= table + size_t(tablesize)) continue;
        const char *name = reinterpret_cast<const char *>(r.data + namesat + off);
        const size_t room = table + size_t(tablesize) - (namesat + size_t(off));
        // strcmp below needs a null inside the table.
        if (!memchr(name, 0, room)) continue;
        const bool rgbname = strcmp(name, "RGB") == 0 || strcmp(name, "Tc") == 0;
        if (!rgbname) continue;
        if (i < nbools) {
            // Only a byte of exactly 1 is true; other values mark a capability that is absent or
            // cancelled.
            if (r.data[bools + size_t(i)] == 1) f.rgb = true;
        } else if (i < nbools + nnums) {
            reader v{r.data, r.n, nums + size_t(i - nbools) * (wide ? 4 : 2), false};
            if (v.number(wide) > 0) f.rgb = true;
        } else {
            f.rgb = true; // RGB as a string: its colours' bits, 24-bit all the same
        }
    }
}

} // namespace

termcaps termcapsfor(const termenv &env) {
    termcaps caps{TERMCOLOURS_NONE, env.utf8};
    // Comes before COLORTERM, which therefore cannot give a dumb terminal colour.
    if (!env.term || !*env.term || strcmp(env.term, "dumb") == 0) return caps;
    const char *ct = env.colorterm;
    if (ct && (strcmp(ct, "truecolor") == 0 || strcmp(ct, "24bit") == 0)) {
        caps.colours = TERMCOLOURS_24BIT;
    } else if (env.terminfo.found) {
        // An entry that was found settles it: with colours -1 the result stays none, even for a
        // name fromname would accept.
        if (env.terminfo.rgb)
            caps.colours = TERMCOLOURS_24BIT;
        else if (env.terminfo.colours >= 256)
            caps.colours = TERMCOLOURS_256;
        else if (env.terminfo.colours >= 8)
            caps.colours = TERMCOLOURS_16;
    } else {
        caps.colours = fromname(env.term);
    }
    return caps;
}

terminfofacts terminfofrom(const uint8_t *data, size_t n) {
    terminfofacts f{false, -1, false};
    reader r{data, n, 0, false};
    const int magic = r.word();
    // Fewer than two bytes read as 0, which matches neither magic.
    if (magic != LEGACYMAGIC && magic != WIDEMAGIC) return f;
    const bool wide = magic == WIDEMAGIC;
    const int namesize = r.shortvalue();
    const int nbools = r.shortvalue();
    const int nnums = r.shortvalue();
    const int nstrs = r.shortvalue();
    const int tablesize = r.shortvalue();
    if (r.bad || namesize < 0 || nbools < 0 || nnums < 0 || nstrs < 0 || tablesize < 0) return f;
    r.skip(size_t(namesize) + size_t(nbools));
    // Numbers start on an even byte, so an odd total of names and booleans is followed by one byte
    // of padding.
    r.even();
    const size_t nums = r.at;
    r.skip(size_t(nnums) * (wide ? 4 : 2));
    r.skip(size_t(nstrs) * 2 + size_t(tablesize));
    if (r.bad) return f;
    // Set only once the whole standard part is known to fit; a broken extended part leaves it and
    // the colour count standing.
    f.found = true;
    // An entry may store fewer numbers than the standard list has; colours then stays -1.
    if (nnums > MAXCOLORS) {
        reader v{data, n, nums + size_t(MAXCOLORS) * (wide ? 4 : 2), false};
        const int colours = v.number(wide);
        f.colours = colours < 0 ? -1 : colours;
    }
    readextended(r, wide, f);
    return f;
}

// For "xterm" the paths end in x/xterm and 78/xterm. The unsigned char cast keeps a byte above
// 0x7f to two hex digits.
bool terminfopaths(const char *dir, const char *term, char *first, char *second, size_t size) {
    if (!term || !*term || strchr(term, '/') || strcmp(term, ".") == 0 || strcmp(term, "..") == 0)
        return false;
    const int a = snprintf(first, size, "%s/%c/%s", dir, term[0], term);
    const int b =
        snprintf(second, size, "%s/%02x/%s", dir, static_cast<unsigned char>(term[0]), term);
    // snprintf returns the length it wanted, so size or more means a path was cut short; the
    // buffers are then not to be used.
    return a > 0 && size_t(a) < size && b > 0 && size_t(b) < size;
}
