#!/usr/bin/env python3
"""Playback over shaped links into a private sound server, recorded and measured.

  net_bench.py QZBENCH [--folder DIR] [--only NAME ...]   the figures, as `name: value` lines
  net_bench.py --check                                    the silence finder against known gaps,
                                                          synthetic and through the sound server

QZBENCH is the build's bin/qzbench (`qzbench net-play`). Every song is made here (lib/media.py):
a steady 440 Hz tone as MP3; bench/README.md says how each figure is taken. The sound server, the
link's servers and the recorder are ended on the way out, however it ends.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from lib import media  # noqa: E402
from lib import recording as finder  # noqa: E402
from lib.link import Links  # noqa: E402
from lib.processes import (Events, LiveHarness, die_with_parent, driver_main, figure, holdings, log,  # noqa: E402
                           run_harness, settled_usage, stop_process, usage)
from lib.sound_server import PlayingBench, Recorder, SoundServer, recorded  # noqa: E402

BYTES_PER_S = media.MP3_BYTES_PER_S
SONG_S = 30
LONG_SONG_S = 60  # the slow link's song: its end must not come inside the 45 s played
CLIP_S = 3
SLOW_RATE, FAST_RATE = 0.8, 1.3  # the link, against the song's bitrate
SLOW_PLAY_S = 45
STALL_AT_S, STALL_S = 10, 5
END_LIMIT_S = 75  # to the end of a 30 s song: generous even with a long wait
LOST_NOISE_S = 0.1
STARTS_PROCESSES, STARTS_ADDRESSES = 3, 3
SKIP_ROUNDS = 100
# The sound server killed after a while of the song and started again a little later; the
# song's pitch rises steadily, so that the pitch heard tells the second of the song.
RESTART_SONG_S = 60
RESTART_PLAY_S = 30
RESTART_KILL_AT_S = 8
RESTART_DOWN_S = 3
RESTART_SETTLE_S = 4  # after the server's return, before counting descriptors and threads
PITCH_WINDOW_S = 0.2
FIGURE_ORDER = ("slow", "stall", "drop", "starts", "skip", "restart")


def counts(pid):
    """The process's open descriptors and threads."""
    return usage(pid)[:2]


