#include "platform/terminal/termkeys.h"

#include <cstddef>

#include "platform/keymap.h"

namespace {

constexpr unsigned char ESC = 27;
constexpr unsigned char BEL = 7;
constexpr unsigned char DEL = 127;
constexpr unsigned char BACKSPACE = 8;

// Parameters past this only need to stay out of the key table.
constexpr int PARAMCAP = 10000;

bool isparam(unsigned char b) {
    return b >= 0x30 && b <= 0x3f;
}
bool isintermediate(unsigned char b) {
    return b >= 0x20 && b <= 0x2f;
}
bool isfinal(unsigned char b) {
    return b >= 0x40 && b <= 0x7e;
}
bool isstringintro(unsigned char b) {
    return b == 'P' || b == ']' || b == '_' || b == '^' || b == 'X';
}

struct keycode {
    int code;
    keyname key;
};

// "Esc [ n ~": the editing keypad and function keys of xterm, tmux, the
// Linux console and rxvt (which ends modified ones with '^' or '@'). 200 and
// 201 bracket a paste: markers, not keys.
constexpr keycode TILDEKEYS[] = {
    {1, KEY_HOME}, {2, KEY_INS},  {3, KEY_DEL},  {4, KEY_END},  {5, KEY_PGUP},
    {6, KEY_PGDN}, {7, KEY_HOME}, {8, KEY_END},  {11, KEY_F1},  {12, KEY_F2},
    {13, KEY_F3},  {14, KEY_F4},  {15, KEY_F5},  {17, KEY_F6},  {18, KEY_F7},
    {19, KEY_F8},  {20, KEY_F9},  {21, KEY_F10}, {23, KEY_F11}, {24, KEY_F12},
};

// The final letter of "Esc [ A" or "Esc O A" (rxvt's modified arrows in
// lower case). Modifiers are dropped: Ctrl-Up is Up. "Esc [ 1 ; 5 R" is also
// a cursor report at row 1; the key wins.
constexpr keycode LETTERKEYS[] = {
    {'A', KEY_UP},   {'B', KEY_DOWN},  {'C', KEY_RIGHT}, {'D', KEY_LEFT}, {'a', KEY_UP},
    {'b', KEY_DOWN}, {'c', KEY_RIGHT}, {'d', KEY_LEFT},  {'H', KEY_HOME}, {'F', KEY_END},
    {'P', KEY_F1},   {'Q', KEY_F2},    {'R', KEY_F3},    {'S', KEY_F4},
};

template <size_t N> keyname lookup(const keycode (&table)[N], int code) {
    for (const keycode &k : table)
        if (k.code == code) return k.key;
    return KEY_NONE;
}

keyname finalkey(const termdecoder &dec, unsigned char b) {
    if (dec.reply) return KEY_NONE;
    if (dec.intro == 'O') return lookup(LETTERKEYS, b);
    if (b == '~' || b == '^' || b == '@') return lookup(TILDEKEYS, dec.first);
    // A letter key carries no number but the 1 that holds a modifier's place.
    if (dec.first > 1) return KEY_NONE;
    return lookup(LETTERKEYS, b);
}

void toground(termdecoder &dec) {
    dec = termdecoder{};
}

void begin(termdecoder &dec, termstate state, unsigned char intro) {
    dec.state = state;
    dec.length = 2;
    dec.intro = intro;
    dec.first = -1;
    dec.params = 0;
    dec.reply = false;
}

int ground(termdecoder &dec, unsigned char b, unsigned char *out) {
    if (b == ESC) {
        dec.state = TERM_ESC;
        dec.length = 1;
        return 0;
    }
    if (b == 0) return keybytes(KEY_CTRLAT, out);
    out[0] = b == DEL ? BACKSPACE : b;
    return 1;
}

// A key typed with Alt held, which a terminal sends as Esc and the key: the
// key's Alt code, or its own bytes where it has none. Never Esc and then the
// key, which would end the demo.
int withalt(termdecoder &dec, unsigned char b, unsigned char *out) {
    toground(dec);
    int n = altkeybytes(b, out);
    return n > 0 ? n : ground(dec, b, out);
}

int afteresc(termdecoder &dec, unsigned char b, unsigned char *out) {
    if (b == '[')
        begin(dec, TERM_CSI, b);
    else if (b == 'O')
        begin(dec, TERM_SS3, b);
    else if (isstringintro(b))
        begin(dec, TERM_STRING, b);
    else if (b == ESC) {
        // The first Esc was the key; the second starts anew.
        out[0] = ESC;
        return 1;
    } else {
        // Alt and a key ("Esc 1" comes in one read under tmux).
        return withalt(dec, b, out);
    }
    return 0;
}

// A byte that cannot be in a control sequence ends it unfinished and is taken
// afresh. Esc and one byte were typed with Alt, as on a timeout; more is
// dropped.
int broken(termdecoder &dec, unsigned char b, unsigned char *out) {
    int n = dec.length == 2 ? withalt(dec, dec.intro, out) : 0;
    toground(dec);
    return n + ground(dec, b, out + n);
}

int incontrol(termdecoder &dec, unsigned char b, unsigned char *out) {
    if (b == '[' && dec.state == TERM_CSI && dec.length == 2) {
        dec.state = TERM_LINUX;
        dec.length++;
        return 0;
    }
    if (!isparam(b) && !isintermediate(b) && !isfinal(b)) return broken(dec, b, out);
    if (++dec.length > TERMSEQMAX) {
        if (isfinal(b))
            toground(dec);
        else
            dec.state = TERM_SKIP;
        return 0;
    }
    if (isfinal(b)) {
        keyname key = finalkey(dec, b);
        toground(dec);
        return keybytes(key, out);
    }
    if (isintermediate(b)) {
        dec.reply = true;
    } else if (b >= '0' && b <= '9') {
        if (dec.params == 0) dec.params = 1;
        if (dec.params == 1) {
            int n = dec.first < 0 ? 0 : dec.first;
            dec.first = n < PARAMCAP ? n * 10 + (b - '0') : PARAMCAP;
        }
    } else if (b == ';' || b == ':') {
        dec.params = dec.params == 0 ? 2 : dec.params + 1;
    } else {
        dec.reply = true; // '<' '=' '>' '?': a reply or a mouse report
    }
    return 0;
}

int inlinux(termdecoder &dec, unsigned char b, unsigned char *out) {
    if (!isfinal(b)) return broken(dec, b, out);
    toground(dec);
    if (b < 'A' || b > 'E') return 0;
    return keybytes(keyname(KEY_F1 + (b - 'A')), out);
}

int instring(termdecoder &dec, unsigned char b) {
    if (++dec.length > TERMSTRINGMAX)
        toground(dec);
    else if (b == BEL)
        toground(dec);
    else if (b == ESC)
        dec.state = TERM_STRINGESC;
    return 0;
}

int instringesc(termdecoder &dec, unsigned char b, unsigned char *out) {
    if (b == '\\') {
        toground(dec);
        return 0;
    }
    // Not ST: the string is over and this Esc starts something new.
    toground(dec);
    dec.state = TERM_ESC;
    dec.length = 1;
    return afteresc(dec, b, out);
}

int inskip(termdecoder &dec, unsigned char b, unsigned char *out) {
    if (isparam(b) || isintermediate(b)) return 0;
    if (isfinal(b)) {
        toground(dec);
        return 0;
    }
    return broken(dec, b, out);
}

int step(termdecoder &dec, unsigned char b, unsigned char *out) {
    switch (dec.state) {
    case TERM_GROUND:
        return ground(dec, b, out);
    case TERM_ESC:
        return afteresc(dec, b, out);
    case TERM_CSI:
    case TERM_SS3:
        return incontrol(dec, b, out);
    case TERM_LINUX:
        return inlinux(dec, b, out);
    case TERM_STRING:
        return instring(dec, b);
    case TERM_STRINGESC:
        return instringesc(dec, b, out);
    case TERM_SKIP:
        return inskip(dec, b, out);
    }
    return broken(dec, b, out);
}

} // namespace

int termfeed(termdecoder &dec, unsigned char byte, int64_t now, unsigned char out[TERMFEEDMAX]) {
    int n = termtimeout(dec, now, out);
    n += step(dec, byte, out + n);
    if (dec.state != TERM_GROUND) dec.since = now;
    return n;
}

int termtimeout(termdecoder &dec, int64_t now, unsigned char out[TERMHELDMAX]) {
    if (dec.state == TERM_GROUND || now < termdeadline(dec)) return 0;
    int n = 0;
    if (dec.state == TERM_ESC) {
        out[n++] = ESC;
    } else if (dec.length == 2) {
        // Esc and one more typed fast, and nothing after: that one with Alt.
        n = withalt(dec, dec.intro, out);
    }
    toground(dec);
    return n;
}

int64_t termdeadline(const termdecoder &dec) {
    return dec.state == TERM_GROUND ? FOREVER : dec.since + TERMESCNS;
}
