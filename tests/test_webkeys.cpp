// The page's keys: DOM key presses as DOS key bytes, the same bytes the
// window gives for the same keys.
#include <gtest/gtest.h>

#include <vector>

#include "platform/web/web.h"

namespace {

using bytes = std::vector<unsigned char>;

// One key press and the bytes it must give. Both names are needed because neither settles every
// case alone: "Insert" from the Insert key gives 0, 82, but from Numpad0 it gives '0'.
struct keycase {
    const char *what;
    const char *key;  // KeyboardEvent.key
    const char *code; // KeyboardEvent.code
    // WEBCTRL, WEBALT and WEBMETA or'ed together, 0 for none. Shift has no bit in these cases; it
    // shows only in key, as "A" against "a".
    int mods;
    // One byte for a character or control code, 0 and then a second byte for keys such as the
    // arrows, empty for a press that must give nothing.
    bytes expected;
};

// A Ctrl+letter case expects the letter's place in the alphabet, whatever its case: Q is the 17th,
// so 17.
const keycase KEYCASES[] = {
    {"Esc", "Escape", "Escape", 0, {27}},
    {"Esc, older name", "Esc", "Escape", 0, {27}},
    {"Enter", "Enter", "Enter", 0, {13}},
    {"keypad Enter", "Enter", "NumpadEnter", 0, {13}},
    {"Backspace", "Backspace", "Backspace", 0, {8}},
    {"Tab", "Tab", "Tab", 0, {9}},
    {"Up", "ArrowUp", "ArrowUp", 0, {0, 72}},
    {"Up, older name", "Up", "ArrowUp", 0, {0, 72}},
    {"Down", "ArrowDown", "ArrowDown", 0, {0, 80}},
    {"Left", "ArrowLeft", "ArrowLeft", 0, {0, 75}},
    {"Right", "ArrowRight", "ArrowRight", 0, {0, 77}},
    {"Ctrl+Up", "ArrowUp", "ArrowUp", WEBCTRL, {0, 72}},
    {"Home", "Home", "Home", 0, {0, 71}},
    {"End", "End", "End", 0, {0, 79}},
    {"PgUp", "PageUp", "PageUp", 0, {0, 73}},
    {"PgDn", "PageDown", "PageDown", 0, {0, 81}},
    {"Ins", "Insert", "Insert", 0, {0, 82}},
    {"Del", "Delete", "Delete", 0, {0, 83}},
    {"F1", "F1", "F1", 0, {0, 59}},
    {"F5", "F5", "F5", 0, {0, 63}},
    {"F10", "F10", "F10", 0, {0, 68}},
    {"F11", "F11", "F11", 0, {0, 133}},
    {"F12", "F12", "F12", 0, {0, 134}},
    {"a", "a", "KeyA", 0, {'a'}},
    {"Shift+a", "A", "KeyA", 0, {'A'}},
    {"digit 5", "5", "Digit5", 0, {'5'}},
    {"digit 0", "0", "Digit0", 0, {'0'}},
    {"space", " ", "Space", 0, {' '}},
    {"tilde", "~", "Backquote", 0, {'~'}},
    {"keypad 5 with NumLock", "5", "Numpad5", 0, {'5'}},
    {"keypad 0 without NumLock", "Insert", "Numpad0", 0, {'0'}},
    {"keypad 9 without NumLock", "PageUp", "Numpad9", 0, {'9'}},
    {"Ctrl+A", "a", "KeyA", WEBCTRL, {1}},
    {"Ctrl+Shift+Q", "Q", "KeyQ", WEBCTRL, {17}},
    {"Ctrl+Z", "z", "KeyZ", WEBCTRL, {26}},
    // AltGr reads as Ctrl+Alt and types the character the key names.
    {"AltGr+Q typing @", "@", "KeyQ", WEBCTRL | WEBALT, {'@'}},
    // The browser's, as the window leaves Ctrl-C to break.
    {"Ctrl-C copies", "c", "KeyC", WEBCTRL, {}},
    {"Ctrl+digit", "1", "Digit1", WEBCTRL, {}},
    {"Alt+Left goes back", "ArrowLeft", "ArrowLeft", WEBALT, {}},
    {"Alt+f", "f", "KeyF", WEBALT, {}},
    {"Meta+r", "r", "KeyR", WEBMETA, {}},
    {"a lone Shift", "Shift", "ShiftLeft", 0, {}},
    {"a lone Control", "Control", "ControlLeft", WEBCTRL, {}},
    {"a dead key", "Dead", "BracketLeft", 0, {}},
    {"a character beyond ASCII", "\xc3\xa9", "Digit2", 0, {}},
    {"a key the DOM cannot name", "Unidentified", "", 0, {}},
    {"no name at all", "", "", 0, {}},
};

TEST(webkey, keypressesgivetheirdosbytes) {
    for (const keycase &c : KEYCASES) {
        // The filler is a value no case expects, so a byte counted in n but never written fails
        // the comparison.
        unsigned char out[2] = {0xAA, 0xAA};
        int n = webkeybytes(c.key, c.code, c.mods, out);
        // The bounds are asserted before the bytes are compared, since a count outside 0..2 would
        // make a bad range over out. A failure here ends the test, leaving later cases unrun.
        ASSERT_GE(n, 0) << c.what;
        ASSERT_LE(n, 2) << c.what;
        // Compares length as well as content: a lone 0 does not pass for {0, 72}, and n of 0
        // matches the empty cases.
        EXPECT_EQ(bytes(out, out + n), c.expected) << c.what;
    }
}

} // namespace