class Bench(PlayingBench):
    def __init__(self, qzbench, folder):
        super().__init__(qzbench, folder)
        self.links = None

    def start(self):
        songs = os.path.join(self.folder, "songs")
        os.makedirs(songs, exist_ok=True)
        steady = lambda seconds: media.tone(seconds, amplitude=0.5)  # noqa: E731
        self.song = media.make_mp3(songs, "song", steady(SONG_S))
        files = {"song.mp3": self.song, "long.mp3": media.make_mp3(songs, "long", steady(LONG_SONG_S)),
                 "clip.mp3": media.make_mp3(songs, "clip", steady(CLIP_S)),
                 "rising.mp3": media.make_mp3(songs, "rising", media.rising_tone(RESTART_SONG_S))}
        self.audio_start = media.audio_start(self.song)
        super().start()
        self.links = self.keep(Links(self.folder, files))

    def shared_link(self, ratio):
        """A server of its own for one figure, all of whose connections share one link of `ratio`
        times the songs' bitrate, as the program's fetches share a user's access link."""
        return self.links.shared_link(ratio * BYTES_PER_S)

    def play(self, arguments, timeout_s):
        """Runs `qzbench net-play` while recording; returns its Events, the Recording and the
        first SetUrl."""
        command = [self.qzbench, "net-play"] + arguments
        (events, _, problems, status), heard = recorded(
            self.sound, lambda: run_harness(command, self.env(), timeout_s))
        if status != 0:
            log("net-play %s: exit %s; %s" % (arguments[0], status, problems.strip()[-2000:]))
        if not events.addresses():
            raise RuntimeError("net-play %s set no address: %s" % (arguments[0], problems.strip()[-2000:]))
        return events, heard, events.addresses()[0]

    def slow(self):
        link = self.shared_link(SLOW_RATE)
        try:
            url = link.url("long.mp3")
            events, recording, t0 = self.play(["for", str(SLOW_PLAY_S), url], SLOW_PLAY_S + 30)
            fetched = link.sent_bytes(url)
        finally:
            link.stop()
        end = t0 + SLOW_PLAY_S * 1e9
        found = recording.silences(t0, end)
        first = recording.first_sound(t0, end)
        total = sum(length for _, length in found)
        pauses = [s for s in found if first is not None and s[0] >= first]
        deficit = (1 - SLOW_RATE) * SLOW_PLAY_S
        log("slow: first sound %s; %d silences after it (%s); the link sent %d bytes; player: %s" % (
            "none (did the player settle on pulsesink?)" if first is None else "%.2f s" % ((first - t0) / 1e9),
            len(pauses),
            ", ".join("%.2f s at %.1f" % (length, (start - t0) / 1e9) for start, length in pauses[:12]),
            fetched, events.summary(t0)))
        figure("net_slow_silence_ratio_vs_deficit", total / deficit)
        figure("net_slow_silence_s", total)
        figure("net_slow_pauses", len(pauses), "%d")

    def broken_link(self, prefix, **shaping):
        """A 30 s song over a 1.3x link that `shaping` breaks once, played to its end."""
        link = self.shared_link(FAST_RATE)
        try:
            url = link.url("song.mp3", **shaping)
            events, recording, t0 = self.play(["to-end", str(END_LIMIT_S), url], END_LIMIT_S + 30)
            requests = link.requests(url)
        finally:
            link.stop()
        first = recording.first_sound(t0)
        if first is None:
            log("%s: no sound reached the sound server (did the player settle on pulsesink?); player: %s"
                % (prefix, events.summary(t0)))
            figure("net_%s_lost_s" % prefix, SONG_S)
            figure("net_%s_silence_s" % prefix, (recording.end_ns() - t0) / 1e9)
            return
        last = recording.last_sound(first)
        found = recording.silences(first, last)
        sounding = (last - first) / 1e9 - sum(length for _, length in found)
        lost = SONG_S - sounding
        longest = max([length for _, length in found], default=0.0)
        log("%s: first sound %.2f s, sounded %.3f s in %.2f s, silences: %s; %s; player: %s; link: %s" % (
            prefix, (first - t0) / 1e9, sounding, (last - first) / 1e9,
            ", ".join("%.2f s at %.1f" % (length, (start - t0) / 1e9) for start, length in found[:12]) or "none",
            events.outcome(), events.summary(t0), " | ".join(line.split(" ", 1)[1] for line in requests)))
        figure("net_%s_lost_s" % prefix, lost if abs(lost) >= LOST_NOISE_S else 0.0)
        figure("net_%s_silence_s" % prefix, longest)
        figure("net_%s_sounding_s" % prefix, sounding, "%.3f")

    def stall(self):
        self.broken_link("stall", stall_at=self.audio_start + STALL_AT_S * BYTES_PER_S, stall_s=STALL_S)

    def drop(self):
        self.broken_link("drop", drop_at=self.audio_start + STALL_AT_S * BYTES_PER_S)

    def starts(self):
        warm, cold = [], []
        for _ in range(STARTS_PROCESSES):
            link = self.shared_link(FAST_RATE)
            try:
                urls = [link.url("song.mp3") for _ in range(STARTS_ADDRESSES)]
                events, recording, _ = self.play(["starts"] + urls, STARTS_ADDRESSES * 25 + 20)
            finally:
                link.stop()
            reported = events.times("sound")
            for i, t0 in enumerate(events.addresses()):
                first = recording.first_sound(t0, t0 + 15e9)
                if first is None:
                    log("starts: address %d never sounded" % (i + 1))
                    return
                heard = (first - t0) / 1e6
                told = (reported[i] - t0) / 1e6 if i < len(reported) else float("nan")
                log("starts: address %d sounded after %.0f ms (the player said so after %.0f ms)" % (i + 1, heard, told))
                (cold if i == 0 else warm).append(heard)
        figure("net_first_sound_ms_13x", statistics.median(warm), "%.0f")
        figure("net_first_sound_ms_13x_first_address", statistics.median(cold), "%.0f")

    def skip(self):
        """Descriptors, threads and memory after SKIP_ROUNDS addresses skipped through and after as
        many more, each counted once the counts stand still."""
        prefix = self.links.loopback.url("clip.mp3") + "&clip="
        player = LiveHarness([self.qzbench, "net-play", "skip", str(SKIP_ROUNDS), prefix], self.env(), answering=True)
        try:
            counted = []
            for round_number in (1, 2):
                if not player.wait_for("round", 240, round_number):
                    raise RuntimeError("skip: round %d did not end; %s" % (round_number, player.stop().strip()[-2000:]))
                counted.append((settled_usage(player.process.pid), holdings(player.process.pid)))
                player.say("go")
            player.process.wait(30)
        finally:
            problems = player.stop()
        if problems.strip():
            log(problems.strip()[-2000:])
        (before, held_before), (after, held_after) = counted
        for kind in sorted(set(held_before) | set(held_after)):
            growth = held_after.get(kind, 0) - held_before.get(kind, 0)
            if growth:
                log("skip: %+d %s" % (growth, kind))
        log("skip: after %d plays %d fds, %d threads, %.1f MB; after %d: %d, %d, %.1f" % (
            (SKIP_ROUNDS,) + before + (2 * SKIP_ROUNDS,) + after))
        per_100 = 100.0 / SKIP_ROUNDS
        figure("play_fd_growth_per_100", (after[0] - before[0]) * per_100, "%.0f")
        figure("play_thread_growth_per_100", (after[1] - before[1]) * per_100, "%.0f")
        figure("play_rss_growth_per_100_mb", (after[2] - before[2]) * per_100, "%.1f")


    def restart(self):
        """The sound server killed mid-song and started again: how soon the song sounds again,
        how much of it is skipped or repeated, and whether descriptors and threads come back."""
        url = self.links.loopback.url("rising.mp3")
        before = Recorder(self.sound)
        before.start()
        player = subprocess.Popen([self.qzbench, "net-play", "for", str(RESTART_PLAY_S), url], env=self.env(),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  text=True, preexec_fn=die_with_parent)
        after = None
        try:
            time.sleep(RESTART_KILL_AT_S)
            fds_before, threads_before = counts(player.pid)
            self.sound.process.kill()  # as a crash would
            self.sound.process.wait()
            killed_ns = time.monotonic_ns()
            samples, start_ns = before.stop()
            heard = finder.Recording(samples, media.RATE, start_ns)
            time.sleep(RESTART_DOWN_S)
            self.sound.start()
            back_ns = self.sound.accepting_ns
            after = Recorder(self.sound)
            after.start()
            time.sleep(RESTART_SETTLE_S)
            samples, start_ns = after.stop()
            after = None
            again = finder.Recording(samples, media.RATE, start_ns)
            fds_once, threads_once = counts(player.pid)
            # Once more: what one restart leaves behind, a second one must not add to.
            self.sound.process.kill()
            self.sound.process.wait()
            time.sleep(RESTART_DOWN_S)
            self.sound.start()
            time.sleep(RESTART_SETTLE_S)
            fds_after, threads_after = counts(player.pid)
            output, problems = player.communicate(timeout=RESTART_PLAY_S + 30)
        finally:
            if after is not None:
                stop_process(after.process)
            stop_process(player)
        stopped = heard.last_sound(heard.start_ns)
        resumed = again.first_sound(back_ns)
        events = Events(output)
        if stopped is None or resumed is None:
            log("restart: %s; player: %s; %s" % (
                "no sound before the kill" if stopped is None else "no sound after the server came back",
                events.summary(heard.start_ns), problems.strip()[-2000:]))
            return
        window = PITCH_WINDOW_S * 1e9
        end_pitch = heard.pitch_between(stopped - window, stopped)
        start_pitch = again.pitch_between(resumed, resumed + window)
        ended_at = media.song_second(end_pitch) + PITCH_WINDOW_S / 2
        went_on_at = media.song_second(start_pitch) - PITCH_WINDOW_S / 2
        lost = went_on_at - ended_at
        log("restart: sound stopped %.0f ms before the kill at %.2f s of the song; the server accepted "
            "again %.2f s later; sound again %.0f ms after that at %.2f s of the song (%s %.2f s); "
            "the player said so %.0f ms after the server's return, the recording began %.0f ms after it; descriptors %d -> %d -> %d, "
            "threads %d -> %d -> %d over two restarts; player: %s" % (
                (killed_ns - stopped) / 1e6, ended_at, (back_ns - killed_ns) / 1e9, (resumed - back_ns) / 1e6,
                went_on_at, "skipped" if lost >= 0 else "repeated", abs(lost),
                (min(events.times("nooutput", "0") or [0]) - back_ns) / 1e6, (again.start_ns - back_ns) / 1e6,
                fds_before, fds_once, fds_after,
                threads_before, threads_once, threads_after, events.summary(heard.start_ns)))
        figure("sound_server_back_ms", (resumed - back_ns) / 1e6, "%.0f")
        figure("sound_server_lost_s", abs(lost))
        figure("sound_server_fd_growth", fds_after - fds_before, "%d")
        figure("sound_server_fd_growth_second_restart", fds_after - fds_once, "%d")
        figure("sound_server_thread_growth", threads_after - threads_before, "%d")


