"""A recording of the sound server's output, and where it is silent or what pitch it holds.

A recording is mono s16le samples. It is cut into 5 ms windows; a window is silent when its RMS
is below LEVEL (the tone's is thousands, the sound server's silence is exact zeros). A run of
silent windows is then widened sample by sample, on both sides, over the samples whose magnitude
is below EDGE, so that a silence's length is known to a sample or two rather than to a window. A
silence is a run of at least SILENCE_S; a shorter one is counted as sounding.

check() finds known gaps in a synthetic tone; the drivers' --check runs it.
"""

import array
import math
import sys
import warnings

from .media import RATE, tone

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    try:
        import audioop  # C speed; gone from Python 3.13, when the loop below takes over
    except ImportError:
        audioop = None

WINDOW_S = 0.005
LEVEL = 100  # RMS of a window below which it is silent
EDGE = 50  # magnitude of a sample below which it widens a silence
SILENCE_S = 0.020
QUIET_RUN = 16  # samples in a row below EDGE: no sine of this level goes through zero so slowly


def window_levels(samples, rate):
    """RMS of each whole 5 ms window of `samples` (an array('h'))."""
    width = int(round(rate * WINDOW_S))
    count = len(samples) // width
    if audioop is not None:
        raw = samples.tobytes()
        return [audioop.rms(raw[i * width * 2:(i + 1) * width * 2], 2) for i in range(count)]
    levels = []
    for i in range(count):
        part = samples[i * width:(i + 1) * width]
        levels.append(int(math.sqrt(sum(x * x for x in part) / width)))
    return levels


