// The text screen's glyphs: printable ASCII in 8x16 cells, row by row from
// the top, the leftmost pixel of a row its top bit. From a free console font
// (textfont.LICENSE); tools/makefont.py writes the table.
#pragma once

#include <cstdint>

constexpr int FONTW = 8;
constexpr int FONTH = 16;
constexpr int FONTFIRST = 32; // space
constexpr int FONTLAST = 126; // '~'

extern const uint8_t FONTGLYPHS[FONTLAST - FONTFIRST + 1][FONTH];
