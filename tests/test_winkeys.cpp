// The Windows key table: window key presses, typed characters and console
// key records as DOS key bytes.
#include <gtest/gtest.h>

#include <vector>
#include <windows.h>

#include "platform/windows/winkeys.h"

namespace {

using bytes = std::vector<unsigned char>;

// The same virtual key means two things in the window's table, and this flag tells them apart:
// VK_UP with it is the cursor key and gives {0, 72}, while VK_UP without it is the keypad's 8 with
// NumLock off and gives '8'.
constexpr bool EXT = true; // the grey cursor block's extended flag

// One key press and the bytes winwindowkey must give for it. A row with no bytes is a claim too:
// the press itself gives nothing, because its character comes separately or because the window
// keeps the press for itself.
struct presscase {
    const char *what;
    // Filled by position: the virtual key, then extended, Ctrl and Alt. The last three are plain
    // true or false values, so swapping them in a row still compiles and quietly tests another
    // press.
    winkeypress press;
    // Empty, a single byte, or a zero followed by a key code, as in {0, 72} for Up.
    bytes expected;
};

// Keys whose meaning hangs on a modifier have a row for each reading: Q with Alt gives {0, 16},
// but with Ctrl and Alt together it gives nothing, since that pair is AltGr and may type a
// character. Del is the exception among the keypad keys with NumLock off: it gives {0, 83} with or
// without the extended flag.
const presscase WINDOWCASES[] = {
    {"Esc", {VK_ESCAPE, false, false, false}, {27}},
    {"Enter", {VK_RETURN, false, false, false}, {13}},
    {"keypad Enter", {VK_RETURN, EXT, false, false}, {13}},
    {"Ctrl+Enter", {VK_RETURN, false, true, false}, {13}},
    {"Backspace", {VK_BACK, false, false, false}, {8}},
    {"Tab", {VK_TAB, false, false, false}, {9}},
    {"Up", {VK_UP, EXT, false, false}, {0, 72}},
    {"Down", {VK_DOWN, EXT, false, false}, {0, 80}},
    {"Left", {VK_LEFT, EXT, false, false}, {0, 75}},
    {"Right", {VK_RIGHT, EXT, false, false}, {0, 77}},
    {"Home", {VK_HOME, EXT, false, false}, {0, 71}},
    {"End", {VK_END, EXT, false, false}, {0, 79}},
    {"PgUp", {VK_PRIOR, EXT, false, false}, {0, 73}},
    {"PgDn", {VK_NEXT, EXT, false, false}, {0, 81}},
    {"Ins", {VK_INSERT, EXT, false, false}, {0, 82}},
    {"Del", {VK_DELETE, EXT, false, false}, {0, 83}},
    {"F1", {VK_F1, false, false, false}, {0, 59}},
    {"F10", {VK_F10, false, false, false}, {0, 68}},
    {"F11", {VK_F11, false, false, false}, {0, 133}},
    {"F12", {VK_F12, false, false, false}, {0, 134}},
    {"Ctrl+Up", {VK_UP, EXT, true, false}, {0, 72}},
    // The keypad's digits, with NumLock on and off.
    {"keypad 0, NumLock on", {VK_NUMPAD0, false, false, false}, {'0'}},
    {"keypad 9, NumLock on", {VK_NUMPAD9, false, false, false}, {'9'}},
    {"keypad 0, NumLock off", {VK_INSERT, false, false, false}, {'0'}},
    {"keypad 1, NumLock off", {VK_END, false, false, false}, {'1'}},
    {"keypad 2, NumLock off", {VK_DOWN, false, false, false}, {'2'}},
    {"keypad 3, NumLock off", {VK_NEXT, false, false, false}, {'3'}},
    {"keypad 4, NumLock off", {VK_LEFT, false, false, false}, {'4'}},
    {"keypad 5, NumLock off", {VK_CLEAR, false, false, false}, {'5'}},
    {"keypad 6, NumLock off", {VK_RIGHT, false, false, false}, {'6'}},
    {"keypad 7, NumLock off", {VK_HOME, false, false, false}, {'7'}},
    {"keypad 8, NumLock off", {VK_UP, false, false, false}, {'8'}},
    {"keypad 9, NumLock off", {VK_PRIOR, false, false, false}, {'9'}},
    {"keypad Del, NumLock off: still Del", {VK_DELETE, false, false, false}, {0, 83}},
    // Characters follow as WM_CHAR.
    {"a letter", {'A', false, false, false}, {}},
    {"a digit", {'5', false, false, false}, {}},
    {"space", {VK_SPACE, false, false, false}, {}},
    {"Ctrl+A: its code follows as WM_CHAR", {'A', false, true, false}, {}},
    {"a lone Shift", {VK_SHIFT, false, false, false}, {}},
    // The window's own.
    {"Alt+Enter toggles full screen instead", {VK_RETURN, false, false, true}, {}},
    {"Ctrl-C breaks instead", {'C', false, true, false}, {}},
    {"Alt+F4 closes the window instead", {VK_F4, false, false, true}, {}},
    {"Alt+W turns whole scales over instead of its Alt code", {'W', false, false, true}, {}},
    {"Alt+keypad digit: Windows' own character codes", {VK_NUMPAD6, false, false, true}, {}},
    // Alt and a key with an Alt code, as the old keyboard gave it.
    {"Alt+Q", {'Q', false, false, true}, {0, 16}},
    {"Alt+P", {'P', false, false, true}, {0, 25}},
    {"Alt+A", {'A', false, false, true}, {0, 30}},
    {"Alt+M", {'M', false, false, true}, {0, 50}},
    {"Alt+1", {'1', false, false, true}, {0, 120}},
    {"Alt+0", {'0', false, false, true}, {0, 129}},
    {"Alt+-", {VK_OEM_MINUS, false, false, true}, {0, 130}},
    {"Alt+=", {VK_OEM_PLUS, false, false, true}, {0, 131}},
    {"Alt+[: no Alt code, its character follows", {VK_OEM_4, false, false, true}, {}},
    {"AltGr+Q (Ctrl+Alt): its character follows", {'Q', false, true, true}, {}},
};

TEST(winkeys, windowkeypressesgivetheirdosbytes) {
    for (const presscase &c : WINDOWCASES) {
        // No row expects 0xAA, so a byte that is counted in n but was never written shows up as a
        // mismatch.
        unsigned char out[2] = {0xAA, 0xAA};
        int n = winwindowkey(c.press, out);
        // These two checks must stop the test rather than just record a failure, because n sets
        // the end of the range read from out below, which holds two bytes.
        ASSERT_GE(n, 0) << c.what;
        ASSERT_LE(n, 2) << c.what;
        // Compares length and content at once: n of 0 makes an empty vector, which equals an
        // expected {}.
        EXPECT_EQ(bytes(out, out + n), c.expected) << c.what;
    }
}

// A press and the window command it stands for. Alt+Enter, Ctrl-C and Alt+W are also in
// WINDOWCASES, with no bytes there, so a press taken as a command does not reach the program as a
// key as well.
struct commandcase {
    const char *what;
    winkeypress press;
    wincommand expected;
};

// Ctrl held as well does not stop Alt+Enter from being a command, but it does stop Alt+W, and Alt
// held as well stops Ctrl-C.
const commandcase COMMANDCASES[] = {
    {"Alt+Enter", {VK_RETURN, false, false, true}, WIN_FULLSCREEN},
    {"Alt+keypad Enter", {VK_RETURN, EXT, false, true}, WIN_FULLSCREEN},
    {"Ctrl+Alt+Enter", {VK_RETURN, false, true, true}, WIN_FULLSCREEN},
    {"Enter", {VK_RETURN, false, false, false}, WIN_NOCOMMAND},
    {"Ctrl-C", {'C', false, true, false}, WIN_BREAK},
    // Ctrl+Alt is AltGr on some layouts, where C with it types a character.
    {"Ctrl+Alt+C", {'C', false, true, true}, WIN_NOCOMMAND},
    {"C", {'C', false, false, false}, WIN_NOCOMMAND},
    {"Ctrl+V", {'V', false, true, false}, WIN_NOCOMMAND},
    {"Alt+F4", {VK_F4, false, false, true}, WIN_NOCOMMAND},
    {"Alt+W", {'W', false, false, true}, WIN_WHOLE},
    {"W", {'W', false, false, false}, WIN_NOCOMMAND},
    {"Ctrl+W", {'W', false, true, false}, WIN_NOCOMMAND},
    // AltGr+W types a character of its own on some layouts.
    {"Ctrl+Alt+W", {'W', false, true, true}, WIN_NOCOMMAND},
};

TEST(winkeys, commandsofthewindow) {
    for (const commandcase &c : COMMANDCASES)
        EXPECT_EQ(wincommandfor(c.press), c.expected) << c.what;
}

struct charcase {
    const char *what;
    // Wider than a byte so that large codes arrive whole: 0xD83D cut to its low byte would be
    // 0x3D, a plain '=', and would wrongly pass as ASCII.
    unsigned ch;
    bytes expected;
};

// The rows sit on both sides of each limit: 26 passes and 27 does not, '~' (126) passes and 127
// does not. Esc gives its 27 from the key press in WINDOWCASES, so giving nothing for the
// character 27 keeps one press from counting twice.
const charcase CHARCASES[] = {
    {"a", 'a', {'a'}},
    {"Z", 'Z', {'Z'}},
    {"0", '0', {'0'}},
    {"space, the first printable", ' ', {' '}},
    {"tilde, the last printable", '~', {'~'}},
    {"Ctrl+A", 1, {1}},
    {"Ctrl+Z", 26, {26}},
    {"Ctrl+[ (Esc comes by its key)", 27, {}},
    {"Ctrl+_", 31, {}},
    {"Ctrl+Backspace", 127, {}},
    {"no character", 0, {}},
    {"e acute", 0xE9, {}},
    {"euro sign", 0x20AC, {}},
    {"half of a surrogate pair", 0xD83D, {}},
};

TEST(winkeys, typedcharactersbecomebyteswhenascii) {
    for (const charcase &c : CHARCASES) {
        unsigned char out[1] = {0xAA};
        int n = wincharbyte(c.ch, out);
        EXPECT_EQ(bytes(out, out + n), c.expected) << c.what;
    }
}

// A console record carries the key and its character together, so one call settles both. In the
// window they come apart, and 'A' pressed alone gives nothing until its character follows.
struct recordcase {
    const char *what;
    winkeypress press;
    // Zero where the record has no character, as for the cursor and function keys.
    unsigned ch;
    bytes expected;
};

// An Alt code wins over the character: Alt+q carries 'q' yet gives {0, 16}. Where there is none,
// as with Alt+[, the character is used. Digits count up from Alt+1 at 120, so Alt+5 is 120 + 4 =
// 124. Unlike in the window, a missing extended flag does not turn cursor keys into digits:
// VK_HOME gives {0, 71} here and '7' there.
const recordcase CONSOLECASES[] = {
    {"Esc, with its character", {VK_ESCAPE, false, false, false}, 27, {27}},
    // wine's console on a terminal gives Esc no character.
    {"Esc, without", {VK_ESCAPE, false, false, false}, 0, {27}},
    {"Enter", {VK_RETURN, false, false, false}, 13, {13}},
    {"Backspace", {VK_BACK, false, false, false}, 8, {8}},
    {"a letter", {'A', false, false, false}, 'a', {'a'}},
    {"a shifted letter", {'A', false, false, false}, 'A', {'A'}},
    {"a digit", {'0', false, false, false}, '0', {'0'}},
    {"Ctrl+S", {'S', false, true, false}, 19, {19}},
    {"AltGr+Q typing @", {'Q', false, true, true}, '@', {'@'}},
    {"Up from the grey block", {VK_UP, EXT, false, false}, 0, {0, 72}},
    // Some consoles set no extended flag for cursor keys.
    {"Up without the extended flag: still Up", {VK_UP, false, false, false}, 0, {0, 72}},
    {"Home without the extended flag", {VK_HOME, false, false, false}, 0, {0, 71}},
    {"F1", {VK_F1, false, false, false}, 0, {0, 59}},
    {"F12", {VK_F12, false, false, false}, 0, {0, 134}},
    {"keypad 5, NumLock on", {VK_NUMPAD5, false, false, false}, '5', {'5'}},
    {"keypad 5, NumLock off", {VK_CLEAR, false, false, false}, 0, {}},
    {"a lone Shift", {VK_SHIFT, false, false, false}, 0, {}},
    {"a character beyond ASCII", {VK_OEM_7, false, false, false}, 0xE4, {}},
    {"Alt+q", {'Q', false, false, true}, 'q', {0, 16}},
    {"Alt+Shift+Q", {'Q', false, false, true}, 'Q', {0, 16}},
    {"Alt+5", {'5', false, false, true}, '5', {0, 124}},
    {"Alt+W: the console has no window, so its Alt code", {'W', false, false, true}, 'w', {0, 17}},
    {"Alt+[: its character", {VK_OEM_4, false, false, true}, '[', {'['}},
};

TEST(winkeys, consolerecordsgivetheirdosbytes) {
    for (const recordcase &c : CONSOLECASES) {
        unsigned char out[2] = {0xAA, 0xAA};
        int n = winconsolekey(c.press, c.ch, out);
        // As in the window's test, n has to be within 0 to 2 before it is used to bound the read
        // of out.
        ASSERT_GE(n, 0) << c.what;
        ASSERT_LE(n, 2) << c.what;
        EXPECT_EQ(bytes(out, out + n), c.expected) << c.what;
    }
}

} // namespace
