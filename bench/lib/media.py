"""The songs the drivers serve, made at bench time: steady tones of a pitch, or a tone whose pitch
rises steadily (the pitch heard then tells the second of the song), as WAV (44.1 kHz mono unless
said) and as MP3 encoded by lame at 128 kbit/s CBR (16,000 bytes a second, with its gapless
header); and what a file holds at its ends once decoded as the player decodes it."""

import array
import math
import os
import subprocess
import wave

RATE = 44100
MP3_BYTES_PER_S = 16000  # 128 kbit/s
WAV_BYTES_PER_S = RATE * 2
PITCH_FROM_HZ, PITCH_PER_S = 200.0, 20.0  # the rising tone's


def tone(seconds, rate=RATE, amplitude=0.25, frequency=440.0, phase_from=0):
    """A whole number of samples of a sine from phase `phase_from`, as array('h')."""
    count = int(round(seconds * rate))
    return array.array(
        "h",
        (int(amplitude * 32767 * math.sin(2 * math.pi * frequency * (phase_from + i) / rate)) for i in range(count)),
    )


def rising_tone(seconds):
    """A tone whose pitch rises by PITCH_PER_S each second from PITCH_FROM_HZ."""
    step = 2 * math.pi / RATE
    return array.array("h", (int(16000 * math.sin(step * i * (PITCH_FROM_HZ + PITCH_PER_S * i / RATE / 2)))
                             for i in range(int(seconds * RATE))))


def song_second(frequency):
    """The second of the rising tone at which it has `frequency`."""
    return (frequency - PITCH_FROM_HZ) / PITCH_PER_S


def write_wav(path, samples, rate=RATE, channels=1):
    with wave.open(path, "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(2)
        out.setframerate(rate)
        if channels > 1:
            samples = array.array("h", (value for value in samples for _ in range(channels)))
        out.writeframes(samples.tobytes())
    return path


def encode_mp3(wav_path, mp3_path):
    subprocess.run(["lame", "--silent", "-b", "128", "--cbr", wav_path, mp3_path], check=True, timeout=60)
    return mp3_path


def make_mp3(folder, name, samples):
    """`samples` as `name`.mp3 in `folder`; returns its path."""
    wav_path = write_wav(os.path.join(folder, name + ".wav"), samples)
    mp3_path = encode_mp3(wav_path, os.path.join(folder, name + ".mp3"))
    os.remove(wav_path)
    return mp3_path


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


def decoded_edges(harness, path, quiet):
    """(samples, lead, trail) of `path` decoded as the player decodes it (`qzbench edges`): how
    many mono 44.1 kHz samples, and how many at either end are of magnitude below `quiet`."""
    done = subprocess.run([harness, "edges", path, str(quiet)], capture_output=True, text=True, timeout=60,
                          check=True)
    values = dict(line.split() for line in done.stdout.splitlines())
    return int(values["samples"]), int(values["lead"]), int(values["trail"])
