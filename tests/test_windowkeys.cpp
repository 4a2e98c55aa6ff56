// The window's keys: SDL key presses and text input as DOS key bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/window/windowkeys.h"

namespace {

using bytes = std::vector<unsigned char>;

// One press and the bytes windowkey has to give for it. An empty expected means the press gives
// nothing by itself, either because it is a command or because its character arrives as text
// input.
struct keycase {
    const char *what;
    SDL_Keycode sym;
    uint16_t mod;
    bytes expected;
};

// Keys without a character give two bytes, a 0 and then a key code, as {0, 72} for Up. Ctrl with a
// letter gives the letter's place in the alphabet: S is the 19th letter, so 19. Shift changes
// neither Enter, Up nor Ctrl+Q, and keypad digits give their digit whether or not NumLock is set.
const keycase KEYCASES[] = {
    {"Esc", SDLK_ESCAPE, KMOD_NONE, {27}},
    {"Enter", SDLK_RETURN, KMOD_NONE, {13}},
    {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, {13}},
    {"Shift+Enter", SDLK_RETURN, KMOD_LSHIFT, {13}},
    {"Backspace", SDLK_BACKSPACE, KMOD_NONE, {8}},
    {"Tab", SDLK_TAB, KMOD_NONE, {9}},
    {"Up", SDLK_UP, KMOD_NONE, {0, 72}},
    {"Down", SDLK_DOWN, KMOD_NONE, {0, 80}},
    {"Left", SDLK_LEFT, KMOD_NONE, {0, 75}},
    {"Right", SDLK_RIGHT, KMOD_NONE, {0, 77}},
    {"Shift+Up", SDLK_UP, KMOD_RSHIFT, {0, 72}},
    {"Home", SDLK_HOME, KMOD_NONE, {0, 71}},
    {"End", SDLK_END, KMOD_NONE, {0, 79}},
    {"PgUp", SDLK_PAGEUP, KMOD_NONE, {0, 73}},
    {"PgDn", SDLK_PAGEDOWN, KMOD_NONE, {0, 81}},
    {"Ins", SDLK_INSERT, KMOD_NONE, {0, 82}},
    {"Del", SDLK_DELETE, KMOD_NONE, {0, 83}},
    {"F1", SDLK_F1, KMOD_NONE, {0, 59}},
    {"F2", SDLK_F2, KMOD_NONE, {0, 60}},
    {"F5", SDLK_F5, KMOD_NONE, {0, 63}},
    {"F9", SDLK_F9, KMOD_NONE, {0, 67}},
    {"F10", SDLK_F10, KMOD_NONE, {0, 68}},
    {"F11", SDLK_F11, KMOD_NONE, {0, 133}},
    {"F12", SDLK_F12, KMOD_NONE, {0, 134}},
    {"keypad 0", SDLK_KP_0, KMOD_NONE, {'0'}},
    {"keypad 1", SDLK_KP_1, KMOD_NONE, {'1'}},
    {"keypad 5 with NumLock", SDLK_KP_5, KMOD_NUM, {'5'}},
    {"keypad 9", SDLK_KP_9, KMOD_NONE, {'9'}},
    {"Ctrl+A", SDLK_a, KMOD_LCTRL, {1}},
    {"Ctrl+S", SDLK_s, KMOD_RCTRL, {19}},
    {"Ctrl+Shift+Q", SDLK_q, KMOD_LCTRL | KMOD_LSHIFT, {17}},
    {"Ctrl+Z", SDLK_z, KMOD_LCTRL, {26}},
    // Ctrl+Alt is AltGr on some layouts, where it types a character as text.
    {"Ctrl+Alt+Q", SDLK_q, KMOD_LCTRL | KMOD_LALT, {}},
    {"Ctrl-C breaks instead", SDLK_c, KMOD_LCTRL, {}},
    {"Alt+Enter toggles full screen instead", SDLK_RETURN, KMOD_LALT, {}},
    {"Alt+keypad Enter likewise", SDLK_KP_ENTER, KMOD_RALT, {}},
    // Characters come as text input.
    {"a", SDLK_a, KMOD_NONE, {}},
    {"Shift+a", SDLK_a, KMOD_LSHIFT, {}},
    {"5", SDLK_5, KMOD_NONE, {}},
    {"space", SDLK_SPACE, KMOD_NONE, {}},
    {"a lone Shift", SDLK_LSHIFT, KMOD_LSHIFT, {}},
};

TEST(windowkey, keypressesgivetheirdosbytes) {
    for (const keycase &c : KEYCASES) {
        // The filler is a value no row expects, so a byte that is counted but not written shows
        // up. With zeros here, a missing first byte of {0, 72} would go unnoticed.
        unsigned char out[2] = {0xAA, 0xAA};
        int n = windowkey(c.sym, c.mod, out);
        // Both bounds have to hold before the next check builds a range from out: a negative n
        // would give a reversed range, and an n over 2 would read past the array. That is why
        // these assert and end the test.
        ASSERT_GE(n, 0) << c.what;
        ASSERT_LE(n, 2) << c.what;
        EXPECT_EQ(bytes(out, out + n), c.expected) << c.what;
    }
}

// A key with its modifiers and the command it stands for. Whether the press is a repeat is no
// input here; the events test below covers held keys.
struct commandcase {
    const char *what;
    SDL_Keycode sym;
    uint16_t mod;
    windowcommand expected;
};

// The Enter and Ctrl-C chords listed as commands here have empty rows in KEYCASES, so one press
// never both commands and types. The two AltGr labels differ in their flag: KMOD_RALT counts as
// Alt, while KMOD_MODE does not and leaves W to come as text.
const commandcase COMMANDCASES[] = {
    {"Alt+Enter", SDLK_RETURN, KMOD_LALT, WINDOW_FULLSCREEN},
    {"AltGr+Enter", SDLK_RETURN, KMOD_RALT, WINDOW_FULLSCREEN},
    {"Alt+keypad Enter", SDLK_KP_ENTER, KMOD_LALT, WINDOW_FULLSCREEN},
    {"Alt+W", SDLK_w, KMOD_LALT, WINDOW_WHOLE},
    {"Alt+Shift+W: still the command", SDLK_w, KMOD_LALT | KMOD_LSHIFT, WINDOW_WHOLE},
    {"AltGr+W types, as AltGr does", SDLK_w, KMOD_MODE, WINDOW_NOCOMMAND},
    {"Ctrl+Alt+W is no command", SDLK_w, KMOD_LALT | KMOD_LCTRL, WINDOW_NOCOMMAND},
    {"Enter", SDLK_RETURN, KMOD_NONE, WINDOW_NOCOMMAND},
    {"Ctrl+Enter", SDLK_RETURN, KMOD_LCTRL, WINDOW_NOCOMMAND},
    {"Ctrl-C", SDLK_c, KMOD_LCTRL, WINDOW_BREAK},
    {"right Ctrl-C", SDLK_c, KMOD_RCTRL, WINDOW_BREAK},
    {"c", SDLK_c, KMOD_NONE, WINDOW_NOCOMMAND},
    {"Alt+C", SDLK_c, KMOD_LALT, WINDOW_NOCOMMAND},
    {"Ctrl+D", SDLK_d, KMOD_LCTRL, WINDOW_NOCOMMAND},
};

TEST(windowkey, commandsarealtenterandctrlc) {
    for (const commandcase &c : COMMANDCASES)
        EXPECT_EQ(windowcommandfor(c.sym, c.mod), c.expected) << c.what;
}

// Events as SDL would queue them, fed through one reader in order.
SDL_Event keydown(SDL_Keycode sym, uint16_t mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    // SDL reports a held key as further SDL_KEYDOWN events with this field set, so a repeat
    // differs from the first press in nothing else.
    e.key.repeat = repeat;
    return e;
}

SDL_Event textinput(const char *text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // strncpy fills the rest of the count with zeros, so text shorter than the field ends in a
    // NUL. The longest text used here is seven bytes.
    strncpy(e.text.text, text, sizeof e.text.text - 1);
    return e;
}

// Keys and commands are gathered in separate lists, so a case checks the order within each but not
// how the two interleave.
struct eventrun {
    bytes keys;
    std::vector<windowcommand> commands;
};

// One reader takes the whole list, because what an event gives can depend on the one before: the
// text "5" gives nothing right after a keypad 5 press, but a byte after a main 5 press. Each call
// starts a new reader, so no case affects the next.
eventrun feed(const std::vector<SDL_Event> &events) {
    windowkeyreader reader{};
    eventrun run;
    for (const SDL_Event &e : events) {
        // A text event can give more bytes than a key press does: "ab~ " gives four from one
        // event.
        unsigned char out[WINDOWKEYMAX];
        // There is no starting value and the command is read after every call, so windowkeyevent
        // has to set it for each event, to WINDOW_NOCOMMAND when there is none.
        windowcommand command;
        int n = windowkeyevent(reader, e, out, &command);
        run.keys.insert(run.keys.end(), out, out + n);
        if (command != WINDOW_NOCOMMAND) run.commands.push_back(command);
    }
    return run;
}

struct eventcase {
    const char *what;
    std::vector<SDL_Event> events;
    bytes keys;
    std::vector<windowcommand> commands;
};

TEST(windowkeyevent, eventsinordergivekeybytesandcommands) {
    // The release stands between a keypad 5 and a main 5 in one case, where both digits must come
    // through, and alone in the last case, where it gives nothing.
    SDL_Event keyup{};
    keyup.type = SDL_KEYUP;
    keyup.key.keysym.sym = SDLK_KP_5;
    // A keypad digit is posted at its press, so with NumLock on the text SDL sends after it would
    // double it. The reader drops that text if it is the same digit: keypad 5 with "5" gives one
    // byte, keypad 3 with "4" gives two. Repeats are let through for Up but not for Alt+Enter or
    // F12.
    const eventcase cases[] = {
        {"typed text",
         {keydown(SDLK_h), textinput("h"), keydown(SDLK_1), textinput("1")},
         {'h', '1'},
         {}},
        {"text of several characters", {textinput("ab~ ")}, {'a', 'b', '~', ' '}, {}},
        {"non-ASCII text is dropped, ASCII around it kept",
         {textinput("x\xc3\xa9y\xe2\x82\xac")},
         {'x', 'y'},
         {}},
        {"control characters in text are dropped", {textinput("\t\x7f")}, {}, {}},
        {"keypad digit with NumLock on: press and text give one digit",
         {keydown(SDLK_KP_5, KMOD_NUM), textinput("5")},
         {'5'},
         {}},
        {"keypad digit with NumLock off: the press alone", {keydown(SDLK_KP_7)}, {'7'}, {}},
        {"keypad digit, then the same digit typed on the main keys",
         {keydown(SDLK_KP_5), keyup, keydown(SDLK_5), textinput("5")},
         {'5', '5'},
         {}},
        {"held keypad digit with NumLock on",
         {keydown(SDLK_KP_2, KMOD_NUM), textinput("2"), keydown(SDLK_KP_2, KMOD_NUM, true),
          textinput("2")},
         {'2', '2'},
         {}},
        {"only the keypad digit's own text is dropped",
         {keydown(SDLK_KP_3, KMOD_NUM), textinput("4")},
         {'3', '4'},
         {}},
        {"Alt+Enter toggles and posts nothing",
         {keydown(SDLK_RETURN, KMOD_LALT)},
         {},
         {WINDOW_FULLSCREEN}},
        {"a held Alt+Enter toggles once",
         {keydown(SDLK_RETURN, KMOD_LALT), keydown(SDLK_RETURN, KMOD_LALT, true)},
         {},
         {WINDOW_FULLSCREEN}},
        {"Ctrl-C breaks and posts nothing", {keydown(SDLK_c, KMOD_LCTRL)}, {}, {WINDOW_BREAK}},
        {"held keys repeat",
         {keydown(SDLK_UP), keydown(SDLK_UP, KMOD_NONE, true)},
         {0, 72, 0, 72},
         {}},
        {"a held F12 saves one picture: its repeats give nothing",
         {keydown(SDLK_F12), keydown(SDLK_F12, KMOD_NONE, true),
          keydown(SDLK_F12, KMOD_NONE, true)},
         {0, 134},
         {}},
        {"key releases give nothing", {keyup}, {}, {}},
    };
    for (const eventcase &c : cases) {
        eventrun run = feed(c.events);
        EXPECT_EQ(run.keys, c.keys) << c.what;
        EXPECT_EQ(run.commands, c.commands) << c.what;
    }
}

// Which events are a held key's repeats: the window posts those only while the
// key queue has room for them.
TEST(windowkeyevent, repeatsaretherepeatedpressanditstext) {
    // The repeats list has one entry for each event, in the same order.
    const struct {
        const char *what;
        std::vector<SDL_Event> events;
        std::vector<bool> repeats;
    } cases[] = {
        {"a press and its text", {keydown(SDLK_a), textinput("a")}, {false, false}},
        {"held: the repeats and their text",
         {keydown(SDLK_a), textinput("a"), keydown(SDLK_a, KMOD_NONE, true), textinput("a"),
          keydown(SDLK_a, KMOD_NONE, true), textinput("a")},
         {false, false, true, true, true, true}},
        {"a new key after a held one is no repeat",
         {keydown(SDLK_a, KMOD_NONE, true), textinput("a"), keydown(SDLK_ESCAPE)},
         {true, true, false}},
        {"a held key that types no text",
         {keydown(SDLK_UP), keydown(SDLK_UP, KMOD_NONE, true)},
         {false, true}},
        {"text with no press before it", {textinput("x")}, {false}},
    };
    for (const auto &c : cases) {
        // A new reader is needed for each case: the last one is text with no press before it, and
        // the case ahead of it ends on a repeat, which would make that text count as a repeat too.
        windowkeyreader reader{};
        std::vector<bool> got;
        for (const SDL_Event &e : c.events) {
            // Asked before windowkeyevent takes the event, while the reader still describes the
            // events before it. Text has no repeat flag of its own, so its answer comes from the
            // press it follows.
            got.push_back(windowkeyrepeat(reader, e));
            unsigned char out[WINDOWKEYMAX];
            windowcommand command;
            // The bytes and the command are not looked at here; the call moves the reader on for
            // the next question.
            windowkeyevent(reader, e, out, &command);
        }
        EXPECT_EQ(got, c.repeats) << c.what;
    }
}

} // namespace

