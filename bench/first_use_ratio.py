#!/usr/bin/env python3
"""A fresh process's first song or list against its later ones: `qzbench first-use` in several
fresh processes, the median of each process's ratio.

  first_use_ratio.py QZBENCH play                   first_play_window_ms, first_play_warm_ms,
                                                    first_play_ratio_vs_warm,
                                                    first_play_warm_up_stall_ms
  first_use_ratio.py QZBENCH extract EMULATOR_PORT  first_extract_ms, first_extract_warm_ms,
                                                    first_extract_ratio_vs_warm,
                                                    first_extract_warm_up_stall_ms

The stall is the median of the processes' longest gaps of a 1 ms UI-thread timer while the
warm-up runs, before the first use. The songs play into a private sound server, served on
loopback (lib/link.py); both are started and ended here.
"""

import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from lib.processes import figure, fresh_runs, log, loopback_env  # noqa: E402
from lib.link import clip_server  # noqa: E402
from lib.sound_server import SoundServer  # noqa: E402

RUNS = 9  # fresh processes measured, after one that warms the page cache
NAMES = {
    "play": ("first_play_window_ms", "first_play_warm_ms", "first_play_ratio_vs_warm",
             "first_play_warm_up_stall_ms"),
    "extract": ("first_extract_ms", "first_extract_warm_ms", "first_extract_ratio_vs_warm",
                "first_extract_warm_up_stall_ms"),
}


def measure(command, mode, env):
    runs = [found for found, _ in fresh_runs([command], RUNS, env)[0]]
    firsts = [found["first_ms"] for found in runs]
    warms = [found["warm_ms"] for found in runs]
    stalls = [found["warm_up_stall_ms"] for found in runs]
    log("%s: first %s, warm %s, warm-up stall %s (ms)" % (
        mode, " ".join("%.0f" % v for v in firsts), " ".join("%.0f" % v for v in warms),
        " ".join("%.0f" % v for v in stalls)))
    first_name, warm_name, ratio_name, stall_name = NAMES[mode]
    figure(first_name, statistics.median(firsts), "%.1f")
    figure(warm_name, statistics.median(warms), "%.1f")
    figure(ratio_name, statistics.median(first / warm for first, warm in zip(firsts, warms)))
    figure(stall_name, statistics.median(stalls), "%.1f")


def main():
    if len(sys.argv) < 3 or sys.argv[2] not in NAMES or (sys.argv[2] == "extract") != (len(sys.argv) == 4):
        print(__doc__, file=sys.stderr)
        return 2
    qzbench, mode = sys.argv[1], sys.argv[2]
    if mode == "extract":
        measure([qzbench, "first-use", mode], mode, dict(os.environ, http_proxy="http://127.0.0.1:%s" % sys.argv[3]))
        return 0
    with tempfile.TemporaryDirectory(prefix="first_use.") as folder:
        sound = SoundServer(os.path.join(folder, "pulse"))
        clips = None
        try:
            sound.start()
            clips = clip_server(folder)
            measure([qzbench, "first-use", mode, clips.base], mode, loopback_env(sound.env()))
        finally:
            if clips is not None:
                clips.stop()
            sound.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
