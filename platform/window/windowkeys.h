// The window's keyboard as DOS key bytes. Characters come from text input
// (printable ASCII only); keys that type no text (Esc, Enter, Backspace, Tab,
// cursor and function keys, Ctrl+letters, keypad digits) from key presses.
#pragma once

#include <SDL.h>
#include <cstdint>

// What a key press asks of the window itself; it never reaches the demo.
enum windowcommand {
    WINDOW_NOCOMMAND,
    WINDOW_FULLSCREEN, // Alt+Enter: full screen on or off
    WINDOW_BREAK,      // Ctrl-C: interrupt, as in the terminal
    WINDOW_WHOLE,      // Alt+W: whole-number scales or filling the window
};

windowcommand windowcommandfor(SDL_Keycode sym, uint16_t mod);

// The DOS bytes of a key press (SDL keycode, modifier state) into out;
// returns how many. 0 for the commands and for keys whose character comes
// as text input instead.
int windowkey(SDL_Keycode sym, uint16_t mod, unsigned char out[2]);

// Most key bytes one event can give: a text input carries several characters.
constexpr int WINDOWKEYMAX = SDL_TEXTINPUTEVENT_TEXT_SIZE;

// Kept between events. A keypad digit is taken from its key press whether
// NumLock is on or off; with it on, the same digit follows as text, and that
// text is dropped. So is any text that follows Alt and a key with an Alt code
// (altkeybytes, keymap.h), which gives its Alt bytes instead. The text of a
// held key's repeat is a repeat too.
struct windowkeyreader {
    char keypadtext;
    bool repeating; // the last key press was a held key's repeat
    bool alttext;
};

// One event (key presses and text input count; anything else gives nothing):
// its key bytes into out, returns how many; *command is what the press asks
// of the window (a held key's repeats ask nothing).
int windowkeyevent(windowkeyreader &reader, const SDL_Event &event, unsigned char out[WINDOWKEYMAX],
                   windowcommand *command);

// Whether the event (before windowkeyevent takes it) is a held key's repeat:
// a repeated press, or the text that follows one.
bool windowkeyrepeat(const windowkeyreader &reader, const SDL_Event &event);

// Keys already down when the window takes the focus (the Esc that closed
// another window, still held) are not presses: neither what SDL makes of
// them at the focus nor the server's repeats of them count, until each has
// been let go. Only X's own events tell those apart from presses in the
// window: each comes ahead of what SDL makes of it (SDL_SYSWMEVENT), and the
// keymap that follows a FocusIn says which keys are down. Before any X event
// (not on X) every key counts.
enum windowxevent {
    WINDOWX_FOCUSIN,
    WINDOWX_KEYMAP, // the keys down (XKeymapEvent's key_vector)
    WINDOWX_KEYPRESS,
    WINDOWX_KEYRELEASE,
    WINDOWX_FOCUSOUT,
    WINDOWX_OTHER,
};

struct windowheld {
    uint8_t down[32]; // X keycodes down at the focus, not let go since
    bool afterfocus;  // the last X event was a FocusIn
    bool counts;      // what SDL makes of the last X event is a press that counts
    bool seenx;       // any X event yet
};

// One X event, before what SDL makes of it: the keycode of a press or a
// release, the keys down of a keymap (32 bytes, a bit a keycode), else null.
void windowheldx(windowheld &held, windowxevent kind, int keycode, const char *keys);

// Whether a key press or text input SDL gives now counts.
bool windowheldcounts(const windowheld &held);