class Recording:
    """Samples and when the first of them sounded, on CLOCK_MONOTONIC."""

    def __init__(self, samples, rate, start_ns):
        self.samples = samples
        self.rate = rate
        self.start_ns = start_ns
        self.width = int(round(rate * WINDOW_S))
        self.levels = window_levels(samples, rate)

    def index_at(self, time_ns):
        """The sample at `time_ns`, clamped to the recording."""
        index = int(round((time_ns - self.start_ns) * self.rate / 1e9))
        return max(0, min(len(self.samples), index))

    def time_of(self, index):
        return self.start_ns + index * 1e9 / self.rate

    def end_ns(self):
        return self.time_of(len(self.samples))

    def silences(self, from_ns, to_ns):
        """(start_ns, length_s) of each silence between the two times, cut to them."""
        first = self.index_at(from_ns)
        last = self.index_at(to_ns)
        found = []
        window = first // self.width
        end_window = -(-last // self.width)
        while window < min(end_window, len(self.levels)):
            if self.levels[window] >= LEVEL:
                window += 1
                continue
            run_end = window
            while run_end < len(self.levels) and self.levels[run_end] < LEVEL:
                run_end += 1
            begin = window * self.width
            while begin > 0 and abs(self.samples[begin - 1]) < EDGE:
                begin -= 1
            end = run_end * self.width
            while end < len(self.samples) and abs(self.samples[end]) < EDGE:
                end += 1
            begin, end = max(begin, first), min(end, last)
            if end - begin >= SILENCE_S * self.rate:
                found.append((self.time_of(begin), (end - begin) / self.rate))
            window = run_end
        return found

    def first_sound(self, from_ns, to_ns=None):
        """When the first sounding window after `from_ns` begins to sound, or None."""
        first = self.index_at(from_ns)
        last = len(self.samples) if to_ns is None else self.index_at(to_ns)
        for window in range(first // self.width, min(len(self.levels), -(-last // self.width))):
            if self.levels[window] < LEVEL:
                continue
            # The sound may have begun in the quiet window before, too little of it to count
            # there.
            return self.onset(max(first, window * self.width), first)
        return None

    def onset(self, index, floor):
        """When the sound heard at sample `index` began: back to where QUIET_RUN samples in a row
        are quiet (not before sample `floor`), then on to the first loud one."""
        while index > floor and not self.quiet(index - QUIET_RUN, index):
            index -= 1
        while abs(self.samples[index]) < EDGE:
            index += 1
        return self.time_of(index)

    def last_sound(self, from_ns, to_ns=None):
        """When the last sounding window before `to_ns` stops sounding, or None."""
        first = self.index_at(from_ns)
        last = len(self.samples) if to_ns is None else self.index_at(to_ns)
        for window in range(min(len(self.levels), last // self.width) - 1, first // self.width - 1, -1):
            if self.levels[window] < LEVEL:
                continue
            index = min(last, (window + 1) * self.width)
            while index < last and not self.quiet(index, index + QUIET_RUN):
                index += 1
            while abs(self.samples[index - 1]) < EDGE:
                index -= 1
            return self.time_of(index)
        return None

    def quiet(self, begin, end):
        return all(abs(x) < EDGE for x in self.samples[max(0, begin):end])

    def pitch(self, begin, end):
        """(frequency, loudest, crossings) of the sound between samples `begin` and `end`: its
        frequency from its rising zero crossings (None with fewer than two), the loudest sample's
        magnitude there, and how many rising zero crossings it has."""
        samples = self.samples
        crossings = []
        loudest = 0
        for i in range(max(1, begin), min(end, len(samples))):
            loudest = max(loudest, abs(samples[i]))
            if samples[i - 1] < 0 <= samples[i]:
                crossings.append(i - 1 + samples[i - 1] / (samples[i - 1] - samples[i]))
        if len(crossings) < 2:
            return None, loudest, len(crossings)
        return (len(crossings) - 1) * self.rate / (crossings[-1] - crossings[0]), loudest, len(crossings)

    def pitch_between(self, from_ns, to_ns):
        """The frequency between the two times, or None."""
        return self.pitch(self.index_at(from_ns), self.index_at(to_ns))[0]


def with_gaps(rate, layout):
    """A tone interrupted by gaps: layout is [(tone_s, gap_s), ...]; the gaps' starts in seconds."""
    samples = array.array("h")
    starts = []
    for tone_s, gap_s in layout:
        samples.extend(tone(tone_s, rate, phase_from=len(samples)))
        starts.append(len(samples) / rate)
        samples.extend(array.array("h", bytes(2 * int(round(gap_s * rate)))))
    return samples, starts


# Gaps around the 20 ms limit and far from it, at window-unaligned places; a tone at the end.
CHECK_LAYOUT = [(0.3013, 0.015), (0.2507, 0.019), (0.4001, 0.021), (0.3333, 0.0265), (0.5, 0.1), (0.77, 1.0), (0.25, 0.0)]


def matches(found, starts, layout, slack_s, aligned=True):
    """Whether `found` (start_s, length_s) are exactly the gaps of `layout` over 20 ms. Not
    `aligned`: the starts may all be shifted alike (a player that skipped the first samples)."""
    expected = [(start, gap) for start, (_, gap) in zip(starts, layout) if gap > SILENCE_S]
    if len(found) != len(expected) or not found:
        return False
    shift = 0.0 if aligned else found[0][0] - expected[0][0]
    return all(abs(fs - shift - es) <= slack_s and abs(fl - el) <= slack_s
               for (fs, fl), (es, el) in zip(found, expected))


def check(out=sys.stdout):
    rate = RATE
    samples, starts = with_gaps(rate, CHECK_LAYOUT)
    recording = Recording(samples, rate, 0)
    found = [(start / 1e9, length) for start, length in recording.silences(0, recording.end_ns())]
    for start, length in found:
        print("silence at %.4f s for %.4f s" % (start, length), file=out)
    # A sample of slack: a sine's samples near a zero crossing are small too.
    good = matches(found, starts, CHECK_LAYOUT, 2.0 / rate)
    sound = recording.first_sound(0) / 1e9
    late = recording.first_sound(int(0.3013e9)) / 1e9  # inside the first gap
    good = good and sound < 2.0 / rate and abs(late - (0.3013 + 0.015)) <= 2.0 / rate
    # A tone that starts two samples before a window ends and stops two samples after one
    # begins: too little of it in those windows to count, found all the same.
    width = recording.width
    begin, end = 30 * width - 2, 60 * width + 2
    edges = array.array("h", bytes(2 * begin))
    edges.extend(tone((end - begin) / rate, rate, phase_from=25))
    edges.extend(array.array("h", bytes(2 * width * 10)))
    cut = Recording(edges, rate, 0)
    found_begin = round(cut.first_sound(0) * rate / 1e9)
    found_end = round(cut.last_sound(0) * rate / 1e9)
    good = good and abs(found_begin - begin) <= 1 and abs(found_end - end) <= 1
    print("first sounds at %.4f and %.4f s; a tone of samples %d to %d found as %d to %d"
          % (sound, late, begin, end, found_begin, found_end), file=out)
    print("synthetic gaps %s" % ("found exactly" if good else "NOT found as made"), file=out)
    return good
