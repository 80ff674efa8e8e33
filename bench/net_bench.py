#!/usr/bin/env python3
"""Playback over shaped links into a private sound server, recorded and measured.

  net_bench.py NET_PLAY [--folder DIR] [--only NAME ...]   the figures, as `name: value` lines
  net_bench.py --check                                     the silence finder against known gaps,
                                                           synthetic and through the sound server

NET_PLAY is the build's bin/net_play. Every song is made here: a steady 440 Hz tone encoded by
lame at 128 kbit/s CBR (16,000 bytes a second); bench/README.md says how each figure is taken.
The sound server, the link's server and the recorder are ended on the way out, however it ends.
"""

import argparse
import array
import math
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import silences  # noqa: E402
from silences import Recording  # noqa: E402
from sound_server import RATE, Recorder, SoundServer, die_with_parent, stop_process  # noqa: E402

BYTES_PER_S = 16000  # 128 kbit/s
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
PITCH_FROM_HZ, PITCH_PER_S = 200.0, 20.0
PITCH_WINDOW_S = 0.2
FIGURE_ORDER = ("slow", "stall", "drop", "starts", "skip", "restart")


def log(text):
    print(text, file=sys.stderr, flush=True)


def make_mp3(folder, name, seconds):
    """A steady tone of `seconds`, 44.1 kHz mono, as MP3; returns its path."""
    wav_path = os.path.join(folder, name + ".wav")
    with wave.open(wav_path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(silences.tone(seconds, RATE, amplitude=0.5).tobytes())
    mp3_path = os.path.join(folder, name + ".mp3")
    subprocess.run(["lame", "--silent", "-b", "128", "--cbr", wav_path, mp3_path], check=True, timeout=60)
    os.remove(wav_path)
    return mp3_path


def make_rising_mp3(folder, name, seconds):
    """A tone whose pitch rises by PITCH_PER_S each second from PITCH_FROM_HZ, as MP3."""
    count = int(seconds * RATE)
    step = 2 * math.pi / RATE
    samples = array.array("h", (int(16000 * math.sin(step * i * (PITCH_FROM_HZ + PITCH_PER_S * i / RATE / 2)))
                                for i in range(count)))
    wav_path = os.path.join(folder, name + ".wav")
    with wave.open(wav_path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(samples.tobytes())
    mp3_path = os.path.join(folder, name + ".mp3")
    subprocess.run(["lame", "--silent", "-b", "128", "--cbr", wav_path, mp3_path], check=True, timeout=60)
    os.remove(wav_path)
    return mp3_path


def pitch(recording, from_ns, to_ns):
    """The tone's frequency between the two times, from its rising zero crossings."""
    samples = recording.samples
    crossings = []
    for i in range(max(1, recording.index_at(from_ns)), recording.index_at(to_ns)):
        if samples[i - 1] < 0 <= samples[i]:
            crossings.append(i - 1 + samples[i - 1] / (samples[i - 1] - samples[i]))
    if len(crossings) < 2:
        return None
    return (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])


def song_second(frequency):
    return (frequency - PITCH_FROM_HZ) / PITCH_PER_S


def counts(pid):
    """The process's open descriptors and threads."""
    return len(os.listdir("/proc/%d/fd" % pid)), len(os.listdir("/proc/%d/task" % pid))


def audio_start(path):
    """Where the audio frames of an MP3 begin: past ID3v2 and lame's Info frame."""
    with open(path, "rb") as file:
        data = file.read(4096)
    at = 0
    if data[:3] == b"ID3":
        at = 10 + ((data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9])
    header = int.from_bytes(data[at:at + 4], "big")
    if header >> 21 != 0x7FF:
        raise RuntimeError("%s: no MP3 frame at %d" % (path, at))
    bitrates = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
    frame = 144000 * bitrates[(header >> 12) & 0xF] // 44100 + ((header >> 9) & 1)
    if b"Info" in data[at:at + frame] or b"Xing" in data[at:at + frame]:
        at += frame
    return at


class LinkServer:
    """bench/shaped_server.py in a process of its own. With `link_rate`, every connection to it
    shares one link of that many bytes a second, as a user's access link is shared by all the
    program's fetches; `name` keeps its port file and log apart from other servers' in `folder`."""

    def __init__(self, folder, files, link_rate=None, name="link"):
        self.folder = folder
        self.log_path = os.path.join(folder, name + ".log")
        port_file = os.path.join(folder, name + ".port")
        for stale in (port_file, self.log_path):  # from an earlier run in the same folder
            if os.path.exists(stale):
                os.remove(stale)
        command = [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "shaped_server.py"),
                   "--port-file", port_file, "--log", self.log_path]
        if link_rate is not None:
            command += ["--link-rate", str(int(link_rate))]
        for served, path in files.items():
            command += ["--serve", "%s=%s" % (served, path)]
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, preexec_fn=die_with_parent)
        deadline = time.monotonic() + 10
        while not os.path.exists(port_file):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError("the link's server did not start")
            time.sleep(0.05)
        with open(port_file, encoding="ascii") as file:
            self.port = int(file.read())
        self.serial = 0

    def url(self, name, **shaping):
        """A fresh address of `name`: its stall and drop have not happened yet."""
        self.serial += 1
        shaping["n"] = self.serial
        query = "&".join("%s=%s" % (key, value) for key, value in shaping.items())
        return "http://127.0.0.1:%d/%s?%s" % (self.port, name, query)

    def requests(self, url):
        """The log's lines about `url`'s path and query."""
        path = url.split("/", 3)[3]
        with open(self.log_path, encoding="utf-8") as file:
            return [line.rstrip("\n") for line in file if (" /" + path + " ") in line]

    def sent_bytes(self, url):
        """The body bytes the link sent in all its answers to `url`'s path and query, each counted
        to where it ended: whole, dropped, or cut short by the client."""
        total = 0
        for line in self.requests(url):
            head, _, count = line.rpartition("; body ")
            if head and count.endswith(" bytes"):
                total += int(count[:-len(" bytes")])
        return total

    def stop(self):
        stop_process(self.process)


