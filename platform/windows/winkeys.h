// The Windows keyboard as DOS key bytes, for the window (WM_KEYDOWN, then
// WM_CHAR) and the console (its key records) alike: both name a key by its
// virtual-key code and give its character apart. Keys that type no character
// of their own (Esc, Enter, Backspace, Tab, cursor and function keys, keypad
// digits) go by the code, everything else by its character: printable ASCII
// and the Ctrl+letter codes only.
//
// Pure: no window, no console, no calls into Windows.
#pragma once

// A key press as both sources describe it.
struct winkeypress {
    unsigned vk;   // virtual-key code (VK_...)
    bool extended; // the window's extended-key flag: the grey cursor block, not the keypad
    bool ctrl, alt;
};

// What a press asks of the window itself; it never reaches the demo.
enum wincommand {
    WIN_NOCOMMAND,
    WIN_FULLSCREEN, // Alt+Enter: full screen on or off
    WIN_BREAK,      // Ctrl-C: interrupt, as in the console
    WIN_WHOLE,      // Alt+W: whole-number scales or filling the window
};

wincommand wincommandfor(const winkeypress &press);

// A key press in the window: the DOS bytes of a key that types no character
// of its own, or of Alt and a key with an Alt code (Alt+Q, Alt+1), into out;
// returns how many. 0 for the commands, for other keys held with Alt (the
// window's own, Alt+F4 and Alt+Space; the rest type their character, which
// follows as WM_SYSCHAR) and for keys whose character follows as WM_CHAR. The keypad's digits count
// whether NumLock is on or off (off, they come as cursor keys without the extended flag).
int winwindowkey(const winkeypress &press, unsigned char out[2]);

// A character typed in the window (WM_CHAR): its byte when it is printable
// ASCII or a Ctrl+letter code, else nothing. Returns how many.
int wincharbyte(unsigned ch, unsigned char out[1]);

// A key record of the console, ch its character (0 for none): the named
// key's bytes, else Alt's code for the key, else its character's. Consoles do not all set the
// extended flag, so a cursor key is a cursor key here, whatever the flag says.
int winconsolekey(const winkeypress &press, unsigned ch, unsigned char out[2]);
