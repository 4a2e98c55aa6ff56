"""The terminal pictures in docs/: the screen after FRAMES frames as tmux shows
it at 80x24 and 200x60, the 640x480 original, and what a plain average of
each block would have shown at 80x24, for comparison.

    python3 tools/termshot.py build/tools/termshot docs [FRAMES]

termshot sends the terminal view's whole picture into a tmux pane; the pane
is captured with its colours and each cell drawn as two square half cells,
sized so the picture itself is 640x480 in every shot.
"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import zlib

PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
W, H = 640, 480
# Terminal size and the pixels a half cell is drawn with: the picture takes
# 64x48 and 160x120 half cells there.
SIZES = [((80, 24), 10), ((200, 60), 4)]
SGR = re.compile(r"\x1b\[([0-9;]*)m")


def writepng(path, width, height, rgb):
    rows = b"".join(b"\0" + rgb[3 * width * y:3 * width * (y + 1)] for y in range(height))
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def parsecells(capture):
    """Rows of (upper, lower) colours from capture-pane -e -N."""
    rows, fg, bg = [], (0, 0, 0), (0, 0, 0)
    for line in capture.split("\n")[:-1]:
        row, pos = [], 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if m:
                p = [int(x) if x else 0 for x in m.group(1).split(";")]
                i = 0
                while i < len(p):
                    if p[i] in (38, 48) and p[i + 1:i + 2] == [2]:
                        if p[i] == 38:
                            fg = tuple(p[i + 2:i + 5])
                        else:
                            bg = tuple(p[i + 2:i + 5])
                        i += 5
                    else:
                        i += 1  # resets: tmux sends them only where they do not show
                pos = m.end()
                continue
            ch = line[pos]
            pos += 1
            row.append((fg, bg) if ch == "\u2580" else (bg, bg))
        rows.append(row)
    return rows


def drawcells(cells, half):
    cols = len(cells[0])
    width, height = cols * half, len(cells) * 2 * half
    out = bytearray(3 * width * height)
    for r, row in enumerate(cells):
        for c, halves in enumerate(row):
            for h, colour in enumerate(halves):
                line = bytes(colour) * half
                for y in range((2 * r + h) * half, (2 * r + h + 1) * half):
                    start = 3 * (y * width + c * half)
                    out[start:start + len(line)] = line
    return width, height, bytes(out)


def capture(termshot, size, frames, workdir):
    sock = os.path.join(workdir, "sock")
    pixels = os.path.join(workdir, "pixels")
    env = {k: v for k, v in os.environ.items() if k not in ("TMUX", "TMUX_PANE")}
    tmux = ["tmux", "-S", sock]
    subprocess.run(tmux + ["-f", "/dev/null", "new-session", "-d", "-x", str(size[0]),
                           "-y", str(size[1]), f"{termshot} {frames} {pixels}"],
                   env=env, check=True)
    try:
        deadline = time.monotonic() + 30
        while True:
            shot = subprocess.run(tmux + ["capture-pane", "-p", "-e", "-N"], env=env,
                                  capture_output=True, check=True).stdout.decode()
            cells = parsecells(shot)
            if (len(cells) == size[1] and all(len(r) == size[0] for r in cells)
                    and "\u2580" in shot):
                break
            if time.monotonic() > deadline:
                sys.exit(f"no picture in the {size[0]}x{size[1]} pane")
            time.sleep(0.2)
        time.sleep(0.5)  # all of it, not the first part
        shot = subprocess.run(tmux + ["capture-pane", "-p", "-e", "-N"], env=env,
                              capture_output=True, check=True).stdout.decode()
        with open(pixels, "rb") as f:
            return parsecells(shot), f.read()
    finally:
        subprocess.run(tmux + ["kill-server"], env=env, capture_output=True)


def averaged(pixels, cols, rows, scale, left):
    """What a plain average of each block gives, in the same layout."""
    cells = []
    for r in range(rows):
        row = []
        for c in range(cols):
            halves = []
            for h in range(2):
                bx, by = c - left, 2 * r + h
                if not (0 <= bx < W // scale and 0 <= by < H // scale):
                    halves.append((0, 0, 0))
                    continue
                total = [0, 0, 0]
                for y in range(by * scale, (by + 1) * scale):
                    for x in range(bx * scale, (bx + 1) * scale):
                        for k, v in enumerate(PALETTE[pixels[y * W + x]]):
                            total[k] += v
                halves.append(tuple(t // (scale * scale) for t in total))
            row.append(tuple(halves))
        cells.append(row)
    return cells


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    termshot, outdir = os.path.abspath(sys.argv[1]), sys.argv[2]
    frames = int(sys.argv[3]) if len(sys.argv) > 3 else 3000
    os.makedirs(outdir, exist_ok=True)
    for size, half in SIZES:
        with tempfile.TemporaryDirectory() as workdir:
            cells, pixels = capture(termshot, size, frames, workdir)
        name = f"terminal-{size[0]}x{size[1]}.png"
        writepng(os.path.join(outdir, name), *drawcells(cells, half))
        print("wrote", name)
        if size == (80, 24):
            name = "terminal-80x24-average.png"
            writepng(os.path.join(outdir, name),
                     *drawcells(averaged(pixels, 80, 24, 10, 8), half))
            print("wrote", name)
    rgb = b"".join(bytes(PALETTE[p]) for p in pixels)
    writepng(os.path.join(outdir, "terminal-original.png"), W, H, rgb)
    print("wrote terminal-original.png")


if __name__ == "__main__":
    main()
