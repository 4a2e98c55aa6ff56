// The page's keyboard as DOS key bytes, from the DOM's key names.
#include <cstring>

#include "platform/keymap.h"
#include "platform/web/web.h"

namespace {

struct domkeyname {
    const char *dom;
    keyname key;
};

// The keys that type no character. "Esc", "Up", "Del" and the like are the
// names older browsers gave.
constexpr domkeyname NAMEDKEYS[] = {
    {"Escape", KEY_ESC},    {"Esc", KEY_ESC},
    {"Enter", KEY_ENTER},   {"Backspace", KEY_BACKSPACE},
    {"Tab", KEY_TAB},       {"ArrowUp", KEY_UP},
    {"Up", KEY_UP},         {"ArrowDown", KEY_DOWN},
    {"Down", KEY_DOWN},     {"ArrowLeft", KEY_LEFT},
    {"Left", KEY_LEFT},     {"ArrowRight", KEY_RIGHT},
    {"Right", KEY_RIGHT},   {"Home", KEY_HOME},
    {"End", KEY_END},       {"PageUp", KEY_PGUP},
    {"PageDown", KEY_PGDN}, {"Insert", KEY_INS},
    {"Delete", KEY_DEL},    {"Del", KEY_DEL},
    {"F1", KEY_F1},         {"F2", KEY_F2},
    {"F3", KEY_F3},         {"F4", KEY_F4},
    {"F5", KEY_F5},         {"F6", KEY_F6},
    {"F7", KEY_F7},         {"F8", KEY_F8},
    {"F9", KEY_F9},         {"F10", KEY_F10},
    {"F11", KEY_F11},       {"F12", KEY_F12},
};

bool isletter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The digit of a keypad key ("Numpad0".."Numpad9"), 0 for any other. Its key
// name is the digit only while NumLock is on.
char keypaddigit(const char *domcode) {
    if (!domcode || strncmp(domcode, "Numpad", 6) != 0) return 0;
    char d = domcode[6];
    return d >= '0' && d <= '9' && domcode[7] == 0 ? d : 0;
}

} // namespace

int webkeybytes(const char *domkey, const char *domcode, int mods, unsigned char out[2]) {
    if (!domkey || !domkey[0]) return 0;
    bool ctrl = mods & WEBCTRL;
    bool alt = mods & WEBALT;
    // Ctrl and Alt together are AltGr on many keyboards, which types the
    // character that the key names; Alt or Meta alone are the browser's.
    if (mods & WEBMETA) return 0;
    if (ctrl && alt) ctrl = alt = false;
    if (alt) return 0;

    if (char digit = keypaddigit(domcode); digit && !ctrl) {
        out[0] = static_cast<unsigned char>(digit);
        return 1;
    }
    if (domkey[1] == 0) {
        char c = domkey[0];
        // The DOM names a character by itself; UTF-8 beyond ASCII is longer
        // than one byte, so only ASCII gets here.
        if (ctrl) {
            if (!isletter(c) || (c | 0x20) == 'c') return 0;
            out[0] = static_cast<unsigned char>((c | 0x20) - 'a' + 1);
            return 1;
        }
        if (c < 32 || c > 126) return 0;
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    for (const domkeyname &k : NAMEDKEYS)
        if (strcmp(k.dom, domkey) == 0) return keybytes(k.key, out);
    return 0;
}
