"""The text screen's glyphs, printable ASCII in 8x16, from Debian's console
font Uni2-VGA16 (package console-setup-linux; its licence is
platform/textfont.LICENSE). Writes platform/textfont.cpp, or with --check
says whether the file there is what the font gives.

Usage: makefont.py [--check] [FONT.psf.gz] [OUT.cpp]"""

import gzip
import struct
import sys

FONT = "/usr/share/consolefonts/Uni2-VGA16.psf.gz"
FIRST, LAST = 32, 126
HEIGHT = 16


def asciiglyphs(path):
    """Rows of the glyphs for FIRST..LAST, 16 bytes each, the leftmost pixel
    the top bit; from a PSF1 font with its table of Unicode values."""
    data = gzip.open(path).read()
    if data[:2] != b"\x36\x04":
        raise SystemExit(f"{path}: not a PSF1 font")
    mode, height = data[2], data[3]
    if height != HEIGHT or not mode & 2:
        raise SystemExit(f"{path}: not 8x{HEIGHT} with a Unicode table")
    count = 512 if mode & 1 else 256
    glyphs = data[4:4 + count * height]
    table = data[4 + count * height:]
    values = struct.unpack(f"<{len(table) // 2}H", table[:len(table) // 2 * 2])
    glyphof, glyph, sequence = {}, 0, False
    for v in values:
        if v == 0xFFFF:
            glyph, sequence = glyph + 1, False
        elif v == 0xFFFE:
            sequence = True
        elif not sequence:
            glyphof.setdefault(v, glyph)
    missing = [chr(c) for c in range(FIRST, LAST + 1) if c not in glyphof]
    if missing:
        raise SystemExit(f"{path}: no glyph for {''.join(missing)!r}")
    return [glyphs[glyphof[c] * height:(glyphof[c] + 1) * height] for c in range(FIRST, LAST + 1)]


def source(glyphs):
    lines = [
        "// Written by tools/makefont.py from Debian's console font Uni2-VGA16",
        "// (console-setup-linux); its licence is textfont.LICENSE beside this file.",
        '#include "platform/textfont.h"',
        "",
        "// clang-format off",
        "const uint8_t FONTGLYPHS[FONTLAST - FONTFIRST + 1][FONTH] = {",
    ]
    for c, rows in zip(range(FIRST, LAST + 1), glyphs):
        name = "space" if c == 32 else "'\\\\'" if c == 92 else f"'{chr(c)}'"
        lines.append("    {" + ", ".join(f"0x{b:02x}" for b in rows) + "}, // " + name)
    lines.append("};")
    lines.append("// clang-format on")
    return "\n".join(lines) + "\n"


def main():
    args = sys.argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    font = args[0] if args else FONT
    out = args[1] if len(args) > 1 else "platform/textfont.cpp"
    text = source(asciiglyphs(font))
    if check:
        with open(out) as f:
            if f.read() != text:
                raise SystemExit(f"{out} is not what {font} gives: run tools/makefont.py")
        print(f"{out} matches {font}")
        return
    with open(out, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
