#!/usr/bin/env python3
"""What playing a song costs the program, against gst-play-1.0 playing the same address.

  play_cost.py QZBENCH [--rounds N] [--folder DIR]   the figures, as `name: value` lines

QZBENCH is the build's bin/qzbench (`qzbench play-cost`, and `qzbench bar` for the seek bar's
step): the program's window, shown on a private Xvfb display,
playing a song of a private PulseAudio server's null sink; gst-play-1.0 plays the same address
into the same sink. Each round runs the window shown, gst-play-1.0 and the window hidden, in an
order that turns by one each round. Each process is measured over the same 30 s once it plays:
its CPU time (every thread's, from /proc/PID/task/*/schedstat) and its wakeups, the context
switches of all its threads (/proc/PID/task/*/status) per second. bench/README.md says more.
"""

import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from lib import media  # noqa: E402
from lib.link import Links  # noqa: E402
from lib.processes import Display, die_with_parent, drive, figures_of, log, needs, stop_process  # noqa: E402
from lib.sound_server import PlayingBench  # noqa: E402

WINDOW_S = 30
SETTLE_S = 4  # from the launch to the window's start: both play by then, start-up is over
SONG_S = WINDOW_S + SETTLE_S + 6  # still playing when the window ends
SOUND_LIMIT_S = 15
ROUNDS = 3
BAR_STEPS = 3000  # about a second of steps
KINDS = ("play", "gst_play", "play_hidden")


def thread_cpu_ns(pid):
    """Time on a CPU of each live thread, to the nanosecond (/proc/PID/task/TID/schedstat)."""
    threads = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task), encoding="ascii") as file:
                threads[task] = int(file.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):  # the thread ended meanwhile
            pass
    return threads


class CpuWatch:
    """Every thread's CPU time over the window, read this often: a thread that ends within it
    counts up to its last reading, so its share is not lost as with a reading at either end,
    and no 10 ms tick rounds the figure (utime and stime of /proc/PID/stat are in ticks)."""

    PERIOD_S = 0.25

    def __init__(self, pid):
        self.pid = pid
        self.first = thread_cpu_ns(pid)
        self.last = dict(self.first)
        self.done = threading.Event()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        while not self.done.wait(self.PERIOD_S):
            self.last.update(thread_cpu_ns(self.pid))

    def stop(self):
        """The CPU seconds of each thread since the start: {tid: seconds}."""
        self.done.set()
        self.reader.join()
        self.last.update(thread_cpu_ns(self.pid))
        return {task: (ns - self.first.get(task, 0)) / 1e9 for task, ns in self.last.items()}


def switches(pid):
    """Voluntary and involuntary context switches of each live thread: {tid: (name, count)}."""
    threads = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, task), encoding="utf-8", errors="replace") as file:
                name = file.read().strip()
            count = 0
            with open("/proc/%d/task/%s/status" % (pid, task), encoding="utf-8", errors="replace") as file:
                for line in file:
                    if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                        count += int(line.split()[1])
            threads[task] = (name, count)
        except FileNotFoundError:  # the thread ended meanwhile
            pass
    return threads


def wakeups_by_name(before, after, seconds):
    """Each thread name's context switches a second between the two readings, most first."""
    rates = {}
    for task, (name, count) in after.items():
        rates[name] = rates.get(name, 0.0) + (count - before.get(task, (name, 0))[1]) / seconds
    return sorted(rates.items(), key=lambda item: -item[1])


