#!/usr/bin/env python3
"""The program's window playing a list through into a private sound server: the silence between
rows, the wait after Next, and a list over a slow link; recorded and measured.

  gap_bench.py QZBENCH [--folder DIR] [--only NAME ...]   the figures
  gap_bench.py --check                                   the boundary and start finders against
                                                         known gaps

NAME is gaps, next, next_start_in, slow (all four by default), or list: the list_* figures alone.
Every shaped figure runs over one link that all the program's fetches of the run share.

QZBENCH is the build's bin/qzbench (`qzbench list-play`, and `qzbench edges` for what the files
hold at their ends). Every song is made here (lib/media.py): tones of a pitch per row, as WAV and
as MP3; bench/README.md says how each figure is taken. The sound server, the link's servers, the
session bus and the recorder are ended on the way out, however it ends.
"""

import array
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from lib import media  # noqa: E402
from lib.bus import BusClient, SessionBus  # noqa: E402
from lib.link import Links, served_as_named  # noqa: E402
from lib.processes import LiveHarness, driver_main, figure, log, run_harness  # noqa: E402
from lib.recording import EDGE, LEVEL, Recording  # noqa: E402
from lib.sound_server import PlayingBench, recorded  # noqa: E402

RATE = media.RATE
PITCHES = (500.0, 700.0, 900.0)  # row 0, 1, 2: the pitch heard tells the row
BOUNDARY_REACH_S = 1.0  # a silence this near a change of rows is counted as its
PITCH_SLACK = 0.1  # a window's pitch within a tenth of a row's is that row's
WINDOW = RATE // 100  # 10 ms: five periods of the lowest pitch
CLIP_S = 8
MP3_BYTES_PER_S, WAV_BYTES_PER_S = media.MP3_BYTES_PER_S, media.WAV_BYTES_PER_S
FAST_RATE, SLOW_RATE = 1.3, 0.8
SLOW_ROW_S = 12  # three: 45 s over the 0.8x link, 9 s more than they play, as net_slow's song
LIST_SLACK_S = 15  # past the list's own length, before `qzbench list-play` gives up
NEXT_PRESSES = 2
RECEIVED_LIMIT_S = 20  # for a row to be fully received over the 1.3x link
AFTER_PRESS_S = 1.5
# For the second Next figure, the press waits until the next row's answer has run this long: over
# the 1.3x link, more than a second of its sound is in by then, past what a start waits for.
START_IN_S = 1.0
MPRIS_NAME = "org.mpris.MediaPlayer2.qzmusic"
FIGURE_ORDER = ("gaps", "next", "next_start_in", "slow")
# "gaps" takes the list figures from its run of the MP3 rows over the shared link; "list" is that
# run alone.
CHOICES = FIGURE_ORDER + ("list",)


# Rows whose formats differ, one after another: the sink renegotiates at each change.
MIXED_FORMATS = ((RATE, 1), (48000, 2), (22050, 1))  # (rate, channels) of row 0, 1, 2


def make_rows(folder, tag, seconds):
    """One tone per row of PITCHES, `seconds` long, as WAV, as MP3, and as WAV in a format of its own per
    row (MIXED_FORMATS): {"wav": [...], "mp3": [...], "wav_mixed": [...]}."""
    rows = {"wav": [], "mp3": [], "wav_mixed": []}
    for row, frequency in enumerate(PITCHES):
        rate, channels = MIXED_FORMATS[row]
        mixed_path = os.path.join(folder, "%s%d-mixed.wav" % (tag, row))
        media.write_wav(mixed_path, media.tone(seconds, rate, amplitude=0.5, frequency=frequency), rate, channels)
        rows["wav_mixed"].append(mixed_path)
        # A whole number of periods, from phase 0: nothing at either end but the tone.
        wav_path = media.write_wav(os.path.join(folder, "%s%d.wav" % (tag, row)),
                                   media.tone(seconds, amplitude=0.5, frequency=frequency))
        mp3_path = media.encode_mp3(wav_path, os.path.join(folder, "%s%d.mp3" % (tag, row)))
        rows["wav"].append(wav_path)
        rows["mp3"].append(mp3_path)
    return rows


