// The keys that are not plain characters, and their DOS key bytes. Each
// backend turns its own key codes into a keyname by a table of its own; the
// bytes stand here, once.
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
    KEY_COUNT
};

// The DOS bytes of a key into out (1 byte for Esc, Enter, Backspace, Tab; 0
// and the scan code for extended keys); returns how many, 0 for KEY_NONE.
int keybytes(keyname key, unsigned char out[2]);
