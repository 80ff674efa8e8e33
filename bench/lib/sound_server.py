"""A private PulseAudio daemon with one null sink, and a recorder of that sink's output.

The daemon lives in a folder of its own (runtime, state and home), listens on a socket there,
and is no one's but the benchmark's: clients reach it through the environment env() gives,
where GStreamer's autoaudiosink finds pulsesink. Run as root too (--system=false).
"""

import array
import os
import subprocess
import threading
import time

from .media import RATE
from .processes import die_with_parent, loopback_env, stop_process

SINK = "qzbench"


class SoundServer:
    def __init__(self, folder):
        self.folder = os.path.abspath(folder)
        self.runtime = os.path.join(self.folder, "runtime")
        self.socket = os.path.join(self.runtime, "native")
        self.process = None
        self.accepting_ns = None

    def env(self, base=None):
        env = dict(os.environ if base is None else base)
        env.update(
            PULSE_SERVER="unix:" + self.socket,
            PULSE_RUNTIME_PATH=self.runtime,
            PULSE_STATE_PATH=os.path.join(self.folder, "state"),
            XDG_RUNTIME_DIR=self.runtime,
            XDG_CONFIG_HOME=os.path.join(self.folder, "config"),
            HOME=self.folder,
        )
        return env

    def start(self, timeout_s=10.0):
        for sub in ("runtime", "state", "config"):
            os.makedirs(os.path.join(self.folder, sub), mode=0o700, exist_ok=True)
        script = os.path.join(self.folder, "server.pa")
        with open(script, "w", encoding="ascii") as file:
            file.write(
                "load-module module-null-sink sink_name=%s rate=%d channels=2\n"
                "set-default-sink %s\n"
                "load-module module-native-protocol-unix auth-anonymous=1 socket=%s\n" % (SINK, RATE, SINK, self.socket)
            )
        log = open(os.path.join(self.folder, "pulseaudio.log"), "wb")
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1", "--use-pid-file=false",
             "--realtime=false", "--high-priority=false", "--no-cpu-limit=true", "--disallow-exit=true",
             "-F", script],
            env=self.env(), stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
            preexec_fn=die_with_parent)
        log.close()
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("pulseaudio ended at start; see %s/pulseaudio.log" % self.folder)
            if os.path.exists(self.socket):
                asked_ns = time.monotonic_ns()
                probe = subprocess.run(["pactl", "info"], env=self.env(), capture_output=True, timeout=5)
                if probe.returncode == 0:
                    # It accepted clients by the time this probe asked, or a little after.
                    self.accepting_ns = asked_ns
                    return
            time.sleep(0.05)
        raise RuntimeError("pulseaudio did not answer within %.0f s" % timeout_s)

    def stop(self):
        stop_process(self.process)
        self.process = None


class PlayingBench:
    """What a driver's bench that plays into a private sound server holds: the server, in a folder
    of `folder`, and what else it starts (keep()), all stopped with it, the last kept first."""

    def __init__(self, qzbench, folder):
        self.qzbench = qzbench
        self.folder = folder
        self.sound = SoundServer(os.path.join(folder, "pulse"))
        self.kept = []

    def keep(self, server):
        self.kept.append(server)
        return server

    def start(self):
        self.sound.start()

    def stop(self):
        for server in reversed(self.kept):
            server.stop()
        self.sound.stop()

    def env(self, **more):
        """The harness's environment: this server's, on loopback, with `more`."""
        return loopback_env(self.sound.env(), **more)


class Recorder:
    """Records the sink's monitor, mono s16le; the time of each sample from when its block came."""

    def __init__(self, server):
        self.server = server
        self.process = None
        self.data = bytearray()
        self.arrivals = []  # (CLOCK_MONOTONIC ns, bytes recorded so far)
        self.thread = None

    def start(self, timeout_s=5.0):
        self.process = subprocess.Popen(
            ["parec", "-d", SINK + ".monitor", "--raw", "--format=s16le", "--rate=%d" % RATE, "--channels=1",
             "--latency-msec=10"],
            env=self.server.env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            preexec_fn=die_with_parent)
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()
        deadline = time.monotonic() + timeout_s
        while not self.arrivals:
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError("the recorder gets nothing from the sound server")
            time.sleep(0.01)

    def read(self):
        descriptor = self.process.stdout.fileno()
        while True:
            block = os.read(descriptor, 65536)
            now = time.monotonic_ns()
            if not block:
                return
            self.data += block
            self.arrivals.append((now, len(self.data)))

    def stop(self):
        """Ends the recording; returns (samples as array('h'), CLOCK_MONOTONIC ns of the first)."""
        stop_process(self.process)
        self.thread.join(5)
        whole = len(self.data) // 2 * 2
        samples = array.array("h")
        samples.frombytes(bytes(self.data[:whole]))
        # A block arrives after its last sample sounded; the block that came soonest after its
        # samples tells best when the first one sounded.
        start_ns = min(now - (size // 2) * 1e9 / RATE for now, size in self.arrivals)
        return samples, start_ns


def recorded(server, action, lead_s=0.3, tail_s=1.0):
    """Runs `action` while the server's output is recorded, after `lead_s` of silence and with
    `tail_s` after it for what the sink still held: (what `action` returned, the Recording)."""
    from .recording import Recording  # pylint: disable=import-outside-toplevel

    recorder = Recorder(server)
    recorder.start()
    try:
        time.sleep(lead_s)
        result = action()
        time.sleep(tail_s)
    finally:
        samples, start_ns = recorder.stop()
    return result, Recording(samples, RATE, start_ns)
