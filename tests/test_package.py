"""The Debian package, built as `make deb` builds it (debhelper, in a copy of
the tree under OUT): lintian finds no error in it, it holds exactly the
expected files (the README among its docs), its maintainer writes from the
project's own domain, its dependencies come from the programs' shared
libraries, its version is the programs' own, and its desktop files validate
and its renderer runs once unpacked.

    test_package.py SOURCEDIR OUT VERSION
"""

import email.utils
import gzip
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = OUT = VERSION = None
ID = "org.draxum.draxum"
ICONSIZES = (16, 22, 24, 32, 48, 64, 128, 256)

# The window module, in the architecture's library directory.
MULTIARCH = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], capture_output=True,
                           text=True).stdout.strip()
FILES = {"usr/games/draxum", "usr/games/draxum-render",
         f"usr/lib/{MULTIARCH}/draxum/draxum-window.so",
         "usr/share/man/man6/draxum.6.gz", "usr/share/man/man6/draxum-render.6.gz",
         f"usr/share/applications/{ID}.desktop", f"usr/share/metainfo/{ID}.metainfo.xml",
         "usr/share/doc/draxum/copyright", "usr/share/doc/draxum/changelog.gz",
         "usr/share/doc/draxum/README.md.gz",
         "usr/libexec/xscreensaver/draxum", "usr/share/xscreensaver/config/draxum.xml",
         "usr/share/applications/screensavers/draxum.desktop"} | \
        {f"usr/share/icons/hicolor/{n}x{n}/apps/{ID}.png" for n in ICONSIZES} | \
        {f"usr/share/icons/hicolor/scalable/apps/{ID}.svg"}

# Shared libraries the programs link, each a dependency with a version.
LIBRARIES = ["libc6", "libsdl2-2.0-0", "libpng16-16", "libstdc++6"]


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        build = subprocess.run(["sh", os.path.join(SOURCE, "packaging/makedeb.sh"), SOURCE, OUT],
                               capture_output=True, text=True, timeout=900)
        if build.returncode != 0:
            raise AssertionError("the package did not build:\n" + build.stdout[-4000:] +
                                 build.stderr[-4000:])
        debs = [name for name in os.listdir(OUT) if name.endswith(".deb")]
        if len(debs) != 1:
            raise AssertionError(f"not one package in {OUT}: {debs}")
        cls.deb = os.path.join(OUT, debs[0])
        cls.tmp = tempfile.TemporaryDirectory()
        cls.root = os.path.join(cls.tmp.name, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True, timeout=60)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], capture_output=True,
                              text=True, check=True, timeout=60).stdout.strip()

    def test_lintian_finds_no_error(self):
        run = subprocess.run(["lintian", "--fail-on", "error", "--pedantic", self.deb],
                             capture_output=True, text=True, timeout=300)
        tags = [line for line in run.stdout.splitlines() if line[:2] in ("E:", "W:", "I:", "P:")]
        self.assertEqual(run.returncode, 0, "\n".join(tags) + run.stderr)
        # No warning is known or expected either; the notes are shown.
        self.assertEqual([tag for tag in tags if tag[:2] in ("E:", "W:")], [])
        for tag in tags:
            print(tag)

    def test_holds_the_expected_files(self):
        listing = subprocess.run(["dpkg-deb", "-c", self.deb], capture_output=True, text=True,
                                 check=True, timeout=60).stdout.splitlines()
        # A link's line ends "NAME -> TARGET".
        name = lambda line: line.split(" -> ")[0].split()[-1]
        files = {name(line).lstrip("./") for line in listing if not line.startswith("d")}
        self.assertEqual(files, FILES)
        for line in listing:
            with self.subTest(name(line)):
                self.assertIn(" root/root ", line)
                if "/games/" in name(line) and not line.startswith("d"):
                    self.assertTrue(line.startswith("-rwxr-xr-x"), line)

    def test_screen_savers_find_it(self):
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        from test_install import saverentries
        saverentries(self, self.root, "usr/libexec/xscreensaver/draxum", "usr/games/draxum",
                     "usr/share/xscreensaver/config/draxum.xml",
                     "usr/share/applications/screensavers/draxum.desktop")

    def test_control(self):
        self.assertEqual(self.field("Package"), "draxum")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Section"), "games")
        # The maintainer writes from the project's own domain, the one its
        # desktop ID names (org.draxum... is draxum.org).
        name, address = email.utils.parseaddr(self.field("Maintainer"))
        self.assertTrue(name, self.field("Maintainer"))
        self.assertEqual(address.rpartition("@")[2], ".".join(reversed(ID.split(".")[:2])))
        depends = self.field("Depends")
        for library in LIBRARIES:
            self.assertRegex(depends, library.replace("+", r"\+") + r" \(>= [^)]+\)")

    def test_readme_in_its_doc_folder(self):
        with gzip.open(os.path.join(self.root, "usr/share/doc/draxum/README.md.gz"), "rb") as f:
            shipped = f.read()
        with open(os.path.join(SOURCE, "README.md"), "rb") as f:
            self.assertEqual(shipped, f.read())

    def test_unpacked_files_work(self):
        games = os.path.join(self.root, "usr/games")
        version = subprocess.run([os.path.join(games, "draxum-render"), "--version"],
                                 capture_output=True, text=True, timeout=30)
        self.assertEqual(version.stdout, f"draxum-render {VERSION}\n")
        out = os.path.join(self.tmp.name, "still.png")
        run = subprocess.run([os.path.join(games, "draxum-render"), "10", out],
                             capture_output=True, timeout=30)
        self.assertEqual(run.returncode, 0, run.stderr)
        for command in (["desktop-file-validate",
                         os.path.join(self.root, f"usr/share/applications/{ID}.desktop")],
                        ["appstreamcli", "validate", "--no-net", "--pedantic",
                         os.path.join(self.root, f"usr/share/metainfo/{ID}.metainfo.xml")]):
            with self.subTest(command[0]):
                check = subprocess.run(command, capture_output=True, text=True, timeout=60)
                self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        for page in ("draxum.6.gz", "draxum-render.6.gz"):
            with self.subTest(page):
                man = subprocess.run(["man", "--warnings", "-l",
                                      os.path.join(self.root, "usr/share/man/man6", page)],
                                     capture_output=True, text=True, timeout=30,
                                     env=dict(os.environ, MANWIDTH="80"))
                self.assertEqual((man.returncode, man.stderr), (0, ""))
                self.assertIn("EXIT STATUS", man.stdout)


if __name__ == "__main__":
    SOURCE, OUT, VERSION = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1], verbosity=2)