class Bench(PlayingBench):
    def __init__(self, qzbench, folder, rounds):
        super().__init__(qzbench, folder)
        self.rounds = rounds
        self.display = None
        self.links = None
        self.results = {kind: [] for kind in KINDS}
        self.bar_step_us = None

    def start(self):
        songs = os.path.join(self.folder, "songs")
        os.makedirs(songs, exist_ok=True)
        song = media.make_mp3(songs, "song", media.tone(SONG_S, amplitude=0.5))
        super().start()
        self.display = self.keep(Display())
        self.links = self.keep(Links(self.folder, {"song.mp3": song}))

    def rounds_in_turn(self):
        for round_number in range(self.rounds):
            turn = round_number % len(KINDS)
            for kind in KINDS[turn:] + KINDS[:turn]:
                self.measure(kind)

    def command(self, kind, url):
        if kind == "gst_play":
            return ["gst-play-1.0", "--no-interactive", "--no-position", url]
        return [self.qzbench, "play-cost", url, "hidden" if kind == "play_hidden" else "shown"]

    def measure(self, kind):
        url = self.links.loopback.url("song.mp3")
        env = self.env(DISPLAY=self.display.name, QT_QPA_PLATFORM="xcb")
        launched = time.monotonic()
        process = subprocess.Popen(self.command(kind, url), env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                   preexec_fn=die_with_parent)
        try:
            begin = launched + SETTLE_S
            if kind != "gst_play":
                sounded = self.wait_for_sound(process)
                if sounded is None:
                    raise RuntimeError("%s: no sound within %d s" % (kind, SOUND_LIMIT_S))
                log("%s: sounded %.2f s after its launch" % (kind, sounded - launched))
                if sounded > begin:
                    log("%s: sounded %.1f s after its launch, later than the window's start" % (kind, sounded - launched))
                    begin = sounded + 0.5
            time.sleep(max(0.0, begin - time.monotonic()))
            if process.poll() is not None:
                raise RuntimeError("%s ended early (exit %s)" % (kind, process.returncode))
            cpu_watch, switches_before, at_before = CpuWatch(process.pid), switches(process.pid), time.monotonic()
            time.sleep(WINDOW_S)
            cpu, switches_after, at_after = cpu_watch.stop(), switches(process.pid), time.monotonic()
            if process.poll() is not None:
                raise RuntimeError("%s ended within the window (exit %s)" % (kind, process.returncode))
        finally:
            stop_process(process)
        seconds = at_after - at_before
        by_name = wakeups_by_name(switches_before, switches_after, seconds)
        wakeups = sum(rate for _, rate in by_name)
        cpu_by_name = {}
        for task, spent in cpu.items():
            name = switches_after.get(task, ("(ended)", 0))[0]
            cpu_by_name[name] = cpu_by_name.get(name, 0.0) + spent
        cpu = sum(cpu.values())
        log("%s: %.3f s of CPU (%s), %.0f wakeups a second over %.1f s (%s)" % (
            kind, cpu, ", ".join("%s %.3f" % item for item in sorted(cpu_by_name.items(), key=lambda i: -i[1])
                                 if item[1] >= 0.0005),
            wakeups, seconds, ", ".join("%s %.0f" % item for item in by_name if item[1] >= 0.5)))
        self.results[kind].append((cpu, wakeups))

    def measure_bar_step(self):
        """What one step of the shown window's seek bar costs the UI thread, painted and sent to
        the same display (`qzbench bar`): the median of three runs."""
        env = dict(os.environ, DISPLAY=self.display.name, QT_QPA_PLATFORM="xcb")
        runs = []
        for _ in range(3):
            out = subprocess.run([self.qzbench, "bar", str(BAR_STEPS)], env=env, stdin=subprocess.DEVNULL,
                                 capture_output=True, text=True, check=True).stdout
            figures = {name: "%.2f" % value for name, value in figures_of(out).items()}
            log("bar: %s us a step, %s paints a step" % (
                figures["bar_step_cpu_us"], figures["bar_paints_per_step"]))
            runs.append(float(figures["bar_step_cpu_us"]))
        self.bar_step_us = statistics.median(runs)

    def wait_for_sound(self, process):
        """When (time.monotonic()) the program said it sounds; None when it did not in time."""
        said = []
        reader = threading.Thread(target=lambda: said.append(process.stdout.readline()), daemon=True)
        reader.start()
        reader.join(SOUND_LIMIT_S)
        if not said or not said[0].strip().endswith("sounding"):
            return None
        threading.Thread(target=process.stdout.read, daemon=True).start()  # never a full pipe
        return int(said[0].split()[0]) / 1e9

    def figures(self):
        medians = {kind: (statistics.median(c for c, _ in runs), statistics.median(w for _, w in runs))
                   for kind, runs in self.results.items()}
        play, bare, hidden = medians["play"], medians["gst_play"], medians["play_hidden"]
        print("play_cpu_ratio_vs_gst_play: %.2f" % (play[0] / bare[0]))
        print("play_wakeups_ratio_vs_gst_play: %.2f" % (play[1] / bare[1]))
        print("play_cpu_s: %.3f" % play[0])
        print("play_wakeups_per_s: %.0f" % play[1])
        print("gst_play_cpu_s: %.3f" % bare[0])
        print("gst_play_wakeups_per_s: %.0f" % bare[1])
        print("play_hidden_cpu_s: %.3f" % hidden[0])
        print("play_wakeups_hidden_per_s: %.0f" % hidden[1])
        print("bar_step_cpu_us: %.1f" % self.bar_step_us, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("qzbench")
    parser.add_argument("--rounds", type=int, default=ROUNDS)
    parser.add_argument("--folder", help="keep the song, the logs and the sound server's folder here")
    options = parser.parse_args()
    if not needs("play_cost", ("pulseaudio", "lame", "Xvfb", "gst-play-1.0")):
        return 1
    qzbench = os.path.abspath(options.qzbench)
    made = []

    def bench(folder):
        made.append(Bench(qzbench, folder, options.rounds))
        return made[0]

    status = drive(bench, ("rounds_in_turn", "measure_bar_step"), options.folder, "play_cost.")
    made[0].figures()
    return status


if __name__ == "__main__":
    sys.exit(main())
