"""Save a PNG of the window after a while at full speed, for the README:
python3 screenshot.py PATH_TO_DRAXUM [OUT.png] [SECONDS]"""

import os
import subprocess
import sys
import time

import harness
from harness import Program, Xvfb


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    harness.BINARY = os.path.abspath(sys.argv[1])
    out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "screenshot.png")
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 2.0
    # A screen too small for 2x, so the picture is the 640x480 one.
    with Xvfb(800, 600) as xserver, Program(xserver.env()) as prog:
        prog.start()
        wid = prog.findwindow(xserver)
        time.sleep(seconds)
        xwd = xserver.run("xwd", "-silent", "-id", str(wid))
        subprocess.run(["/usr/bin/convert", "xwd:-", out], input=xwd, timeout=10, check=True)
        harness.presskey(xserver, wid, "Escape")
        status = prog.wait(5)
    print(f"{out} (the program ended with status {status})")


if __name__ == "__main__":
    main()
