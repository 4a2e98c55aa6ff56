"""Installed as a person installs it: `cmake --install` into a fresh prefix
puts down both programs, their manual pages (which render with man at 80
columns), the desktop entry, the icons and the AppStream data, all of which
validate; the installed programs run from there; and `make install` then
`make uninstall` leave a prefix exactly as it was.

    test_install.py CMAKE BUILDDIR SOURCEDIR [TESTS]
"""

import hashlib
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
        "SYNOPSIS": ["draxum [--window | --terminal] [--fullscreen] [--scale N] [--whole]",
                     "[--speed D]",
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


def record(build, destdir=None):
    """The file in which install records what it wrote, for uninstall."""
    if not destdir:
        return os.path.join(build, "install_record.txt")
    return os.path.join(build, f"install_record-{hashlib.md5(destdir.encode()).hexdigest()}.txt")


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(text)


def read(path):
    with open(path) as f:
        return f.read()


class Uninstall(unittest.TestCase):
    def make(self, *args, status=0, build=None, env=None):
        run = subprocess.run(["make", "--no-print-directory", "-C", SOURCE,
                              "BUILD=" + (build or BUILD), *args],
                             capture_output=True, text=True, timeout=300, env=env)
        self.assertEqual(run.returncode, status, run.stdout + run.stderr)
        return run

    def saying(self, run):
        """What uninstall said on stderr, less make's own line about its status."""
        return [line for line in run.stderr.splitlines() if not line.startswith("make: ***")]

    def test_leaves_the_prefix_as_it_was(self):
        # Directories that were there stay, even when install filled them
        # and uninstall emptied them again; what install made goes; what
        # others put there stays.
        # A name beside the prefix that the prefix's name would match as a
        # pattern is not looked at when install's directories are emptied; an
        # install made twice is undone as one (the second finds the first's
        # directories there, and keeps them on the record).
        cases = [
            ("a prefix that does not exist yet", "prefix", [], [], 1),
            ("an empty prefix", "prefix", ["."], [], 1),
            ("a prefix with the directories and other files in them", "prefix",
             ["bin", "share/man/man6", "share/icons/hicolor/48x48/apps", "share/applications"],
             ["share/man/man6/other.6", "share/applications/other.desktop"], 1),
            ("a prefix named as a pattern, beside a name it matches", "p[1]",
             [], ["../p1/share/man/man6/other.6", "../p1/bin/other"], 1),
            ("installed twice", "prefix", [], [], 2),
        ]
        for name, prefixname, dirs, files, installs in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                prefix = os.path.join(tmp, prefixname)
                for d in dirs:
                    os.makedirs(os.path.join(prefix, d), exist_ok=True)
                for f in files:
                    write(os.path.normpath(os.path.join(prefix, f)), "theirs")
                before = tree(tmp)
                for _ in range(installs):
                    self.make("install", "PREFIX=" + prefix)
                self.assertTrue(set(FILES) <= tree(prefix))
                self.make("uninstall")
                self.assertEqual(tree(tmp), before)
                for f in files:
                    self.assertEqual(read(os.path.normpath(os.path.join(prefix, f))), "theirs")

    def test_keeps_what_was_added_since(self):
        # A file someone put into a directory install made keeps that
        # directory, and everything up to it; the prefix's name is taken as
        # written, never as a pattern, and a name beside it that the pattern
        # would match is not looked at.
        for name in ("prefix", "p[1]", "p[", "p*", "a b"):
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                prefix = os.path.join(tmp, name)
                self.make("install", "PREFIX=" + prefix)
                mine = os.path.join(prefix, "share/icons/hicolor/48x48/apps/mine.png")
                write(mine, "mine")
                self.make("uninstall")
                self.assertEqual(tree(prefix), {"share", "share/icons", "share/icons/hicolor",
                                                "share/icons/hicolor/48x48",
                                                "share/icons/hicolor/48x48/apps",
                                                "share/icons/hicolor/48x48/apps/mine.png"})
                self.assertEqual(read(mine), "mine")

    def test_refuses_entries_outside_the_prefix(self):
        # An entry of the record that is not under the prefix is named and
        # left, whatever its hash; the rest goes, and the status says so.
        cases = [
            ("elsewhere", lambda tmp, prefix: os.path.join(tmp, "elsewhere", "file")),
            ("up out of it", lambda tmp, prefix: os.path.join(prefix, "..", "elsewhere", "file")),
            ("a name that begins with the prefix's",
             lambda tmp, prefix: prefix + "2/share/applications/" + ID + ".desktop"),
        ]
        for name, entry in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                prefix = os.path.join(tmp, "prefix")
                outside = entry(tmp, prefix)
                real = os.path.normpath(outside)
                write(real, "theirs")
                self.make("install", "PREFIX=" + prefix)
                with open(record(BUILD), "a") as out:
                    out.write(f"file {sha256(real)} {outside}\n")
                run = self.make("uninstall", status=2)
                self.assertEqual(read(real), "theirs")
                said = self.saying(run)
                self.assertTrue(any(real in line and "outside" in line
                                    for line in said), said)
                self.assertFalse(os.path.exists(prefix), tree(prefix))

    def test_staged_and_real_installs_apart(self):
        # A staged install (DESTDIR) and a real one into the same prefix:
        # each uninstall takes away its own and leaves the other's, in
        # whichever order they were made and undone.
        for first, undofirst in (("real", "staged"), ("staged", "real"),
                                 ("real", "real"), ("staged", "staged")):
            with self.subTest(installed_first=first, undone_first=undofirst), \
                    tempfile.TemporaryDirectory() as tmp:
                prefix = os.path.join(tmp, "prefix")
                stage = os.path.join(tmp, "stage")
                staged = stage + prefix
                given = {"real": [], "staged": ["DESTDIR=" + stage]}
                for which in (first, {"real": "staged", "staged": "real"}[first]):
                    self.make("install", "PREFIX=" + prefix, *given[which])
                self.assertTrue(set(FILES) <= tree(prefix))
                self.assertTrue(set(FILES) <= tree(staged))
                where = {"real": prefix, "staged": staged}
                other = {"real": "staged", "staged": "real"}[undofirst]
                self.make("uninstall", *given[undofirst])
                self.assertFalse(os.path.exists(where[undofirst]))
                self.assertTrue(set(FILES) <= tree(where[other]))
                self.make("uninstall", *given[other])
                self.assertFalse(os.path.exists(where[other]))
                # Staging made the stage's folders above the prefix, which lie
                # outside the prefix: they stay, and nothing else does.
                above = set()
                up = os.path.dirname(staged)
                while up != tmp:
                    above.add(os.path.relpath(up, tmp))
                    up = os.path.dirname(up)
                self.assertEqual(tree(tmp), above)

    def test_keeps_a_file_changed_since(self):
        # A file install wrote and someone changed since is kept and named;
        # what is as install wrote it goes.
        def append(path):
            with open(path, "a") as f:
                f.write("Comment=mine\n")

        def overwrite(path):
            with open(path, "r+b") as f:
                f.write(b"\0")

        def relink(path):
            os.remove(path)
            os.symlink("/etc/hostname", path)

        changes = [
            ("its text", f"share/applications/{ID}.desktop", append),
            ("its bytes, same size", "bin/draxum-render", overwrite),
            ("a symbolic link now", f"share/metainfo/{ID}.metainfo.xml", relink),
        ]
        for name, rel, change in changes:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                prefix = os.path.join(tmp, "prefix")
                self.make("install", "PREFIX=" + prefix)
                path = os.path.join(prefix, rel)
                change(path)
                run = self.make("uninstall")
                said = self.saying(run)
                self.assertTrue(any(path in line and "changed" in line for line in said), said)
                self.assertTrue(os.path.lexists(path))
                left = {name for name in tree(prefix) if not os.path.isdir(os.path.join(prefix, name))}
                self.assertEqual(left, {rel})

    def test_a_link_goes_whatever_it_points_to(self):
        # The screen saver's hack is a symbolic link to the program: it is
        # known by the path it holds, so it goes even when the program went
        # first (removed by hand, or earlier in the record).
        with tempfile.TemporaryDirectory() as tmp:
            prefix = os.path.join(tmp, "prefix")
            self.make("install", "PREFIX=" + prefix)
            hack = os.path.join(prefix, "libexec/xscreensaver/draxum")
            self.assertTrue(os.path.islink(hack))
            os.remove(os.path.join(prefix, "bin/draxum"))
            run = self.make("uninstall")
            self.assertEqual(self.saying(run), [])
            self.assertFalse(os.path.exists(prefix), tree(prefix))

    def test_prefix_given_must_be_the_installs(self):
        with tempfile.TemporaryDirectory() as tmp:
            prefix = os.path.join(tmp, "prefix")
            self.make("install", "PREFIX=" + prefix)
            run = self.make("uninstall", "PREFIX=" + os.path.join(tmp, "other"), status=2)
            self.assertTrue(any("PREFIX" in line for line in self.saying(run)), run.stderr)
            self.assertTrue(set(FILES) <= tree(prefix))
            self.make("uninstall", "PREFIX=" + prefix + "/")
            self.assertFalse(os.path.exists(prefix))

    def test_absolute_libdir(self):
        # A layout whose library folder is an absolute path (GNUInstallDirs
        # allows it): the module goes there, and uninstall takes it away from
        # there too, with the folders install made, and leaves what was there.
        with tempfile.TemporaryDirectory() as tmp:
            build = os.path.join(tmp, "build")
            libdir = os.path.join(tmp, "lib", "games")
            write(os.path.join(tmp, "lib", "theirs.so"), "theirs")
            run = subprocess.run([CMAKE, "-S", SOURCE, "-B", build, "-DBUILD_TESTING=OFF",
                                  "-DCMAKE_INSTALL_LIBDIR=" + libdir],
                                 capture_output=True, text=True, timeout=300)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            before = tree(tmp)
            prefix = os.path.join(tmp, "prefix")
            self.make("install", "PREFIX=" + prefix, "JOBS=4", build=build)
            self.assertTrue(os.path.isfile(os.path.join(libdir, "draxum", "draxum-window.so")))
            self.assertFalse(os.path.exists(os.path.join(prefix, "lib")))
            self.make("uninstall", build=build)
            self.assertEqual(tree(tmp) - {n for n in tree(tmp) if n.startswith("build")},
                             {n for n in before if not n.startswith("build")})


if __name__ == "__main__":
    CMAKE, BUILD, SOURCE = sys.argv[1:4]
    BUILD = os.path.abspath(BUILD)
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
