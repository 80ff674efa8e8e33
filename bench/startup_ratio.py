#!/usr/bin/env python3
"""Start-up to the first frame: the program's window against a bare Qt window and against one
showing the same texts, fresh processes run in turn; median wall times and ratios.

  startup_ratio.py QZBENCH   startup_ms, startup_bare_qt_ms, startup_ratio_vs_bare_qt,
                             startup_bare_qt_with_text_ms, startup_ratio_vs_bare_qt_with_text

QZBENCH is the build's bin/qzbench: the start-up's own executables lie beside it
(bin/qzbench-startup, bin/qzbench-startup-bare).
"""

import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from lib.processes import figure, fresh_runs  # noqa: E402

RUNS = 31  # a shared machine's busy moments move a median of fewer
FLOORS = ("bare_qt", "bare_qt_with_text")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    probe, bare_probe = sys.argv[1] + "-startup", sys.argv[1] + "-startup-bare"
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    commands = [[probe], [bare_probe], [bare_probe, "text"]]
    runs = fresh_runs(commands, RUNS, env, warm_runs=2)
    ours, *floors = [statistics.median(wall_s for _, wall_s in each) * 1000 for each in runs]
    figure("startup_ms", ours, "%.1f")
    for name, floor in zip(FLOORS, floors):
        figure("startup_%s_ms" % name, floor, "%.1f")
        figure("startup_ratio_vs_%s" % name, ours / floor)
    return 0


if __name__ == "__main__":
    sys.exit(main())
