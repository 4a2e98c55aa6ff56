"""F12 keeps the picture: in the window and in the terminal view, the screen
as it stood is saved as a 640x480 PNG named by the frames drawn, which
draxum-render with that count draws again pixel for pixel, in the pictures
folder the environment names or in ~/Pictures; one line on standard error
says where, on a line of its own after the prompt's, and in the terminal
view only once the picture has left the terminal, so it never lands in it."""

import os
import re
import subprocess
import tempfile
import unittest

import harness
from harness import HANG, SCREENH, SCREENW, Program, View, waitfor

LEAVEALTSCREEN = b"\x1b[?1049l"
SAVED = re.compile(rb"draxum: picture saved as (\S+)\r?\n")
# What a terminal sends for F12.
F12 = b"\x1b[24~"


def pixels(path):
    """A PNG's pixels as RGB, by ImageMagick."""
    ppm = subprocess.run(["/usr/bin/convert", path, "ppm:-"], capture_output=True,
                         timeout=HANG, check=True).stdout
    return harness._parseppm(ppm)


class Keep(unittest.TestCase):
    # The view, and where the pictures folder is named: by XDG_PICTURES_DIR,
    # or by nothing, so ~/Pictures.
    CASES = [("window", "environment"), ("terminal", "home")]

    def test_f12_keeps_the_frame_it_names(self):
        for view, where in self.CASES:
            with self.subTest(view=view, where=where), tempfile.TemporaryDirectory() as top:
                home = os.path.join(top, "home")
                folder = os.path.join(home, "Pictures")
                os.makedirs(folder)
                with View(view) as v:
                    env = dict(v.env, HOME=home)
                    env.pop("XDG_CONFIG_HOME", None)
                    if where == "environment":
                        folder = os.path.join(top, "shots")
                        os.mkdir(folder)
                        env["XDG_PICTURES_DIR"] = folder
                    else:
                        env.pop("XDG_PICTURES_DIR", None)
                    with Program(env) as prog:
                        prog.start()
                        v.waitpicture(prog)
                        if view == "window":
                            wid = prog.findwindow(v.xserver)
                            harness.presskey(v.xserver, wid, "F12")
                            prog.readuntil("the saved picture's line",
                                           lambda out: SAVED.search(out), HANG)
                            harness.presskey(v.xserver, wid, "Escape")
                        else:
                            prog.type(F12)
                            waitfor("the picture's file", lambda: os.listdir(folder), HANG)
                            prog.type(b"\x1b")
                        self.assertEqual(prog.wait(), 0, prog.output)
                    saved = SAVED.findall(prog.output)
                    self.assertEqual(len(saved), 1, prog.output)
                    # On a line of its own after the prompt's, the last; in
                    # the terminal view once the terminal is back on its
                    # main screen, with the prompt.
                    before = b"BEGIN" if view == "window" else LEAVEALTSCREEN
                    self.assertTrue(prog.output.endswith(
                        before + b"\r\ndraxum: picture saved as " + saved[0] + b"\r\n"),
                        prog.output[-300:])
                    path = saved[0].decode()
                    self.assertEqual(os.listdir(folder), [os.path.basename(path)])
                    self.assertEqual(os.path.dirname(path), folder)
                    frames = int(re.fullmatch(r"draxum-(\d+)\.png", os.path.basename(path))[1])
                    self.assertGreater(frames, 0)
                    kept = pixels(path)
                    self.assertEqual((kept.width, kept.height), (SCREENW, SCREENH))
                    again = os.path.join(top, "again.png")
                    subprocess.run([harness.RENDER, str(frames), again], check=True, timeout=HANG)
                    self.assertTrue(kept.rgb == pixels(again).rgb,
                                    f"{path} is not draxum-render {frames}'s picture")


if __name__ == "__main__":
    harness.main()
