"""Installed as a person installs it: `cmake --install` into a fresh prefix
puts down both programs, their manual pages (which render with man at 80
columns), the desktop entry, the icons and the AppStream data, all of which
validate; the installed programs run from there; and `make install` then
`make uninstall` leave a prefix exactly as it was.

    test_install.py CMAKE BUILDDIR SOURCEDIR
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

CMAKE = BUILD = SOURCE = None
ID = "org.draxum.draxum"
ICONSIZES = (16, 22, 24, 32, 48, 64, 128, 256)

FILES = ["bin/draxum", "bin/draxum-render", "lib/draxum/draxum-window.so",
         "share/man/man6/draxum.6", "share/man/man6/draxum-render.6",
         f"share/applications/{ID}.desktop", f"share/metainfo/{ID}.metainfo.xml",
         "libexec/xscreensaver/draxum", "share/xscreensaver/config/draxum.xml",
         "share/applications/screensavers/draxum.desktop"] + \
        [f"share/icons/hicolor/{n}x{n}/apps/{ID}.png" for n in ICONSIZES] + \
        [f"share/icons/hicolor/scalable/apps/{ID}.svg"]

# Each page as man shows it: its header, its sections in order, and the
# lines of its name and synopsis.
LAYOUT = {
    "draxum.6": {
        "header": "DRAXUM(6) Games Manual DRAXUM(6)",
        "sections": ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "WITHOUT A TERMINAL",
                     "WITHOUT A DISPLAY", "AS A SCREEN SAVER", "EXIT STATUS", "ENVIRONMENT",
                     "FILES", "EXAMPLES", "SEE ALSO"],
        "NAME": ["draxum - two lines bounce around a 16-colour screen and leave trails"],
        "SYNOPSIS": ["draxum [--window | --terminal] [--fullscreen] [--scale N] [--speed D]",
                     "draxum --root [--window-id ID] [--speed D] [--cycle SECONDS]",
                     "draxum --help | --version"],
    },
    "draxum-render.6": {
        "header": "DRAXUM-RENDER(6) Games Manual DRAXUM-RENDER(6)",
        "sections": ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT",
                     "EXAMPLES", "SEE ALSO"],
        "NAME": ["draxum-render - pictures of draxum's frames as PNG files"],
        "SYNOPSIS": ["draxum-render FRAMES OUT.png [--every K] [--scale N] [--crop X,Y,W,H]",
                     "draxum-render --help | --version"],
    },
}

# What else each page must say, whitespace aside.
PAGES = {
    "draxum.6": ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "EXIT STATUS",
                 "--window", "--terminal", "--fullscreen", "--scale N", "--help", "--version",
                 "WITHOUT A TERMINAL", "80×25 text mode",
                 "--root", "--window-id ID", "--speed D", "--cycle SECONDS", "AS A SCREEN SAVER",
                 "XSCREENSAVER_WINDOW", "xscreensaver-settings", "MATE",
                 "1, 4, 8, 13, 19, 26, 34, 43, 53 and 64 ms", "Esc", "Alt+Enter", "Ctrl-C",
                 "BGI Error: Graphics not initialized (use 'initgraph')",
                 "255", "130", "DISPLAY", "WAYLAND_DISPLAY, XDG_RUNTIME_DIR", "SDL_VIDEODRIVER",
                 "TERM, COLORTERM", "TERMINFO, TERMINFO_DIRS, HOME", "LC_ALL, LC_CTYPE, LANG",
                 "draxum-window.so", "printf x5 | draxum", "draxum-render(6)"],
    "draxum-render.6": ["draxum-render FRAMES OUT.png [--every K] [--scale N] [--crop X,Y,W,H]",
                        "--every K", "--scale N", "--crop X,Y,W,H", "--version", "APNG",
                        ".png or .apng", "read-only", "symlink", "FIFO", "progress",
                        "4 bits a pixel", "so the file is 8 bits a pixel", "DRAXUM_RENDER_QUIET",
                        "draxum(6)"],
}


def quiet_env():
    """No display to be had, so nothing opens a window."""
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"):
        env.pop(name, None)
    return env


def tree(root):
    """Every directory and file under root, as paths relative to it."""
    names = set()
    for top, dirs, files in os.walk(root):
        for name in dirs + files:
            names.add(os.path.relpath(os.path.join(top, name), root))
    return names


def pngsize(path):
    """Width, height, bit depth and colour type from a PNG's header."""
    with open(path, "rb") as f:
        head = f.read(26)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", path
    return struct.unpack(">IIBB", head[16:26])


