"""The programs the benchmarks run and what they read of them: the build's
binaries, the environment they get, their key=value lines, and a process's
CPU time, peak memory and system calls from /proc and strace."""

import os
import re
import subprocess
import sys
import time

# The tests' private X server, program on a pty and window helpers serve the
# benchmarks too.
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

BUILD = "build"  # the build folder, set by the suite's command line
STARTKEY = b" "
ESC = b"\x1b"
IDLESECONDS = 3.0  # CPU measured over this long at each speed key


def bench(name):
    return os.path.join(BUILD, "bench", name)


def draxum():
    return os.path.join(os.path.abspath(BUILD), "draxum")


def say(text=""):
    print(text, flush=True)


def quietenv(display=None):
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    env["TERM"] = "xterm-256color"
    env["COLORTERM"] = "truecolor"
    env["LC_ALL"] = "C.UTF-8"
    if display:
        env["DISPLAY"] = display
    return env


def keyvalues(line):
    """key=value words (values may be "quoted") into a dict, numbers as numbers."""
    out = {}
    for key, quoted, plain in re.findall(r'(\w+)=(?:"([^"]*)"|(\S*))', line):
        value = quoted if quoted or plain == "" else plain
        try:
            value = int(value)
        except ValueError:
            try:
                value = float(value)
            except ValueError:
                pass
        out[key] = value
    return out


def cpuns(pid):
    """CPU time of all the process's threads so far, ns (schedstat), and its
    utime+stime in ms."""
    ns = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        ns += int(open(f"/proc/{pid}/task/{task}/schedstat").read().split()[0])
    f = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    ticks = int(f[11]) + int(f[12])
    return ns, ticks * 1000 / os.sysconf("SC_CLK_TCK")


def hwmkb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return None


def traced(pid):
    try:
        for line in open(f"/proc/{pid}/status"):
            if line.startswith("TracerPid:"):
                return int(line.split()[1]) != 0
    except OSError:
        pass
    return False


def stracetotals(path):
    """From `strace -c` output: the total calls and (calls, name) by count."""
    total, rows = 0, []
    for line in open(path):
        f = line.split()
        if len(f) >= 5 and f[0][0].isdigit():
            name = f[-1]
            calls = int(f[3])
            if name == "total":
                total = calls
            else:
                rows.append((calls, name))
    return total, sorted(rows, reverse=True)


def fullscreen(display, pid, keys=()):
    """The window of pid made full screen by Alt+Enter, as a person would,
    and then the keys given typed in it."""
    env = quietenv(display)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                             capture_output=True, timeout=10).stdout.split()
        if ids:
            subprocess.run(["xdotool", "windowfocus", "--sync", ids[0], "key", "alt+Return",
                            *keys],
                           env=env, capture_output=True, timeout=10)
            return
        time.sleep(0.02)
    raise RuntimeError("no window to make full screen")


def realbinary(display, idle, full=False, env=None, beside=None):
    """The draxum binary as a person runs it, keys on a pipe: peak memory
    with the window up (full screen if asked), and CPU per wall second at
    "1", "5" and "0", with that of the process beside (a compositor) over
    the same seconds. env, if given, is the environment instead of
    display's."""
    keyr, keyw = os.pipe()
    proc = subprocess.Popen([os.path.join(BUILD, "draxum")], stdin=keyr,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            env=env or quietenv(display), start_new_session=True)
    os.close(keyr)
    out = {}
    try:
        os.write(keyw, STARTKEY)
        if full:
            fullscreen(display, proc.pid)
        time.sleep(1.0)
        out["hwm_kb"] = hwmkb(proc.pid)
        for key in (idle and [b"1", b"5", b"0"] or []):
            os.write(keyw, key)
            time.sleep(0.3)
            ns0, ms0 = cpuns(proc.pid)
            by0 = cpuns(beside)[0] if beside else 0
            t0 = time.monotonic()
            time.sleep(IDLESECONDS)
            ns1, ms1 = cpuns(proc.pid)
            by1 = cpuns(beside)[0] if beside else 0
            wall = time.monotonic() - t0
            out[key.decode()] = {"share": (ns1 - ns0) / 1e9 / wall,
                                 "ticks_share": (ms1 - ms0) / 1e3 / wall,
                                 "beside": (by1 - by0) / 1e9 / wall}
        out["hwm_kb"] = hwmkb(proc.pid)
        os.write(keyw, ESC)
        out["rc"] = proc.wait(timeout=5)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        os.close(keyw)
    return out
