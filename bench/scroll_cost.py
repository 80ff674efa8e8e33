#!/usr/bin/env python3
"""What paging through 10,000 rows at 200 % costs, with the window's repaints handed to the X
server in shared memory (MIT-SHM, Qt's default) and inside the X request (QT_XCB_NO_MITSHM=1).

  scroll_cost.py QZBENCH [--rounds N]   the figures, as `name: value` lines

QZBENCH is the build's bin/qzbench: `qzbench scroll` fills the program's window, shown
on a private 3840x2160 Xvfb display with QT_SCALE_FACTOR=2, and pages its list from the top to the
bottom, each page taken in by the X server before the next. Each round runs both, in an order that
turns each round; each run is measured over the paging alone: the CPU time (utime + stime of
/proc/PID/stat) of the program and of the Xvfb server, and the wall time of each page.
"""

import argparse
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from lib.processes import Display, die_with_parent, log, needs, stop_process  # noqa: E402

SCREEN = "3840x2160x24"
ROUNDS = 5
KINDS = ("mitshm", "no_mitshm")
TICK_S = 1.0 / os.sysconf("SC_CLK_TCK")


def cpu_s(pid):
    """utime + stime of every thread of the process, in seconds."""
    with open("/proc/%d/stat" % pid, encoding="ascii") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * TICK_S


def measure(qzbench, display, kind):
    env = dict(os.environ, DISPLAY=display.name, QT_QPA_PLATFORM="xcb", QT_SCALE_FACTOR="2")
    env.pop("QT_XCB_NO_MITSHM", None)
    if kind == "no_mitshm":
        env["QT_XCB_NO_MITSHM"] = "1"
    process = subprocess.Popen([qzbench, "scroll"], env=env, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                               preexec_fn=die_with_parent)
    try:
        if process.stdout.readline().strip() != "filled":
            raise RuntimeError("qzbench scroll: no list (exit %s)" % process.wait())
        program, server = cpu_s(process.pid), cpu_s(display.process.pid)
        process.stdin.write("go\n")
        process.stdin.flush()
        figures = {}
        while "scroll_step_ms_mean" not in figures:
            line = process.stdout.readline()
            if not line:
                raise RuntimeError("qzbench scroll ended while paging (exit %s)" % process.wait())
            name, value = line.split(": ")
            figures[name] = float(value)
        program, server = cpu_s(process.pid) - program, cpu_s(display.process.pid) - server
        process.stdin.close()
        process.wait(10)
    finally:
        stop_process(process)
    steps = figures["scroll_steps"]
    run = {"program_ms": program * 1e3 / steps, "server_ms": server * 1e3 / steps,
           "step_ms": figures["scroll_step_ms_median"]}
    run["cpu_ms"] = run["program_ms"] + run["server_ms"]
    log("%s: %d pages of %d rows, %.2f paints a page; a page: %.3f ms of CPU (program %.3f, X server "
        "%.3f), %.3f ms median wall (%.3f mean)" % (
            kind, steps, figures["scroll_rows_per_step"], figures["scroll_paints_per_step"],
            run["cpu_ms"], run["program_ms"], run["server_ms"], run["step_ms"],
            figures["scroll_step_ms_mean"]))
    return run


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("qzbench")
    parser.add_argument("--rounds", type=int, default=ROUNDS)
    options = parser.parse_args()
    if not needs("scroll_cost", ("Xvfb",)):
        return 1
    results = {kind: [] for kind in KINDS}
    display = Display(SCREEN)
    try:
        for round_number in range(options.rounds):
            order = KINDS if round_number % 2 == 0 else KINDS[::-1]
            for kind in order:
                results[kind].append(measure(os.path.abspath(options.qzbench), display, kind))
    finally:
        display.stop()
    medians = {}
    for kind, runs in results.items():
        medians[kind] = {name: statistics.median(run[name] for run in runs) for name in runs[0]}
        log("%s over %d rounds, a page: %s" % (kind, len(runs), "; ".join(
            "%s median %.3f (%.3f to %.3f)" % (name, medians[kind][name], min(r[name] for r in runs),
                                               max(r[name] for r in runs)) for name in runs[0])))
    shm, no_shm = medians["mitshm"], medians["no_mitshm"]
    print("scroll_cpu_ratio_no_mitshm_vs_mitshm: %.2f" % (no_shm["cpu_ms"] / shm["cpu_ms"]))
    print("scroll_step_ratio_no_mitshm_vs_mitshm: %.2f" % (no_shm["step_ms"] / shm["step_ms"]))
    for kind in KINDS:
        print("scroll_%s_cpu_ms_per_page: %.3f" % (kind, medians[kind]["cpu_ms"]))
        print("scroll_%s_server_cpu_ms_per_page: %.3f" % (kind, medians[kind]["server_ms"]))
        print("scroll_%s_step_ms: %.3f" % (kind, medians[kind]["step_ms"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
