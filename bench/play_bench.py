#!/usr/bin/env python3
"""Time to sound over loopback HTTP, offscreen, into a private sound server: `qzbench
play-latency` and `play-stall` in one process each, and a fresh process's first address over our
widget against one over a bare playbin, in turn.

  play_bench.py QZBENCH   play_latency_*, play_after_failure_*_stall_ms, first_play_ms,
                          first_play_playbin_ms, first_play_ratio_vs_playbin,
                          first_play_max_stall_ms

The clip is served on loopback by a process of its own (lib/link.py); it and the sound server are
started and ended here, however it ends.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from lib.processes import die_with_parent, drive, figure, fresh_runs, log, median_of  # noqa: E402
from lib.link import clip_server  # noqa: E402
from lib.sound_server import PlayingBench  # noqa: E402

FIRST_RUNS = 21  # pairs of fresh processes, after one that warms the page cache
PARTS = ("latency", "stall", "first")


class PlayBench(PlayingBench):
    def start(self):
        super().start()
        self.clips = self.keep(clip_server(self.folder))

    def run(self, subcommand):
        done = subprocess.run([self.qzbench, subcommand, self.clips.base], env=self.env(), stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=600, preexec_fn=die_with_parent)
        if done.stderr.strip():
            log(done.stderr.strip()[-2000:])
        if done.returncode != 0:
            raise RuntimeError("qzbench %s: exit %d" % (subcommand, done.returncode))
        print(done.stdout, end="", flush=True)

    def latency(self):
        self.run("play-latency")

    def stall(self):
        self.run("play-stall")

    def first(self):
        base = self.clips.base
        ours, theirs = fresh_runs([[self.qzbench, "play-first", base], [self.qzbench, "playbin-first", base]],
                                  FIRST_RUNS, self.env())
        mine, bare = median_of(ours, "first_play_ms"), median_of(theirs, "first_play_playbin_ms")
        figure("first_play_ms", mine, "%.1f")
        figure("first_play_playbin_ms", bare, "%.1f")
        figure("first_play_ratio_vs_playbin", mine / bare)
        figure("first_play_max_stall_ms", median_of(ours, "first_play_max_stall_ms"), "%.1f")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    qzbench = os.path.abspath(sys.argv[1])
    return drive(lambda folder: PlayBench(qzbench, folder), PARTS, prefix="play_bench.")


if __name__ == "__main__":
    sys.exit(main())