namespace {

// X's events in order, and after each whether what SDL makes of it counts
// as a press. Keycode 9 is Esc on the usual keymaps; any would do.
struct xstep {
    // The keycode matters for presses and releases; the other kinds carry 0.
    windowxevent kind;
    int keycode;
    bool counts;
};

constexpr int ESC = 9, DIGIT = 19;

TEST(windowheld, keysdownatthefocusarenopresses) {
    char escdown[32] = {}, none[32] = {};
    // An X keymap has one bit for each of 256 keycodes, in 32 bytes. Keycode 9 is bit 1 of byte 1,
    // so that byte becomes 2.
    escdown[ESC / 8] = char(1 << (ESC % 8));
    // A key that is down in the keymap following a focus is held back until it is released or the
    // focus is lost. Other keys count meanwhile. Keycode 300 would lie in byte 37, outside the
    // 32-byte map, and has to count as an ordinary press.
    const struct {
        const char *what;
        const char *keys; // the keymap that comes with the focus
        std::vector<xstep> steps;
    } cases[] = {
        {"a press in the window counts",
         none,
         {{WINDOWX_FOCUSIN, 0, false}, {WINDOWX_KEYMAP, 0, false}, {WINDOWX_KEYPRESS, ESC, true}}},
        {"Esc held at the focus: what SDL makes of the focus and the repeats do not",
         escdown,
         {{WINDOWX_FOCUSIN, 0, false},
          {WINDOWX_KEYMAP, 0, false},
          {WINDOWX_KEYPRESS, ESC, false},
          {WINDOWX_KEYPRESS, ESC, false}}},
        {"another key pressed while it is held counts",
         escdown,
         {{WINDOWX_FOCUSIN, 0, false},
          {WINDOWX_KEYMAP, 0, false},
          {WINDOWX_KEYPRESS, ESC, false},
          {WINDOWX_KEYPRESS, DIGIT, true}}},
        {"let go, then pressed again: counts",
         escdown,
         {{WINDOWX_FOCUSIN, 0, false},
          {WINDOWX_KEYMAP, 0, false},
          {WINDOWX_KEYPRESS, ESC, false},
          {WINDOWX_KEYRELEASE, ESC, false},
          {WINDOWX_KEYPRESS, ESC, true}}},
        {"a keymap of the pointer's coming in, not of a focus, holds nothing back",
         escdown,
         {{WINDOWX_OTHER, 0, false}, {WINDOWX_KEYMAP, 0, false}, {WINDOWX_KEYPRESS, ESC, true}}},
        {"the focus lost and back with nothing down: the key counts again",
         escdown,
         {{WINDOWX_FOCUSIN, 0, false},
          {WINDOWX_KEYMAP, 0, false},
          {WINDOWX_FOCUSOUT, 0, false},
          {WINDOWX_KEYPRESS, ESC, true}}},
        {"a keycode out of range counts", escdown, {{WINDOWX_KEYPRESS, 300, true}}},
    };
    for (const auto &c : cases) {
        windowheld held{};
        // With no X event seen there is nothing to hold back, so a press must count from the
        // start.
        EXPECT_TRUE(windowheldcounts(held)) << c.what << ": before any X event";
        int i = 0;
        for (const xstep &s : c.steps) {
            // The keymap is handed over with its own event and is null for the rest, so
            // windowheldx may read it for WINDOWX_KEYMAP alone.
            windowheldx(held, s.kind, s.keycode, s.kind == WINDOWX_KEYMAP ? c.keys : nullptr);
            // The answer is about the X event just given, so it is asked after every step and not
            // once at the end.
            EXPECT_EQ(windowheldcounts(held), s.counts) << c.what << ", step " << i++;
        }
    }
}

} // namespace