def window_rows(recording, begin, end):
    """(first sample, row) of each 10 ms window from sample `begin` to `end`: the row whose pitch
    its rising zero crossings give, or None (quiet, or no row's pitch)."""
    found = []
    for start in range(max(1, begin), min(end, len(recording.samples)) - WINDOW + 1, WINDOW):
        frequency, loudest, crossings = recording.pitch(start, start + WINDOW)
        row = None
        if loudest >= LEVEL and crossings >= 3:
            nearest = min(range(len(PITCHES)), key=lambda r: abs(PITCHES[r] - frequency))
            if abs(PITCHES[nearest] - frequency) <= PITCH_SLACK * PITCHES[nearest]:
                row = nearest
        found.append((start, row))
    return found


def longest_quiet(samples, begin, end):
    """The longest run of samples below EDGE between the two indexes: (its start, its length)."""
    best, best_start, run = 0, begin, 0
    for i in range(begin, end):
        if abs(samples[i]) < EDGE:
            run += 1
            if run > best:
                best, best_start = run, i - run + 1
        else:
            run = 0
    return best_start, best


def boundary_quiets(recording, from_ns, rows):
    """For each row but the last, the longest quiet between its pitch's last window before the
    next row's first and the end of that one: (start_ns, samples), or None where either row's
    pitch was not heard."""
    windows = window_rows(recording, recording.index_at(from_ns), len(recording.samples))
    found = []
    for row in range(rows - 1):
        last_row = None
        for start, heard in windows:
            if heard == row:
                last_row = start
            elif heard == row + 1 and last_row is not None:
                begin, length = longest_quiet(recording.samples, last_row, start + WINDOW)
                found.append((recording.time_of(begin), length))
                break
        else:
            found.append(None)
    return found


def sound_start(recording, from_ns, to_ns, row):
    """When the sound of `row`'s pitch that is first heard between the two times began: from its
    first window back to where QUIET_RUN samples in a row are quiet, then on to the first loud
    one. None when its pitch is not heard."""
    first = recording.index_at(from_ns)
    for start, heard in window_rows(recording, first, recording.index_at(to_ns)):
        if heard == row:
            return recording.onset(start, first)
    return None


