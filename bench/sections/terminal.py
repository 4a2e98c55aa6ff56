"""The terminal view: what an update costs and what the loop sends
(bench_termview's own tables), its CPU and wake-ups at the slow speeds, its
memory in a terminal that claims to be huge, and Esc behind a backlog."""

import os
import subprocess

import programs
import terminalbench
from measure import addnote, addrow, atmost, below, spread
from programs import bench, say

TITLE = "The terminal view"


def run(sec):
    if os.path.exists(bench("bench_termview")):
        done = subprocess.run([bench("bench_termview"), "1"], capture_output=True, text=True)
        say(done.stdout)
        addnote(sec, done.stdout)
    draxum = programs.draxum()
    termidle = {key: terminalbench.termidle(draxum, key) for key in (b"5", b"0", b"1")}
    hugekb = terminalbench.hugeterminal(draxum)
    behind = {how: terminalbench.escbehind(draxum, how) for how in ("paste", "keys", "held")}
    who = "as nobody" if os.geteuid() == 0 else "as this user"
    for key, cpu, wakes in ((b"5", 2, 60), (b"0", None, None), (b"1", None, None)):
        runs = termidle[key]
        k = key.decode()
        cpus = [r["cpu"] * 100 for r in runs]
        addrow(sec, f'Terminal view at 200x60 after "{k}" ({who}): CPU per wall second, '
               f"{terminalbench.IDLERUNS} runs of {terminalbench.IDLESECONDS:g} s",
               spread(cpus, "{:.2f}") + " %", atmost(cpu, f"<= {cpu:g}%, every run")
               if cpu else None, max(cpus))
        woken = [r["wakes"] for r in runs]
        addrow(sec, f'Terminal view at 200x60 after "{k}": wake-ups a second (voluntary context '
               "switches)", spread(woken), atmost(wakes, f"<= {wakes}, every run")
               if wakes else None, max(woken))
    mb = hugekb / 1024
    addrow(sec, "Terminal view in a terminal that claims 65535x65535: peak resident memory "
           "(one run)", f"{mb:.1f} MB", below(30, "< 30 MB"), mb)
    # Esc waits out the pause under way (64 ms) and, from a terminal, the
    # 25 ms for a sequence to follow; 20 ms more to close, as for Esc alone.
    for how, name in (("paste", "a 1000-byte paste into the terminal (terminal view)"),
                      ("keys", "400 keys sent to the window at once"),
                      ("held", "a key held 2 s in the window, 200 repeats a second")):
        ms = behind[how]
        addrow(sec, f'Esc at "0" behind {name}, to the end of draxum (ms)', spread(ms),
               atmost(109, "all <= 109 (the pause, the Esc wait, 20 to close)"), max(ms))
