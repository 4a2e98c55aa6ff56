"""First contact, as a new user meets the program: `make run` on a machine
that never ran the tests (GoogleTest and Google Benchmark hidden in a private
mount namespace), and `make serve-web` on a port that is taken.

    test_firstcontact.py DRAXUM SOURCEDIR [TESTS]

The fresh machine builds a copy of the tree from nothing; it needs root (or
user namespaces) for the mounts, and no network: the packages make run
installs must be there already.
"""

import glob
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

DRAXUM = SOURCE = None

# A hang guard for a whole build of the programs from nothing on a busy
# machine, never a measure of its speed.
BUILDHANG = 600

# What the test packages put down, hidden: their folders under an empty
# tmpfs, their static libraries and pkg-config files under /dev/null.
HIDDENDIRS = ["/usr/include/gtest", "/usr/include/gmock", "/usr/include/benchmark",
              "/usr/src/googletest", "/usr/src/gtest", "/usr/src/gmock",
              "/usr/lib/*/cmake/GTest", "/usr/lib/*/cmake/benchmark"]
HIDDENFILES = ["/usr/lib/*/libgtest*.a", "/usr/lib/*/libgmock*.a", "/usr/lib/*/libbenchmark*.a",
               "/usr/lib/*/pkgconfig/gtest*.pc", "/usr/lib/*/pkgconfig/gmock*.pc",
               "/usr/lib/*/pkgconfig/benchmark*.pc"]


def withouttestpackages(command):
    """command, run in a mount namespace of its own in which GoogleTest and
    Google Benchmark are not to be found."""
    mounts = [f"mount -t tmpfs none '{d}'" for pattern in HIDDENDIRS for d in glob.glob(pattern)
              if os.path.isdir(d) and not os.path.islink(d)]
    mounts += [f"mount --bind /dev/null '{f}'" for pattern in HIDDENFILES
               for f in glob.glob(pattern)]
    script = " && ".join(["set -e"] + mounts + ['exec "$@"'])
    unshare = ["unshare", "-m", "--propagation", "private"]
    if os.geteuid() != 0:
        unshare.insert(1, "-r")
    return unshare + ["sh", "-c", script, "sh", *command]


def copytree(src, dst):
    """The tree as a person gets it: no git data, no build trees."""
    def ignore(top, names):
        if os.path.abspath(top) != os.path.abspath(src):
            return []
        return [n for n in names if n in (".git", "node_modules")
                or os.path.exists(os.path.join(top, n, "CMakeCache.txt"))
                or n.startswith("build")]
    shutil.copytree(src, dst, symlinks=True, ignore=ignore)


def makevariable(tree, name):
    run = subprocess.run(["make", "-s", "--no-print-directory", "-C", tree,
                          "--eval", f"printvariable: ; @echo $({name})", "printvariable"],
                         capture_output=True, text=True, timeout=60, check=True)
    return run.stdout.split()


def notinstalled(packages):
    def installed(p):
        run = subprocess.run(["dpkg-query", "-W", "-f=${Status}", p], capture_output=True,
                             text=True, timeout=60)
        return run.stdout.endswith("install ok installed")
    return [p for p in packages if not installed(p)]


def iself(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def quietenv():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "MAKEFLAGS", "MFLAGS",
                 "MAKELEVEL"):
        env.pop(name, None)
    env["TERM"] = "xterm-256color"
    return env