def saverentries(test, root, hack, program, xml, theme):
    """The screen savers' entries under root: the hack a relative link to the
    program; the config's command and every slider's value, at each end and
    its default, a command line the program takes (it then fails only for
    want of a display); the MATE theme valid and running the same."""
    path = os.path.join(root, hack)
    test.assertTrue(os.path.islink(path))
    test.assertFalse(os.path.isabs(os.readlink(path)))
    test.assertEqual(os.path.realpath(path), os.path.realpath(os.path.join(root, program)))
    config = ET.parse(os.path.join(root, xml)).getroot()
    test.assertEqual((config.tag, config.get("name")), ("screensaver", "draxum"))
    command = config.find("command").get("arg").split()
    test.assertEqual(command, ["--root"])
    test.assertTrue(config.find("_description").text.strip())
    sliders = config.findall("number")
    test.assertEqual(sorted(n.get("arg").split()[0] for n in sliders), ["--cycle", "--speed"])
    for slider in sliders:
        for end in ("low", "high", "default"):
            args = command + slider.get("arg").replace("%", slider.get(end)).split()
            with test.subTest(args=args):
                env = dict(quiet_env(), DISPLAY=":9999")
                run = subprocess.run([path, *args], capture_output=True, text=True, env=env,
                                     stdin=subprocess.DEVNULL, timeout=30)
                test.assertEqual((run.returncode, run.stderr),
                                 (255, "draxum: cannot open the X display ':9999'\n"))
    desktop = os.path.join(root, theme)
    run = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True,
                         timeout=60)
    test.assertEqual(run.returncode, 0, run.stdout + run.stderr)
    # A saver's theme has no menu category of its own, as every one of
    # Debian's has not: the one hint about that is all that may be said.
    said = [line for line in (run.stdout + run.stderr).splitlines()
            if line and "does not contain a registered main category" not in line]
    test.assertEqual(said, [])
    with open(desktop) as f:
        entry = dict(line.strip().split("=", 1) for line in f if "=" in line)
    test.assertEqual((entry["Exec"], entry["TryExec"]), ("draxum --root", "draxum"))
    test.assertEqual(entry["Categories"], "Screensaver;")


