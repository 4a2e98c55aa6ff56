"""Writes the seed corpus of the fuzz targets (tests/fuzz/corpus): the key
sequences and terminal replies the decoder meets, and the lines the raster
finds hardest. Run it again after changing an input format."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ESC = b"\x1b"
CSI = ESC + b"["
SS3 = ESC + b"O"

# fuzz_termkeys: pause before a read (index into its PAUSES), and timeout calls.
PAUSE = {"none": 0, "1ns": 1, "1ms": 2, "justunder": 3, "escns": 4, "justover": 5,
         "long": 6, "second": 7}
NOTIMEOUT, ATREAD, ATDEADLINE, EARLY = range(4)


def keystream(reads, start=1):
    """reads: (pause, timeout call, bytes). The bytes come from the front of the
    input; each read's two bytes, and the start before them, from the back."""
    front, back = b"", [start]
    for pause, call, data in reads:
        # A read takes at most 16 bytes; longer ones go on at the same time.
        for i in range(0, len(data), 16):
            piece = data[i:i + 16]
            p = PAUSE[pause] if i == 0 else 0
            c = call if i == 0 else NOTIMEOUT
            shape = (len(piece) - 1) | p << 4 | c << 7
            back += [shape >> 8, shape & 0xFF]
            front += piece
    return front + bytes(reversed(back))


def each(pause, call, *sequences):
    return [(pause, call, s) for s in sequences]


TERMKEYS = {
    "lone-esc": each("long", ATDEADLINE, ESC, b"a", ESC) + each("second", ATREAD, ESC),
    "esc-fast": [("1ms", NOTIMEOUT, ESC + b"1"), ("long", NOTIMEOUT, ESC + ESC),
                 ("long", ATDEADLINE, CSI), ("long", ATDEADLINE, SS3),
                 ("long", NOTIMEOUT, ESC + b"x" + ESC)],
    "arrows": each("1ms", NOTIMEOUT, *(CSI + bytes([k]) for k in b"ABCDHF"))
    + each("1ms", ATREAD, *(SS3 + bytes([k]) for k in b"ABCDabcd")),
    "functions": each("long", EARLY, *(SS3 + bytes([k]) for k in b"PQRS"))
    + each("1ms", NOTIMEOUT, *(CSI + str(n).encode() + b"~"
                               for n in (1, 2, 3, 4, 5, 6, 7, 8, 11, 15, 17, 21, 23, 24)))
    + each("1ms", NOTIMEOUT, *(CSI + b"[" + bytes([k]) for k in b"ABCDE")),
    "modifiers": each("1ms", NOTIMEOUT, CSI + b"1;5A", CSI + b"1;2D", CSI + b"5;3~",
                      CSI + b"2^", CSI + b"3@", CSI + b"15;5~", SS3 + b"5P", CSI + b"2:1A"),
    "replies": each("none", NOTIMEOUT, CSI + b"?1;2c", CSI + b">41;330;0c", CSI + b"12;40R",
                    CSI + b"I", CSI + b"O", CSI + b"200~paste\x1b\x7f" + CSI + b"201~",
                    ESC + b"]11;rgb:0000/0000/0000\x07", ESC + b"]10;?" + ESC + b"\\",
                    ESC + b"P1$r0m" + ESC + b"\\", ESC + b"_apc" + ESC + b"\\",
                    CSI + b"<0;10;20M", CSI + b"?2004;1$y"),
    "split": [("none", NOTIMEOUT, CSI), ("justunder", NOTIMEOUT, b"1"),
              ("justunder", ATREAD, b"5~"), ("none", NOTIMEOUT, ESC),
              ("escns", NOTIMEOUT, b"[A"), ("none", NOTIMEOUT, CSI + b"2"),
              ("justover", ATDEADLINE, b"4~")],
    "text": each("1ms", NOTIMEOUT, b"hello\r", b"\x7f\x7f\x08", b"\x00\x01\x03\x1c",
                 bytes(range(128, 160)), b"0123456789", b"\t\n\xff"),
    "overlong": each("none", NOTIMEOUT, CSI + b"1;" * 50 + b"A", CSI + b"9" * 40 + b"~",
                     ESC + b"]" + b"x" * 4200 + b"\x07" + b"after"),
}


def lines(segments, widen=None):
    data = b"".join(struct.pack("<5h", *s) for s in segments)
    return data + (bytes([widen]) if widen is not None else b"")


LO, HI = -32768, 32767
# Modes from this byte on fold the coordinates onto the screen and a margin.
NEARMODE, MARGIN = 128, 64


def near(x1, y1, x2, y2, colour):
    """A line between points on the screen or its margin, as the folding mode reads it."""
    return (x1 + MARGIN, y1 + MARGIN, x2 + MARGIN, y2 + MARGIN, colour)

DRAWLINE = {
    # The demo's first frames.
    "demo": lines([(10, 10, 10, 10, 0), (25, 25, 25, 25, 1), (12, 12, 13, 13, 0),
                   (30, 30, 35, 35, 1), (14, 14, 16, 16, 0), (35, 35, 45, 45, 1)]),
    "edges": lines([(0, 0, 639, 0, 1), (639, 0, 639, 479, 2), (639, 479, 0, 479, 3),
                    (0, 479, 0, 0, 4), (-1, -1, 640, 480, 5), (640, -1, -1, 480, 6)]),
    "halves": lines([(0, 0, 2, 1, 7), (0, 1, 2, 0, 8), (-1, 0, 1, -1, 9), (638, 479, 639, 481, 10),
                     (637, 477, 642, 482, 11), (0, 0, 1, 2, 12)]),
    "offscreen": lines([(-5, 3, 3, -5, 13), (-30000, 600, 30000, 620, 14),
                        (-10, -10, -1, 500, 15), (0, 480, 639, 500, -1)]),
    "extremes": lines([(LO, LO, HI, HI, 1), (LO, HI, HI, LO, 2), (LO, 240, HI, 240, 3),
                       (320, LO, 320, HI, LO), (LO, 100, HI, 380, HI)]),
    "widened": lines([(LO, LO, HI, HI, 1), (-1, 0, 1, 0, 2), (0, -1, 1, 1, 3)], widen=16),
    "widened-some": lines([(3, 2, -3, -2, 4), (100, -7, -100, 7, 5)], widen=9),
    # Folded onto the screen and its margin: flat lines of rows one, a few and
    # many pixels long, steep ones both ways, and lines over each edge.
    "nearscreen": lines([near(10, 10, 600, 300, 1), near(600, 20, 5, 300, 2),
                         near(0, 0, 639, 479, 3), near(100, 400, 110, 0, 4),
                         near(-30, 200, 700, 230, 5), near(320, -40, 300, 520, 6),
                         near(630, 470, 700, 475, 7), near(50, 50, 53, 52, 8)], widen=NEARMODE),
}


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


write("termkeys", {name: keystream(reads) for name, reads in TERMKEYS.items()})
write("drawline", DRAWLINE)