class FreshMachine(unittest.TestCase):
    def test_make_run_without_the_test_packages(self):
        # Nothing for make to install, so no network: what the packages would
        # bring is hidden instead.
        missing = notinstalled(makevariable(SOURCE, "TEST_PACKAGES"))
        missing += [] if shutil.which("npm") else ["npm"]
        self.assertEqual(missing, [], "make would install these (make test-deps first)")
        with tempfile.TemporaryDirectory() as tmp:
            tree = os.path.join(tmp, "draxum")
            build = os.path.join(tmp, "build")
            copytree(SOURCE, tree)
            env = quietenv()

            # make test fails at once and says what is missing...
            asked = subprocess.run(withouttestpackages(["make", "-C", tree, "test",
                                                        "BUILD=" + build]),
                                   capture_output=True, text=True, env=env, timeout=BUILDHANG)
            self.assertNotEqual(asked.returncode, 0, asked.stdout)
            self.assertIn("libgtest-dev", asked.stderr)
            # ...and leaves nothing that a later make takes for a configured tree.
            self.assertFalse(os.path.exists(os.path.join(build, "CMakeCache.txt")))

            # make run builds the programs alone and starts the demo.
            command = withouttestpackages(["make", "-C", tree, "run", "BUILD=" + build,
                                           "JOBS=4"])
            harness.BINARY = command[0]
            with harness.Program(env, command[1:]) as prog:
                shown = prog.start(timeout=BUILDHANG)
                self.assertIn(b"GoogleTest not found", shown)
                self.assertIn(harness.onpty(harness.BANNER), shown)
                prog.readuntil("the picture", lambda out: len(out) > len(shown) + 1000,
                               harness.HANG)
                prog.type(b"\x1b")
                self.assertEqual(prog.wait(), 0, prog.output[-2000:])

            built = set()
            for top, dirs, files in os.walk(build):
                rel = os.path.relpath(top, build)
                # CMake's own checks of the compilers build programs of their own.
                if rel.split(os.sep)[:1] == ["CMakeFiles"] and len(rel.split(os.sep)) > 1 \
                        and rel.split(os.sep)[1][:1].isdigit():
                    continue
                for name in files:
                    path = os.path.join(top, name)
                    if os.path.isfile(path) and not os.path.islink(path) and iself(path) \
                            and not name.endswith((".o", ".a")):
                        built.add(os.path.relpath(path, build))
                    if name.endswith(".o") and rel.split(os.sep)[0] in ("tests", "bench", "tools"):
                        self.fail(f"a test's object was built: {os.path.join(rel, name)}")
            self.assertEqual(built, {"draxum", "draxum-render", "draxum-window.so"})
            with open(os.path.join(build, "CMakeCache.txt")) as f:
                self.assertIn("CMAKE_BUILD_TYPE:STRING=Release\n", f.read())


class ServeWeb(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        os.makedirs(os.path.join(self.tmp.name, "page"))
        with open(os.path.join(self.tmp.name, "page", "index.html"), "w") as f:
            f.write("<p>the page</p>")

    def serve(self, port):
        # The page's build is taken as done (-o web): the server alone.
        return ["make", "--no-print-directory", "-C", SOURCE, "-o", "web", "serve-web",
                "WEB_BUILD=" + self.tmp.name, f"WEB_PORT={port}"]

    def test_cannot_listen(self):
        # One line, naming WEB_PORT, and a failing status; no traceback.
        taken = socket.socket()
        self.addCleanup(taken.close)
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        for name, port in (("a port in use", taken.getsockname()[1]),
                           ("not a number", "web"), ("out of range", "70000")):
            with self.subTest(name):
                run = subprocess.run(self.serve(port), capture_output=True, text=True,
                                     env=quietenv(), timeout=60)
                self.assertNotEqual(run.returncode, 0)
                said = [line for line in (run.stdout + run.stderr).splitlines()
                        if not line.startswith("make: ***")]
                self.assertEqual(len(said), 1, said)
                self.assertIn("WEB_PORT", said[0])
                self.assertIn(str(port), said[0])
                if name == "a port in use":
                    self.assertIn("in use", said[0])

    def test_serves_the_page(self):
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        server = subprocess.Popen(self.serve(port), stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, env=quietenv(), start_new_session=True)

        def stop():
            os.killpg(server.pid, signal.SIGKILL)
            server.wait()
            server.stdout.close()
            server.stderr.close()
        self.addCleanup(stop)
        # Said once it listens, so the page can be asked for at once.
        said = b""
        while not said.endswith(b"\n"):
            if not select.select([server.stdout], [], [], harness.HANG)[0]:
                self.fail(f"the server said nothing in {harness.HANG} s")
            chunk = os.read(server.stdout.fileno(), 4096)
            if not chunk:
                break
            said += chunk
        line = said.decode()
        self.assertEqual(line, f"Open http://127.0.0.1:{port}/ (Ctrl-C stops the server)\n",
                         server.stderr.read1().decode() if server.poll() is not None else "")
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/index.html",
                                    timeout=harness.HANG) as page:
            self.assertEqual(page.read(), b"<p>the page</p>")


if __name__ == "__main__":
    DRAXUM, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
