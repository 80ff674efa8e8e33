#!/usr/bin/env python3
"""A fresh process's first song or list against its later ones: bench/first_use in several fresh
processes, the median of each process's ratio.

  first_use_ratio.py FIRST_USE play                 first_play_window_ms, first_play_warm_ms,
                                                    first_play_ratio_vs_warm,
                                                    first_play_warm_up_stall_ms
  first_use_ratio.py FIRST_USE extract EMULATOR_PORT  first_extract_ms, first_extract_warm_ms,
                                                    first_extract_ratio_vs_warm,
                                                    first_extract_warm_up_stall_ms

The stall is the median of the processes' longest gaps of a 1 ms UI-thread timer while the
warm-up runs, before the first use.
"""

import os
import statistics
import subprocess
import sys

RUNS = 9  # fresh processes measured, after one that warms the page cache
NAMES = {
    "play": ("first_play_window_ms", "first_play_warm_ms", "first_play_ratio_vs_warm",
             "first_play_warm_up_stall_ms"),
    "extract": ("first_extract_ms", "first_extract_warm_ms", "first_extract_ratio_vs_warm",
                "first_extract_warm_up_stall_ms"),
}


def run(program, mode, env):
    done = subprocess.run([program, mode], env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=120)
    if done.returncode != 0:
        raise RuntimeError("%s %s: exit %d: %s" % (program, mode, done.returncode, done.stderr.strip()[-1000:]))
    figures = {}
    for line in done.stdout.splitlines():
        name, _, value = line.partition(": ")
        if value:
            figures[name] = float(value)
    return figures["first_ms"], figures["warm_ms"], figures["warm_up_stall_ms"]


def main():
    if len(sys.argv) < 3 or sys.argv[2] not in NAMES or (sys.argv[2] == "extract") != (len(sys.argv) == 4):
        print(__doc__, file=sys.stderr)
        return 2
    program, mode = sys.argv[1], sys.argv[2]
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    if mode == "extract":
        env["http_proxy"] = "http://127.0.0.1:%s" % sys.argv[3]
    run(program, mode, env)  # the page cache
    firsts, warms, ratios, stalls = [], [], [], []
    for _ in range(RUNS):
        first, warm, stall = run(program, mode, env)
        firsts.append(first)
        warms.append(warm)
        ratios.append(first / warm)
        stalls.append(stall)
    print("%s: first %s, warm %s, warm-up stall %s (ms)" % (
        mode, " ".join("%.0f" % v for v in firsts), " ".join("%.0f" % v for v in warms),
        " ".join("%.0f" % v for v in stalls)), file=sys.stderr)
    first_name, warm_name, ratio_name, stall_name = NAMES[mode]
    print("%s: %.1f" % (first_name, statistics.median(firsts)))
    print("%s: %.1f" % (warm_name, statistics.median(warms)))
    print("%s: %.2f" % (ratio_name, statistics.median(ratios)))
    print("%s: %.1f" % (stall_name, statistics.median(stalls)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
