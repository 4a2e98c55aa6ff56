"""The pause between frames: delay() at each speed setting as a user runs
it, delay(0), the frame loop's period after a speed key, and the pause with
half the cores kept busy by other programs."""

import os
import subprocess
import tempfile

import terminalbench
from harness import Xvfb
from loop import PACEDSECONDS, paced
from measure import addrow, atmost, between, equal, median, repeat, spread, target
from programs import bench, keyvalues, quietenv, stracetotals

TITLE = "The pause at each speed setting"
DELAYRUNS = 3
DELAYCALLS = 200
PAUSETARGETS = (20, 300)  # us: median and p99 overshoot


def pausetarget():
    most, p99 = PAUSETARGETS
    return target(f"median <= {most}, p99 <= {p99}", lambda v: v[0] <= most and v[1] <= p99)


def delayrows(sec, runs, where):
    """A row a speed setting from bench_delay's rows of several runs."""
    for key in "1234567890":
        medians = [r[key]["median_us"] for r in runs]
        p99s = [r[key]["p99_us"] for r in runs]
        cpus = [r[key]["cpu"] * 100 for r in runs]
        addrow(sec, f'delay() after "{key}" ({runs[0][key]["pause"]} ms){where}: median '
               f"overshoot (us); p99 (us); CPU while waiting, {len(runs)} runs of "
               f"{runs[0][key]['calls']}", f"{spread(medians)}; {spread(p99s, '{:.0f}')}; "
               f"{median(cpus):.2f}%", pausetarget(), (median(medians), median(p99s)))


def delayruns(command, runs, env=None):
    def once():
        done = subprocess.run(command, capture_output=True, text=True, env=env, timeout=600,
                              check=True)
        rows = (keyvalues(line) for line in done.stdout.splitlines() if line.startswith("key="))
        return {str(r["key"]): r for r in rows}
    return repeat(runs, once)


def delayzero():
    """ns a delay(0) call, and the system calls a million of them add to a
    program that makes none."""
    ns = keyvalues(subprocess.run([bench("bench_frameloop"), "delay0", "20000000"],
                                  capture_output=True, text=True, check=True).stdout)
    counts = []
    for calls in (0, 1000000):
        with tempfile.NamedTemporaryFile(suffix=".strace") as out:
            subprocess.run(["strace", "-f", "-c", "-q", "-o", out.name,
                            bench("bench_frameloop"), "delay0", str(calls)],
                           stdout=subprocess.DEVNULL, check=True)
            counts.append(stracetotals(out.name)[0])
    return {"ns": ns["delay0_ns"], "extra": counts[1] - counts[0]}


def run(sec):
    who = " as nobody" if os.geteuid() == 0 else ""
    runs = delayruns(terminalbench.asuser() + [os.path.abspath(bench("bench_delay")),
                                               str(DELAYCALLS), "rows"], DELAYRUNS)
    delayrows(sec, runs, who + ", no window")
    policy = runs[0]["1"]["policy"]
    addrow(sec, "Scheduling of the pauses" + who, policy)

    dz = delayzero()
    addrow(sec, "delay(0): ns a call, and system calls a million calls add",
           f"{dz['ns']:.2f} ns, {dz['extra']}", equal(0, "0 calls"), dz["extra"])

    # A frame may run past its pause only by far less than the 3 ms between
    # one setting and the next (the median round; a busy machine wakes late).
    with Xvfb(800, 600) as small:
        pace = {key: paced(quietenv(small.display), key) for key in (b"1", b"0")}
    for key, pause in ((b"1", 1), (b"0", 64)):
        periods = pace[key]
        addrow(sec, f'Frame loop after "{key.decode()}" ({pause} ms), window 1x: ms a frame, '
               f"rounds of {PACEDSECONDS:g} s", spread(periods, "{:.3f}"),
               between(pause, pause + 0.5), median(periods))

    delaybin = os.path.abspath(bench("bench_delay"))
    underload = {"user": terminalbench.pauses(delaybin, True)}
    if os.geteuid() == 0:
        underload["root"] = terminalbench.pauses(delaybin, False, 2)
    loadrows(sec, underload)


def loadrows(sec, underload):
    user = "as nobody" if os.geteuid() == 0 else "as this user"
    parsed = {who: [{str(r["key"]): r for r in map(keyvalues, run)} for run in runs]
              for who, runs in underload.items()}
    for key in "1234567890":
        cells, worst = [], None
        for who in ("user", "root"):
            if who not in parsed:
                continue
            p99 = [run[key]["p99_us"] for run in parsed[who] if key in run]
            policy = parsed[who][0][key]["policy"]
            cells.append(f"{user if who == 'user' else 'as root'} ({policy}): {spread(p99)}")
            if who == "user":
                worst = max(p99)
        pause = parsed["user"][0][key]["pause"]
        addrow(sec, f'The pause after "{key}" ({pause} ms) with half the cores busy: p99 '
               f"overshoot (us), {terminalbench.LOADRUNS} runs of {terminalbench.LOADCALLS} "
               f"pauses", "; ".join(cells), atmost(300, f"<= 300 {user}, every run"), worst)
    cpu = [run["0"]["cpu"] * 100 for run in parsed["user"]]
    addrow(sec, f'CPU per second of waiting at "0" with half the cores busy, {user}',
           spread(cpu, "{:.2f}") + " %", atmost(2, "<= 2%, every run"), max(cpu))
