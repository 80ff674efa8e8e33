#!/usr/bin/env python3
"""Median wall time of two start-up probes, run alternately, and their ratio."""
import os
import statistics
import subprocess
import sys
import time


def main():
    probe, bare = sys.argv[1], sys.argv[2]
    reference = sys.argv[3] if len(sys.argv) > 3 else "bare_qt"
    runs = 31  # a shared machine's busy moments move a median of fewer
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    times = {probe: [], bare: []}
    for _ in range(2):  # warm the page cache
        for program in times:
            subprocess.run([program], env=env, check=True)
    for _ in range(runs):
        for program in times:
            start = time.perf_counter()
            subprocess.run([program], env=env, check=True)
            times[program].append(time.perf_counter() - start)
    ours, theirs = statistics.median(times[probe]), statistics.median(times[bare])
    print("startup_ms: %.1f" % (ours * 1000))
    print("startup_%s_ms: %.1f" % (reference, theirs * 1000))
    print("startup_ratio_vs_%s: %.2f" % (reference, ours / theirs))


if __name__ == "__main__":
    main()
