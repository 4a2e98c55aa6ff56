"""The window carries the program's own icon: its _NET_WM_ICON on the X
server is the 48-pixel icon of packaging/icons, pixel for pixel, opaque, so
the window manager shows ours and not its generic one."""

import os
import subprocess
import unittest

import harness
from harness import HANG, Program, Xvfb

ICONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "icons")


def iconargb(size):
    """The committed icon of that size as _NET_WM_ICON holds one: width,
    height, then a 0xAARRGGBB a pixel, row by row."""
    ppm = subprocess.run(["/usr/bin/convert", os.path.join(ICONS, f"{size}.png"), "ppm:-"],
                         capture_output=True, timeout=HANG, check=True).stdout
    shot = harness._parseppm(ppm)
    rgb = shot.rgb
    pixels = [0xFF000000 | rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]
              for i in range(0, len(rgb), 3)]
    return [shot.width, shot.height, *pixels]


class Icon(unittest.TestCase):
    def test_the_window_has_our_icon(self):
        with Xvfb(800, 600) as xserver, Program(xserver.env()) as prog:
            prog.start()
            wid = prog.findwindow(xserver)
            said = xserver.run("xprop", "-id", str(wid), "-notype", "-f", "_NET_WM_ICON", "32c",
                               "_NET_WM_ICON").decode()
            harness.presskey(xserver, wid, "Escape")
            self.assertEqual(prog.wait(), 0, prog.output)
        name, _, values = said.partition("=")
        self.assertEqual(name.strip(), "_NET_WM_ICON", said)
        icon = [int(v) for v in values.replace("\n", " ").split(",")]
        want = iconargb(48)
        self.assertEqual(icon[:2], want[:2])
        self.assertEqual(len(icon), len(want))
        wrong = sum(a != b for a, b in zip(icon[2:], want[2:]))
        self.assertEqual(wrong, 0, f"{wrong} of the icon's pixels are not the 48-pixel icon's")
        # Something of it is drawn: not a plain square.
        self.assertGreater(len(set(icon[2:])), 4)


if __name__ == "__main__":
    harness.main()
