#include "platform/keymap.h"

namespace {

// First byte, and the scan code for extended keys (0 when there is none).
struct dosbytes {
    unsigned char code, scan;
};

// In keyname order.
// clang-format off
constexpr dosbytes KEYBYTES[] = {
    {0, 0},                                     // none
    {27, 0},  {13, 0},  {8, 0},   {9, 0},       // Esc, Enter, Backspace, Tab
    {0, 72},  {0, 80},  {0, 75},  {0, 77},      // Up, Down, Left, Right
    {0, 71},  {0, 79},  {0, 73},  {0, 81},      // Home, End, PgUp, PgDn
    {0, 82},  {0, 83},                          // Ins, Del
    {0, 59},  {0, 60},  {0, 61},  {0, 62},      // F1-F4
    {0, 63},  {0, 64},  {0, 65},  {0, 66},      // F5-F8
    {0, 67},  {0, 68},  {0, 133}, {0, 134},     // F9-F12
    {0, 3},                                     // Ctrl-@
};
// clang-format on
static_assert(sizeof KEYBYTES / sizeof KEYBYTES[0] == KEY_COUNT);

// The keys that have an Alt code, a row at a time: each row's keys as typed
// without and with Shift, and the first one's Alt scan code.
struct altrow {
    const char *plain, *shifted;
    unsigned char firstscan;
};

constexpr altrow ALTROWS[] = {
    {"1234567890-=", "!@#$%^&*()_+", 120},
    {"qwertyuiop", "QWERTYUIOP", 16},
    {"asdfghjkl", "ASDFGHJKL", 30},
    {"zxcvbnm", "ZXCVBNM", 44},
};

} // namespace

int keybytes(keyname key, unsigned char out[2]) {
    if (key <= KEY_NONE || key >= KEY_COUNT) return 0;
    const dosbytes &b = KEYBYTES[key];
    out[0] = b.code;
    if (b.code != 0) return 1;
    out[1] = b.scan;
    return 2;
}

int altkeybytes(unsigned char c, unsigned char out[2]) {
    for (const altrow &row : ALTROWS) {
        for (int i = 0; row.plain[i]; i++) {
            if (c != static_cast<unsigned char>(row.plain[i]) &&
                c != static_cast<unsigned char>(row.shifted[i]))
                continue;
            out[0] = 0;
            out[1] = static_cast<unsigned char>(row.firstscan + i);
            return 2;
        }
    }
    return 0;
}