def check():
    """The silence finder on a synthetic tone, then on the same tone played through the server."""
    good = finder.check(sys.stderr)
    folder = tempfile.mkdtemp(prefix="net_bench.")
    sound = SoundServer(os.path.join(folder, "pulse"))
    try:
        sound.start()
        samples, starts = finder.with_gaps(media.RATE, finder.CHECK_LAYOUT)
        path = media.write_wav(os.path.join(folder, "gaps.wav"), samples)

        def play():
            launched = time.monotonic_ns()
            subprocess.run(["paplay", path], env=sound.env(), check=True, timeout=30)
            return launched

        launched, heard = recorded(sound, play, tail_s=0.5)
        first = heard.first_sound(launched)
        found = [((start - first) / 1e9, length) for start, length in heard.silences(first, heard.last_sound(first))]
        for start, length in found:
            log("through the server: silence at %.4f s for %.4f s" % (start, length))
        log("through the server: first sound %.0f ms after paplay started" % ((first - launched) / 1e6))
        # paplay leaves out the file's first few milliseconds, so the gaps come that much early;
        # their lengths and the spaces between them must be as made, to a millisecond.
        through = finder.matches(found, starts, finder.CHECK_LAYOUT, 0.001, aligned=False)
        log("through the server: gaps %s" % ("found as made" if through else "NOT found as made"))
        return good and through
    finally:
        sound.stop()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    return driver_main(__doc__, "net_bench", Bench, FIGURE_ORDER, FIGURE_ORDER, ("pulseaudio", "lame"), check)


if __name__ == "__main__":
    sys.exit(main())
