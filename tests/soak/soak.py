"""make soak: the soak program (tests/soak/soak.cpp) in a window on a private
X server, with no terminal input: python3 soak.py PATH_TO_DRAXUM_SOAK [FRAMES]."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402

FRAMES = 100_000_000


def main():
    if len(sys.argv) < 2:
        sys.exit(f"usage: {sys.argv[0]} PATH_TO_DRAXUM_SOAK [FRAMES]")
    frames = int(sys.argv[2]) if len(sys.argv) > 2 else FRAMES
    with harness.Xvfb(800, 600) as xserver:
        done = subprocess.run([sys.argv[1], str(frames)], env=xserver.env(),
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              preexec_fn=harness.diewithparent)
    sys.exit(done.returncode)


if __name__ == "__main__":
    main()