class GapBench(PlayingBench):
    def __init__(self, qzbench, folder):
        super().__init__(qzbench, folder)
        self.bus = self.keep(SessionBus(folder))
        self.links = None

    def start(self):
        songs = os.path.join(self.folder, "songs")
        os.makedirs(songs, exist_ok=True)
        self.clips = make_rows(songs, "clip", CLIP_S)
        self.long_rows = make_rows(songs, "long", SLOW_ROW_S)["mp3"]
        super().start()
        self.links = self.keep(Links(self.folder, served_as_named(sum(self.clips.values(), []) + self.long_rows)))

    def play_list(self, urls, limit_s):
        """Runs `qzbench list-play` over `urls` while recording; returns its Events and the
        Recording."""
        command = [self.qzbench, "list-play", str(limit_s)] + urls
        (events, _, problems, status), heard = recorded(
            self.sound, lambda: run_harness(command, self.env(), limit_s + 20))
        if not events.times("play"):
            raise RuntimeError("list-play did not play: exit %s; %s" % (status, problems.strip()[-1500:]))
        if status != 0:  # what was heard until then is measured all the same
            log("list-play: exit %s, %s; %s" % (status, events.summary(events.times("play")[0])[-1500:],
                                                problems.strip()[-1500:]))
        return events, heard

    def gaps(self):
        for kind, form in (("wav", "wav"), ("mp3", "mp3_lame"), ("wav_mixed", "wav_mixed_formats")):
            held = self.held(kind)
            urls = [self.links.loopback.url(os.path.basename(path)) for path in self.clips[kind]]
            self.list_gap("gap_ms_%s_loopback" % form, urls, held)
            # What a change of format costs is the sink's: one link shows it.
            if kind != "wav_mixed":
                self.shared_list(kind, form, held)

    def list(self):
        """The list figures' run alone, without the other rows' runs of `gaps`."""
        self.shared_list("mp3", "mp3_lame", self.held("mp3"))

    def held(self, kind):
        """For each change of rows of `kind`, the quiet samples the files themselves hold there: at
        the end of the row's file and at the start of the next one's."""
        edges = [media.decoded_edges(self.qzbench, path, EDGE) for path in self.clips[kind]]
        log("gaps %s: decoded %s samples, quiet at start %s, at end %s (of %d made)" % (
            kind, [e[0] for e in edges], [e[1] for e in edges], [e[2] for e in edges], CLIP_S * RATE))
        return [edges[row][2] + edges[row + 1][1] for row in range(len(edges) - 1)]

    def shared_list(self, kind, form, held):
        """The rows of `kind` over one link at 1.3 times their bitrate; for the MP3s, the list
        figures as well, from the same run."""
        paths = self.clips[kind]
        link = self.links.shared_link(FAST_RATE * (WAV_BYTES_PER_S if kind == "wav" else MP3_BYTES_PER_S))
        try:
            urls = [link.url(os.path.basename(path)) for path in paths]
            played = self.list_gap("gap_ms_%s_13x" % form, urls, held)
            fetched = [link.sent_bytes(url) for url in urls]
        finally:
            link.stop()
        if kind == "mp3":
            self.list_figures(played, paths, urls, fetched, held)

    def list_gap(self, name, urls, held):
        """Plays `urls` through and prints the figure `name`, the longest gap at a change of rows;
        returns the run's (Events, Recording, boundary quiets) for other figures."""
        events, recording = self.play_list(urls, CLIP_S * len(urls) + LIST_SLACK_S)
        t0 = events.times("play")[0]
        first = recording.first_sound(t0)
        heard = recording.silences(first, recording.last_sound(first)) if first is not None else []
        log("%s: silences of 20 ms or more from the first sound to the last: %s" % (
            name, ", ".join("%.1f ms at %.3f s" % (length * 1000, (start - t0) / 1e9) for start, length in heard)
            or "none"))
        gaps = []
        quiets = boundary_quiets(recording, t0, len(urls))
        for row, quiet in enumerate(quiets):
            if quiet is None:
                log("%s: the boundary after row %d was not heard" % (name, row))
                gaps.append(float("inf"))
                continue
            start, length = quiet
            switch_ms = max(0, length - held[row]) * 1000.0 / RATE
            # A silence near the switch but apart from it is the change of rows' too: the sink still
            # holds the row before when the player hears that the next one began.
            end = start + length * 1e9 / RATE
            near = [(at, s * 1000) for at, s in heard
                    if at < end + BOUNDARY_REACH_S * 1e9 and at + s * 1e9 > start - BOUNDARY_REACH_S * 1e9
                    and not (at <= end and at + s * 1e9 >= start)]
            # One over the switch is longer than its quiet when a few samples of sound break it (the
            # next row's first milliseconds, then a wait for its data): less what the files hold.
            over = [s * 1000 - held[row] * 1000.0 / RATE for at, s in heard if at <= end and at + s * 1e9 >= start]
            gaps.append(max([switch_ms] + [ms for _, ms in near] + over))
            log("%s: after row %d, %.2f ms quiet at the switch at %.3f s (the files hold %.2f ms of it)%s%s" % (
                name, row, length * 1000.0 / RATE, (start - t0) / 1e9, held[row] * 1000.0 / RATE,
                "".join("; %.1f ms silent over it" % ms for ms in over),
                "".join("; %.1f ms silent %.0f ms %s it" % (ms, abs(at - start) / 1e6, "before" if at < start else "after")
                        for at, ms in near)))
        log("%s: %d rows began gaplessly (FollowingStarted), %s; player: %s" % (
            name, len(events.times("following")), "over" if events.times("over") else events.outcome(),
            events.summary(t0)))
        figure(name, max(gaps))
        return events, recording, quiets

    def list_figures(self, played, paths, urls, fetched, held):
        """What continuous play over the shared link costs the listener: every silence after the
        first sound beyond what the files hold, the wait for the first sound, and how many bytes
        the link had to carry for each byte of the rows played."""
        events, recording, quiets = played
        t0 = events.times("play")[0]
        first = recording.first_sound(t0)
        if first is None:
            log("list: no sound; player: %s" % events.summary(t0))
            for name in ("list_silence_ms_13x", "list_first_sound_ms_13x"):
                figure(name, float("inf"), "%.0f")
        else:
            figure("list_silence_ms_13x", self.list_silence_ms(recording, first, quiets, held), "%.0f")
            figure("list_first_sound_ms_13x", (first - t0) / 1e6, "%.0f")
        reported = {more for _, event, more in events.lines if event in ("song", "following")}
        played_rows = [row for row, url in enumerate(urls) if url in reported]
        played_bytes = sum(os.path.getsize(paths[row]) for row in played_rows)
        log("list: the link sent %s bytes for rows 0-2 (files of %s bytes); the player played rows %s" % (
            fetched, [os.path.getsize(path) for path in paths], played_rows))
        figure("list_fetched_ratio", sum(fetched) / played_bytes if played_bytes else float("inf"), "%.2f")

    def list_silence_ms(self, recording, first, quiets, held):
        """The silences from the first sound to the last, less the quiet the files hold at each
        change of rows: there the longest quiet at the switch, or the silences over it, whichever
        is longer; elsewhere each silence whole (inside a row the files hold none)."""
        heard = recording.silences(first, recording.last_sound(first))
        total_ms = 0.0
        at_changes = set()
        for row, quiet in enumerate(quiets):
            if quiet is None:
                log("list: the change after row %d was not heard" % row)
                return float("inf")
            start, length = quiet
            end = start + length * 1e9 / RATE
            over = [i for i, (at, s) in enumerate(heard) if at < end and at + s * 1e9 > start]
            at_changes.update(over)
            quiet_s = max(length / RATE, sum(heard[i][1] for i in over))
            total_ms += max(0.0, quiet_s - held[row] / RATE) * 1000
        inside = [heard[i] for i in range(len(heard)) if i not in at_changes]
        log("list: %.1f ms silent at the changes of rows beyond the files' own quiet, %.1f ms in %d silences "
            "elsewhere" % (total_ms, sum(s for _, s in inside) * 1000, len(inside)))
        return total_ms + sum(s for _, s in inside) * 1000

    def next(self):
        self.presses("next_press_ms_13x", start_in=False)

    def next_start_in(self):
        self.presses("next_press_ms_13x_start_in", start_in=True)

    def presses(self, name, start_in):
        """Next pressed as soon as the playing row is received whole (the next row's fetch only
        begins then), or, with `start_in`, once the next row's start is in as well."""
        paths = self.clips["mp3"]
        link = self.links.shared_link(FAST_RATE * MP3_BYTES_PER_S)
        urls = [link.url(os.path.basename(path)) for path in paths]
        self.bus.start()
        try:
            (events, presses, problems), heard = recorded(
                self.sound, lambda: self.press_next(link, urls, start_in), tail_s=0.5)
        finally:
            self.bus.stop()
            link.stop()
        if problems.strip():
            log(name + ": list-play said: %s" % problems.strip()[-1500:])
        self.next_figure(name, events, heard, presses)

    def press_next(self, link, urls, start_in):
        """The list played on the bus and Next pressed at each row but the last: (Events, the
        presses' CLOCK_MONOTONIC ns, what the harness said on stderr)."""
        player = LiveHarness([self.qzbench, "list-play", "--mpris", str(CLIP_S * len(urls) + LIST_SLACK_S)] + urls,
                             self.bus.env(self.env()))
        presses = []
        try:
            if not player.wait_for("play", 20) or player.events().times("mpris", "1") == []:
                raise RuntimeError("list-play did not start playing on the bus: %s" % player.events().summary(0))
            since_s = player.events().times("play")[0] / 1e9
            client = BusClient(self.bus.address)
            for row in range(NEXT_PRESSES):
                deadline = time.monotonic() + RECEIVED_LIMIT_S
                while not link.sent_whole_since(urls[row], since_s):
                    if time.monotonic() > deadline:
                        raise RuntimeError("row %d was not received whole in %d s" % (row, RECEIVED_LIMIT_S))
                    time.sleep(0.01)
                while start_in and not link.asked_since(urls[row + 1], since_s):
                    if time.monotonic() > deadline:
                        raise RuntimeError("row %d was not asked for in %d s" % (row + 1, RECEIVED_LIMIT_S))
                    time.sleep(0.01)
                if start_in:
                    time.sleep(START_IN_S)
                pressed = time.monotonic_ns()
                call = client.send(MPRIS_NAME, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player", "Next")
                presses.append(pressed)
                if not client.answer(call):
                    raise RuntimeError("the player refused Next")
                since_s = pressed / 1e9
            time.sleep(AFTER_PRESS_S)
        finally:
            problems = player.stop()
        return player.events(), presses, problems

    def next_figure(self, name, events, recording, presses):
        heard = events.times("next")
        waits = []
        for i, pressed in enumerate(presses):
            until = presses[i + 1] if i + 1 < len(presses) else recording.end_ns()
            began = sound_start(recording, pressed, until, i + 1)
            if began is None:
                log(name + ": row %d was not heard after press %d" % (i + 1, i + 1))
                waits.append(float("inf"))
                continue
            waits.append((began - pressed) / 1e6)
            told = [t for t in heard if t >= pressed]
            log(name + ": press %d, row %d sounded %.0f ms later (the window had it %.1f ms after the press)" % (
                i + 1, i + 1, waits[-1], (told[0] - pressed) / 1e6 if told else float("nan")))
        log(name + ": player: %s" % events.summary(presses[0]))
        figure(name, statistics.median(waits), "%.0f")

    def slow(self):
        rate = int(SLOW_RATE * MP3_BYTES_PER_S)
        link = self.links.shared_link(rate)
        try:
            urls = [link.url(os.path.basename(path)) for path in self.long_rows]
            total_bytes = sum(os.path.getsize(path) for path in self.long_rows)
            play_s = len(urls) * SLOW_ROW_S
            events, recording = self.play_list(urls, int(total_bytes / rate) + LIST_SLACK_S)
            fetched = sum(link.sent_bytes(url) for url in urls)
        finally:
            link.stop()
        t0 = events.times("play")[0]
        last = recording.last_sound(t0)
        first = recording.first_sound(t0)
        if last is None or first is None:
            log("slow list: no sound; player: %s" % events.summary(t0))
            return
        found = recording.silences(t0, last)
        total = sum(length for _, length in found)
        deficit = total_bytes / rate - play_s
        pauses = [s for s in found if s[0] >= first]
        log("slow list: first sound %.2f s, last %.2f s; %d silences after the first sound (%s); "
            "%d rows began gaplessly; the link sent %d bytes for the rows' %d; player: %s" % (
                (first - t0) / 1e9, (last - t0) / 1e9, len(pauses),
                ", ".join("%.2f s at %.1f" % (length, (start - t0) / 1e9) for start, length in pauses[:16]),
                len(events.times("following")), fetched, total_bytes, events.summary(t0)))
        figure("net_slow_list_silence_ratio_vs_deficit", total / deficit, "%.2f")
        figure("net_slow_list_silence_s", total, "%.2f")
        figure("net_slow_list_deficit_s", deficit, "%.2f")
        figure("net_slow_list_pauses", len(pauses), "%d")


def check():
    """The finders on a synthetic recording: three rows' tones with known quiet between them, and
    a row that begins a known while after a 'press'."""
    gaps_ms = (0.0, 3.0)
    samples = array.array("h")
    starts = []
    for row, frequency in enumerate(PITCHES):
        starts.append(len(samples))
        samples.extend(media.tone(1.0, amplitude=0.5, frequency=frequency))
        if row < len(gaps_ms):
            samples.extend(array.array("h", bytes(2 * int(round(gaps_ms[row] * RATE / 1000)))))
    recording = Recording(samples, RATE, 0)
    found = boundary_quiets(recording, 0, len(PITCHES))
    good = True
    for row, expected in enumerate(gaps_ms):
        # The tone's own zero sample at its start adds one.
        length_ms = found[row][1] * 1000.0 / RATE if found[row] else float("nan")
        log("check: after row %d, %.3f ms quiet found, %.3f ms made" % (row, length_ms, expected))
        good = good and found[row] is not None and abs(length_ms - expected) <= 2000.0 / RATE
    # A 'press' half-way through row 0, 137 ms of silence, then row 1 from a sample that does not
    # fall on a window.
    cut = array.array("h", samples[:starts[0] + RATE // 2 + 17])
    cut.extend(array.array("h", bytes(2 * int(0.137 * RATE))))
    begin = len(cut)
    cut.extend(media.tone(0.5, amplitude=0.5, frequency=PITCHES[1], phase_from=5))
    pressed = Recording(cut, RATE, 0)
    began = sound_start(pressed, 0.3e9, pressed.end_ns(), 1)
    found_begin = round(began * RATE / 1e9) if began is not None else -1
    log("check: row 1 begins at sample %d, found at %d" % (begin, found_begin))
    good = good and abs(found_begin - begin) <= 1
    log("check: boundaries and starts %s" % ("found as made" if good else "NOT found as made"))
    return good


def main():
    return driver_main(__doc__, "gap_bench", GapBench, FIGURE_ORDER, CHOICES, ("pulseaudio", "lame", "dbus-daemon"),
                       check)


if __name__ == "__main__":
    sys.exit(main())