def validators(test, desktop, metainfo):
    """desktop-file-validate and appstreamcli (offline), each silent and content."""
    for command in (["desktop-file-validate", desktop],
                    ["appstreamcli", "validate", "--no-net", "--pedantic", metainfo]):
        with test.subTest(command[0]):
            run = subprocess.run(command, capture_output=True, text=True, timeout=60)
            test.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            said = [line for line in (run.stdout + run.stderr).splitlines()
                    if line and not line.startswith("\u2714")]  # appstreamcli's "✔ ... successful"
            test.assertEqual(said, [], "warnings or notes")


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.prefix = os.path.join(cls.tmp.name, "prefix")
        run = subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.prefix],
                             capture_output=True, text=True, timeout=60)
        if run.returncode != 0:
            raise AssertionError("cmake --install failed: " + run.stdout + run.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, rel):
        return os.path.join(self.prefix, rel)

    def test_files_in_place(self):
        files = {name for name in tree(self.prefix) if os.path.isfile(self.path(name))}
        self.assertEqual(files, set(FILES))
        for rel in FILES[:2]:
            self.assertTrue(os.access(self.path(rel), os.X_OK), rel)

    def test_pages_render(self):
        for page, phrases in PAGES.items():
            with self.subTest(page):
                env = dict(os.environ, MANWIDTH="80")
                env.pop("MANPAGER", None)
                env.pop("PAGER", None)
                run = subprocess.run(["man", "--warnings", "-l",
                                      self.path("share/man/man6/" + page)],
                                     capture_output=True, text=True, env=env, timeout=30)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stderr, "", "groff warnings")
                lines = run.stdout.splitlines()
                self.assertLessEqual(max(len(line) for line in lines), 80)
                layout = LAYOUT[page]
                self.assertEqual(" ".join(lines[0].split()), layout["header"])
                # Headings start in the first column; the last such line is the footer.
                headings = [i for i, line in enumerate(lines[1:-1], 1) if line[:1].strip()]
                self.assertEqual([lines[i] for i in headings], layout["sections"])
                for heading, end in zip(headings, headings[1:] + [len(lines) - 1]):
                    if lines[heading] in layout:
                        body = [line.strip() for line in lines[heading + 1:end] if line.strip()]
                        self.assertEqual(body, layout[lines[heading]], lines[heading])
                text = " ".join(run.stdout.split())
                for phrase in phrases:
                    self.assertIn(phrase, text)

    def test_desktop_files_validate(self):
        validators(self, self.path(f"share/applications/{ID}.desktop"),
                   self.path(f"share/metainfo/{ID}.metainfo.xml"))
        with open(self.path(f"share/applications/{ID}.desktop")) as f:
            entry = dict(line.strip().split("=", 1) for line in f if "=" in line)
        self.assertEqual(entry["Terminal"], "false")
        self.assertEqual(entry["Exec"], "draxum")
        self.assertEqual(entry["Icon"], ID)

    def test_screen_savers_find_it(self):
        saverentries(self, self.prefix, "libexec/xscreensaver/draxum", "bin/draxum",
                     "share/xscreensaver/config/draxum.xml",
                     "share/applications/screensavers/draxum.desktop")

    def test_icons_are_drawn_at_their_sizes(self):
        # Drawn by tools/makeicon: indexed in the 16 colours, 4 bits a pixel.
        for n in ICONSIZES:
            with self.subTest(n):
                self.assertEqual(pngsize(self.path(f"share/icons/hicolor/{n}x{n}/apps/{ID}.png")),
                                 (n, n, 4, 3))

    def test_screenshot_when_its_address_is_known(self):
        # A build told where docs/window.png is published gives AppStream its
        # screenshot, and that validates too.
        url = "https://draxum.example/window.png"
        with tempfile.TemporaryDirectory() as scratch:
            run = subprocess.run([CMAKE, "-S", SOURCE, "-B", scratch, "-DBUILD_TESTING=OFF",
                                  "-DDRAXUM_SCREENSHOT_URL=" + url],
                                 capture_output=True, text=True, timeout=120)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            metainfo = os.path.join(scratch, f"{ID}.metainfo.xml")
            with open(metainfo) as f:
                self.assertIn(f">{url}</image>", f.read())
            validators(self, self.path(f"share/applications/{ID}.desktop"), metainfo)
        with open(self.path(f"share/metainfo/{ID}.metainfo.xml")) as f:
            self.assertNotIn("<screenshot", f.read())

    def test_renderer_runs(self):
        out = os.path.join(self.tmp.name, "still.png")
        run = subprocess.run([self.path("bin/draxum-render"), "100", out],
                             capture_output=True, timeout=30)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(out, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_installed_window_opens(self):
        # The window is a module the installed program finds from its own
        # place: its window shows the picture on a private X server.
        sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
        import harness
        harness.BINARY = self.path("bin/draxum")
        with harness.Xvfb(800, 600) as xserver, harness.Program(xserver.env()) as prog:
            prog.start()
            wid = prog.findwindow(xserver)
            harness.waitdrawn(xserver, wid)
            harness.presskey(xserver, wid, "Escape")
            self.assertEqual(prog.wait(), 0)

    def test_demo_runs(self):
        # Input ends at once, which reads as Esc: the banner and a clean end.
        run = subprocess.run([self.path("bin/draxum")], stdin=subprocess.DEVNULL,
                             capture_output=True, env=quiet_env(), timeout=30)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(b"PRESS A KEY TO BEGIN", run.stdout)


class Uninstall(unittest.TestCase):
    def make(self, *args):
        run = subprocess.run(["make", "--no-print-directory", "-C", SOURCE, "BUILD=" + BUILD,
                              *args], capture_output=True, text=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        return run.stdout

    def test_leaves_the_prefix_as_it_was(self):
        # Directories that were there stay, even when install filled them
        # and uninstall emptied them again; what install made goes; what
        # others put there stays.
        cases = [
            ("a prefix that does not exist yet", [], []),
            ("an empty prefix", ["."], []),
            ("a prefix with the directories and other files in them",
             ["bin", "share/man/man6", "share/icons/hicolor/48x48/apps", "share/applications"],
             ["share/man/man6/other.6", "share/applications/other.desktop"]),
        ]
        for name, dirs, files in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                prefix = os.path.join(tmp, "prefix")
                for d in dirs:
                    os.makedirs(os.path.join(prefix, d), exist_ok=True)
                for f in files:
                    with open(os.path.join(prefix, f), "w") as out:
                        out.write("theirs")
                before = tree(tmp)
                self.make("install", "PREFIX=" + prefix)
                self.assertTrue(set(FILES) <= tree(prefix))
                self.make("uninstall")
                self.assertEqual(tree(tmp), before)
                for f in files:
                    with open(os.path.join(prefix, f)) as got:
                        self.assertEqual(got.read(), "theirs")

    def test_keeps_what_was_added_since(self):
        # A file someone put into a directory install made keeps that
        # directory, and everything up to it.
        with tempfile.TemporaryDirectory() as tmp:
            prefix = os.path.join(tmp, "prefix")
            self.make("install", "PREFIX=" + prefix)
            mine = os.path.join(prefix, "share/icons/hicolor/48x48/apps/mine.png")
            with open(mine, "w") as out:
                out.write("mine")
            self.make("uninstall")
            self.assertEqual(tree(tmp), {"prefix", "prefix/share", "prefix/share/icons",
                                         "prefix/share/icons/hicolor",
                                         "prefix/share/icons/hicolor/48x48",
                                         "prefix/share/icons/hicolor/48x48/apps",
                                         "prefix/share/icons/hicolor/48x48/apps/mine.png"})


if __name__ == "__main__":
    CMAKE, BUILD, SOURCE = sys.argv[1:4]
    BUILD = os.path.abspath(BUILD)
    unittest.main(argv=sys.argv[:1], verbosity=2)
