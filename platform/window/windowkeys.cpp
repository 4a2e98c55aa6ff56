#include "platform/window/windowkeys.h"

#include <cstring>

#include "platform/keymap.h"

namespace {

struct namedkey {
    SDL_Keycode sym;
    keyname key;
};

// The keys that type no character.
constexpr namedkey NAMEDKEYS[] = {
    {SDLK_ESCAPE, KEY_ESC},     {SDLK_RETURN, KEY_ENTER},
    {SDLK_KP_ENTER, KEY_ENTER}, {SDLK_BACKSPACE, KEY_BACKSPACE},
    {SDLK_TAB, KEY_TAB},        {SDLK_UP, KEY_UP},
    {SDLK_DOWN, KEY_DOWN},      {SDLK_LEFT, KEY_LEFT},
    {SDLK_RIGHT, KEY_RIGHT},    {SDLK_HOME, KEY_HOME},
    {SDLK_END, KEY_END},        {SDLK_PAGEUP, KEY_PGUP},
    {SDLK_PAGEDOWN, KEY_PGDN},  {SDLK_INSERT, KEY_INS},
    {SDLK_DELETE, KEY_DEL},     {SDLK_F1, KEY_F1},
    {SDLK_F2, KEY_F2},          {SDLK_F3, KEY_F3},
    {SDLK_F4, KEY_F4},          {SDLK_F5, KEY_F5},
    {SDLK_F6, KEY_F6},          {SDLK_F7, KEY_F7},
    {SDLK_F8, KEY_F8},          {SDLK_F9, KEY_F9},
    {SDLK_F10, KEY_F10},        {SDLK_F11, KEY_F11},
    {SDLK_F12, KEY_F12},
};

// The digit of a keypad key, 0 for any other key. SDL gives the keypad's own
// codes whether NumLock is on or off.
char keypaddigit(SDL_Keycode sym) {
    if (sym == SDLK_KP_0) return '0';
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return char('1' + (sym - SDLK_KP_1));
    return 0;
}

bool onlyctrl(uint16_t mod) {
    return (mod & KMOD_CTRL) && !(mod & KMOD_ALT);
}

// Alt as a modifier of its own; with Ctrl or as AltGr (Mode) it types the
// layout's third character instead.
bool onlyalt(uint16_t mod) {
    return (mod & KMOD_ALT) && !(mod & (KMOD_CTRL | KMOD_GUI | KMOD_MODE));
}

// Alt and a key with an Alt code: its bytes, as the terminal gives them.
// SDL names a character key by the character it types unshifted.
int altkey(SDL_Keycode sym, uint16_t mod, unsigned char out[2]) {
    if (!onlyalt(mod) || sym <= 0 || sym >= 128) return 0;
    return altkeybytes(static_cast<unsigned char>(sym), out);
}

} // namespace

windowcommand windowcommandfor(SDL_Keycode sym, uint16_t mod) {
    if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT)) return WINDOW_FULLSCREEN;
    if (sym == SDLK_c && onlyctrl(mod)) return WINDOW_BREAK;
    if (sym == SDLK_w && onlyalt(mod)) return WINDOW_WHOLE;
    return WINDOW_NOCOMMAND;
}

int windowkey(SDL_Keycode sym, uint16_t mod, unsigned char out[2]) {
    if (windowcommandfor(sym, mod) != WINDOW_NOCOMMAND) return 0;
    if (char digit = keypaddigit(sym)) {
        out[0] = static_cast<unsigned char>(digit);
        return 1;
    }
    if (int n = altkey(sym, mod, out)) return n;
    // Ctrl+letter types a control code, which SDL sends no text for.
    if (sym >= SDLK_a && sym <= SDLK_z && onlyctrl(mod)) {
        out[0] = static_cast<unsigned char>(sym - SDLK_a + 1);
        return 1;
    }
    for (const namedkey &k : NAMEDKEYS)
        if (k.sym == sym) return keybytes(k.key, out);
    return 0;
}

int windowkeyevent(windowkeyreader &reader, const SDL_Event &event, unsigned char out[WINDOWKEYMAX],
                   windowcommand *command) {
    *command = WINDOW_NOCOMMAND;
    if (event.type == SDL_KEYDOWN) {
        SDL_Keycode sym = event.key.keysym.sym;
        uint16_t mod = event.key.keysym.mod;
        if (!event.key.repeat) *command = windowcommandfor(sym, mod);
        reader.keypadtext = keypaddigit(sym);
        reader.repeating = event.key.repeat != 0;
        unsigned char alt[2];
        reader.alttext = altkey(sym, mod, alt) > 0;
        // F12 saves the picture: held, it saves one, not one a repeat.
        if (sym == SDLK_F12 && event.key.repeat) return 0;
        return windowkey(sym, mod, out);
    }
    if (event.type != SDL_TEXTINPUT) return 0;
    const char *text = event.text.text;
    const bool typedbykey =
        reader.alttext || (reader.keypadtext && text[0] == reader.keypadtext && text[1] == 0);
    reader.keypadtext = 0;
    reader.alttext = false;
    if (typedbykey) return 0;
    // Bytes of UTF-8 beyond ASCII are all 128 and up: skipping them drops
    // whole non-ASCII characters.
    int n = 0;
    for (int i = 0; i < WINDOWKEYMAX && text[i]; i++)
        if (text[i] >= 32 && text[i] <= 126) out[n++] = static_cast<unsigned char>(text[i]);
    return n;
}

bool windowkeyrepeat(const windowkeyreader &reader, const SDL_Event &event) {
    if (event.type == SDL_KEYDOWN) return event.key.repeat != 0;
    return event.type == SDL_TEXTINPUT && reader.repeating;
}

void windowheldx(windowheld &held, windowxevent kind, int keycode, const char *keys) {
    held.seenx = true;
    const bool afterfocus = held.afterfocus;
    held.afterfocus = false;
    held.counts = false; // SDL makes presses of a focus or a keymap: keys found down
    const bool known = keycode >= 0 && keycode < 256;
    switch (kind) {
    case WINDOWX_FOCUSIN:
        held.afterfocus = true;
        break;
    case WINDOWX_KEYMAP:
        if (afterfocus && keys) memcpy(held.down, keys, sizeof held.down);
        break;
    case WINDOWX_KEYPRESS:
        held.counts = !known || !(held.down[keycode / 8] & (1u << (keycode % 8)));
        break;
    case WINDOWX_KEYRELEASE:
        if (known) held.down[keycode / 8] &= uint8_t(~(1u << (keycode % 8)));
        break;
    case WINDOWX_FOCUSOUT:
        memset(held.down, 0, sizeof held.down);
        break;
    case WINDOWX_OTHER:
        break;
    }
}

bool windowheldcounts(const windowheld &held) {
    return !held.seenx || held.counts;
}
