// The keys that are not plain characters, and their DOS key bytes. Each
// backend turns its own key codes into a keyname by a table of its own; the
// bytes stand here, once. So does the one table of keys with Alt.
#pragma once

enum keyname {
    KEY_NONE,
    KEY_ESC,
    KEY_ENTER,
    KEY_BACKSPACE,
    KEY_TAB,
    KEY_UP,
    KEY_DOWN,
    KEY_LEFT,
    KEY_RIGHT,
    KEY_HOME,
    KEY_END,
    KEY_PGUP,
    KEY_PGDN,
    KEY_INS,
    KEY_DEL,
    KEY_F1,
    KEY_F2,
    KEY_F3,
    KEY_F4,
    KEY_F5,
    KEY_F6,
    KEY_F7,
    KEY_F8,
    KEY_F9,
    KEY_F10,
    KEY_F11,
    KEY_F12,
    KEY_CTRLAT, // Ctrl-@ (Ctrl-2; Ctrl-Space in a terminal), which types a 0 byte
    KEY_COUNT
};

// The DOS bytes of a key into out (1 byte for Esc, Enter, Backspace, Tab; 0
// and the scan code for extended keys); returns how many, 0 for KEY_NONE.
int keybytes(keyname key, unsigned char out[2]);

// The DOS bytes of Alt with the key that types c (an ASCII character, either
// case, shifted or not, on a US keyboard) into out: 0 and the key's Alt scan
// code, by the key's place (Alt+Q 16 ... Alt+M 50; the top row's 1 ... 0, -
// and = 120 ... 131). Returns 2, or 0 for a key the old keyboard gave no Alt
// code; with Alt, such a key types its character as it would without.
int altkeybytes(unsigned char c, unsigned char out[2]);