class Events:
    """net_play's lines: (CLOCK_MONOTONIC ns, event, detail)."""

    def __init__(self, text):
        self.lines = []
        for line in text.splitlines():
            parts = line.split(" ", 2)
            if len(parts) >= 2 and parts[0].isdigit():
                self.lines.append((int(parts[0]), parts[1], parts[2] if len(parts) > 2 else ""))

    def times(self, event, detail=None):
        return [t for t, name, more in self.lines if name == event and (detail is None or more == detail)]

    def addresses(self):
        """The SetUrl times of the addresses that are not a stop."""
        return [t for t, name, more in self.lines if name == "seturl" and more]

    def outcome(self):
        for name in ("ended", "error", "limit"):
            if self.times(name):
                return name
        return "none"

    def summary(self, since_ns):
        shown = []
        for t, name, more in self.lines:
            if name in ("seturl",):
                continue
            shown.append("%s%s@%.2f" % (name, "=" + more if more else "", (t - since_ns) / 1e9))
        return " ".join(shown[:40]) + (" ..." if len(shown) > 40 else "")


class Bench:
    def __init__(self, net_play, folder):
        self.net_play = net_play
        self.folder = folder
        self.sound = SoundServer(os.path.join(folder, "pulse"))
        self.link = None
        self.shared = []  # the figures' own links, ended on the way out whatever happens
        self.recorder = None

    def start(self):
        songs = os.path.join(self.folder, "songs")
        os.makedirs(songs, exist_ok=True)
        self.song = make_mp3(songs, "song", SONG_S)
        files = {"song.mp3": self.song, "long.mp3": make_mp3(songs, "long", LONG_SONG_S),
                 "clip.mp3": make_mp3(songs, "clip", CLIP_S),
                 "rising.mp3": make_rising_mp3(songs, "rising", RESTART_SONG_S)}
        self.audio_start = audio_start(self.song)
        self.files = files
        self.sound.start()
        self.link = LinkServer(self.folder, files)

    def stop(self):
        if self.recorder is not None:
            stop_process(self.recorder.process)
        if self.link is not None:
            self.link.stop()
        for link in self.shared:
            link.stop()
        self.sound.stop()

    def figure(self, name, value, form="%.2f"):
        print(("%s: " + form) % (name, value), flush=True)

    def shared_link(self, ratio):
        """A server of its own for one figure, all of whose connections share one link of `ratio`
        times the songs' bitrate, as the program's fetches share a user's access link."""
        self.shared.append(LinkServer(self.folder, self.files, ratio * BYTES_PER_S,
                                      "link-%d" % (len(self.shared) + 1)))
        return self.shared[-1]

    def play(self, arguments, timeout_s):
        """Runs net_play while recording; returns its Events, the Recording and the first SetUrl."""
        self.recorder = Recorder(self.sound)
        self.recorder.start()
        time.sleep(0.3)  # a stretch of silence before anything starts
        env = self.sound.env()
        for name in ("http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"):
            env.pop(name, None)
        env["QT_QPA_PLATFORM"] = "offscreen"
        try:
            done = subprocess.run([self.net_play] + arguments, env=env, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, timeout=timeout_s, preexec_fn=die_with_parent)
            output, problems, status = done.stdout, done.stderr, done.returncode
        except subprocess.TimeoutExpired as expired:
            output = expired.stdout.decode() if isinstance(expired.stdout, bytes) else (expired.stdout or "")
            problems, status = "net_play ran past %d s and was ended" % timeout_s, -1
        time.sleep(1.0)  # what the sink still held
        samples, start_ns = self.recorder.stop()
        self.recorder = None
        if status != 0:
            log("net_play %s: exit %s; %s" % (arguments[0], status, problems.strip()[-2000:]))
        events = Events(output)
        if not events.addresses():
            raise RuntimeError("net_play %s set no address: %s" % (arguments[0], problems.strip()[-2000:]))
        return events, Recording(samples, RATE, start_ns), events.addresses()[0]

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
        self.figure("net_slow_silence_ratio_vs_deficit", total / deficit)
        self.figure("net_slow_silence_s", total)
        self.figure("net_slow_pauses", len(pauses), "%d")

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
            self.figure("net_%s_lost_s" % prefix, SONG_S)
            self.figure("net_%s_silence_s" % prefix, (recording.end_ns() - t0) / 1e9)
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
        self.figure("net_%s_lost_s" % prefix, lost if abs(lost) >= LOST_NOISE_S else 0.0)
        self.figure("net_%s_silence_s" % prefix, longest)
        self.figure("net_%s_sounding_s" % prefix, sounding, "%.3f")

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
        self.figure("net_first_sound_ms_13x", statistics.median(warm), "%.0f")
        self.figure("net_first_sound_ms_13x_first_address", statistics.median(cold), "%.0f")

    def skip(self):
        prefix = self.link.url("clip.mp3") + "&clip="
        env = self.sound.env()
        env["QT_QPA_PLATFORM"] = "offscreen"
        done = subprocess.run([self.net_play, "skip", str(SKIP_ROUNDS), prefix], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=240, preexec_fn=die_with_parent)
        log(done.stderr.strip())
        for line in done.stdout.splitlines():
            if line.startswith("play_"):
                print(line, flush=True)


    def restart(self):
        """The sound server killed mid-song and started again: how soon the song sounds again,
        how much of it is skipped or repeated, and whether descriptors and threads come back."""
        url = self.link.url("rising.mp3")
        before = Recorder(self.sound)
        before.start()
        env = self.sound.env()
        for name in ("http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"):
            env.pop(name, None)
        env["QT_QPA_PLATFORM"] = "offscreen"
        player = subprocess.Popen([self.net_play, "for", str(RESTART_PLAY_S), url], env=env,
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
            heard = Recording(samples, RATE, start_ns)
            time.sleep(RESTART_DOWN_S)
            self.sound.start()
            back_ns = self.sound.accepting_ns
            after = Recorder(self.sound)
            after.start()
            time.sleep(RESTART_SETTLE_S)
            samples, start_ns = after.stop()
            after = None
            again = Recording(samples, RATE, start_ns)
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
        end_pitch = pitch(heard, stopped - window, stopped)
        start_pitch = pitch(again, resumed, resumed + window)
        ended_at = song_second(end_pitch) + PITCH_WINDOW_S / 2
        went_on_at = song_second(start_pitch) - PITCH_WINDOW_S / 2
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
        self.figure("sound_server_back_ms", (resumed - back_ns) / 1e6, "%.0f")
        self.figure("sound_server_lost_s", abs(lost))
        self.figure("sound_server_fd_growth", fds_after - fds_before, "%d")
        self.figure("sound_server_fd_growth_second_restart", fds_after - fds_once, "%d")
        self.figure("sound_server_thread_growth", threads_after - threads_before, "%d")


def check(folder):
    """The silence finder on a synthetic tone, then on the same tone played through the server."""
    good = silences.check(sys.stderr)
    sound = SoundServer(os.path.join(folder, "pulse"))
    recorder = None
    try:
        sound.start()
        samples, starts = silences.with_gaps(RATE, silences.CHECK_LAYOUT)
        path = os.path.join(folder, "gaps.wav")
        with wave.open(path, "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(RATE)
            out.writeframes(samples.tobytes())
        recorder = Recorder(sound)
        recorder.start()
        time.sleep(0.3)
        launched = time.monotonic_ns()
        subprocess.run(["paplay", path], env=sound.env(), check=True, timeout=30)
        time.sleep(0.5)
        recorded, start_ns = recorder.stop()
        recording = Recording(recorded, RATE, start_ns)
        first = recording.first_sound(launched)
        found = [((start - first) / 1e9, length) for start, length in recording.silences(first, recording.last_sound(first))]
        for start, length in found:
            log("through the server: silence at %.4f s for %.4f s" % (start, length))
        log("through the server: first sound %.0f ms after paplay started" % ((first - launched) / 1e6))
        # paplay leaves out the file's first few milliseconds, so the gaps come that much early;
        # their lengths and the spaces between them must be as made, to a millisecond.
        through = silences.matches(found, starts, silences.CHECK_LAYOUT, 0.001, aligned=False)
        log("through the server: gaps %s" % ("found as made" if through else "NOT found as made"))
        return good and through
    finally:
        if recorder is not None:
            stop_process(recorder.process)
        sound.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("net_play", nargs="?")
    parser.add_argument("--folder", help="keep the logs, songs and recordings' server here")
    parser.add_argument("--only", nargs="*", choices=FIGURE_ORDER)
    parser.add_argument("--check", action="store_true")
    options = parser.parse_args()
    if shutil.which("pulseaudio") is None or shutil.which("lame") is None:
        log("net_bench: needs pulseaudio, pulseaudio-utils and lame (scripts/setup)")
        return 1
    # A SIGTERM or SIGHUP ends the benchmark through its clean-up, as an exception would.
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda *_: sys.exit(3))
    folder = options.folder or tempfile.mkdtemp(prefix="net_bench.")
    os.makedirs(folder, exist_ok=True)
    try:
        if options.check:
            return 0 if check(folder) else 1
        if options.net_play is None:
            parser.error("NET_PLAY is needed")
        bench = Bench(os.path.abspath(options.net_play), folder)
        try:
            bench.start()
            for name in options.only or FIGURE_ORDER:
                started = time.monotonic()
                getattr(bench, name)()
                log("%s took %.0f s" % (name, time.monotonic() - started))
        finally:
            bench.stop()
        return 0
    finally:
        if options.folder is None:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
