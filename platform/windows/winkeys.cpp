#include "platform/windows/winkeys.h"

#include <windows.h>

#include "platform/keymap.h"

namespace {

struct namedkey {
    unsigned vk;
    keyname key;
};

// The keys that type no character.
constexpr namedkey NAMEDKEYS[] = {
    {VK_ESCAPE, KEY_ESC}, {VK_RETURN, KEY_ENTER}, {VK_BACK, KEY_BACKSPACE}, {VK_TAB, KEY_TAB},
    {VK_UP, KEY_UP},      {VK_DOWN, KEY_DOWN},    {VK_LEFT, KEY_LEFT},      {VK_RIGHT, KEY_RIGHT},
    {VK_HOME, KEY_HOME},  {VK_END, KEY_END},      {VK_PRIOR, KEY_PGUP},     {VK_NEXT, KEY_PGDN},
    {VK_INSERT, KEY_INS}, {VK_DELETE, KEY_DEL},   {VK_F1, KEY_F1},          {VK_F2, KEY_F2},
    {VK_F3, KEY_F3},      {VK_F4, KEY_F4},        {VK_F5, KEY_F5},          {VK_F6, KEY_F6},
    {VK_F7, KEY_F7},      {VK_F8, KEY_F8},        {VK_F9, KEY_F9},          {VK_F10, KEY_F10},
    {VK_F11, KEY_F11},    {VK_F12, KEY_F12},
};

// The keypad with NumLock off: cursor keys without the extended flag, in
// the order of the digits they stand on.
constexpr unsigned KEYPADKEYS[10] = {VK_INSERT, VK_END,   VK_DOWN, VK_NEXT, VK_LEFT,
                                     VK_CLEAR,  VK_RIGHT, VK_HOME, VK_UP,   VK_PRIOR};

int digit(unsigned d, unsigned char out[2]) {
    out[0] = static_cast<unsigned char>('0' + d);
    return 1;
}

// The character a key types without Shift, for the keys that have an Alt
// code (keymap.h): letters, the top row's digits, - and =.
unsigned char altchar(unsigned vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return static_cast<unsigned char>(vk);
    if (vk == VK_OEM_MINUS) return '-';
    if (vk == VK_OEM_PLUS) return '=';
    return 0;
}

// Alt and a key with an Alt code: its bytes, as the other builds give them.
// Not with Ctrl: Ctrl+Alt is AltGr, which types a character of its own.
int altkey(const winkeypress &press, unsigned char out[2]) {
    if (!press.alt || press.ctrl) return 0;
    const unsigned char c = altchar(press.vk);
    return c ? altkeybytes(c, out) : 0;
}

// Named keys and the keypad's digits with NumLock on.
int namedbytes(unsigned vk, unsigned char out[2]) {
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return digit(vk - VK_NUMPAD0, out);
    for (const namedkey &k : NAMEDKEYS)
        if (k.vk == vk) return keybytes(k.key, out);
    return 0;
}

} // namespace

wincommand wincommandfor(const winkeypress &press) {
    if (press.vk == VK_RETURN && press.alt) return WIN_FULLSCREEN;
    if (press.vk == 'C' && press.ctrl && !press.alt) return WIN_BREAK;
    if (press.vk == 'W' && press.alt && !press.ctrl) return WIN_WHOLE;
    return WIN_NOCOMMAND;
}

int winwindowkey(const winkeypress &press, unsigned char out[2]) {
    if (wincommandfor(press) != WIN_NOCOMMAND) return 0;
    if (int n = altkey(press, out)) return n;
    // Other keys with Alt are the window's own (Alt+F4, Alt+Space, Alt and
    // the keypad's codes), or type their character (WM_SYSCHAR).
    if (press.alt) return 0;
    if (!press.extended)
        for (unsigned d = 0; d < 10; d++)
            if (KEYPADKEYS[d] == press.vk) return digit(d, out);
    return namedbytes(press.vk, out);
}

int wincharbyte(unsigned ch, unsigned char out[1]) {
    // 1-26 are Ctrl+A to Ctrl+Z; 27-31 and 127 come from keys named above
    // or from nowhere a person would type them.
    if ((ch >= 1 && ch <= 26) || (ch >= 32 && ch <= 126)) {
        out[0] = static_cast<unsigned char>(ch);
        return 1;
    }
    return 0;
}

int winconsolekey(const winkeypress &press, unsigned ch, unsigned char out[2]) {
    if (int n = namedbytes(press.vk, out)) return n;
    if (int n = altkey(press, out)) return n;
    return wincharbyte(ch, out);
}
