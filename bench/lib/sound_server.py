"""A private sound server with one null sink, and a recorder of that sink's output.

PipeWire (its daemon with the pulse server module in it, and WirePlumber, which links the streams
to the sink), or PulseAudio where QZ_SOUND_SERVER=pulseaudio asks for it, to compare. The server
lives in a folder of its own (runtime, state, settings and home), listens on a socket there, and
is no one's but the benchmark's: clients reach it through the environment env() gives, where
GStreamer's autoaudiosink finds pulsesink. Nothing of it reaches the user's own sound server or
session bus. Runs as root too.
"""

import array
import os
import shutil
import socket
import subprocess
import threading
import time

from .media import RATE
from .processes import die_with_parent, loopback_env, stop_process

SINK = "qzbench"


# The private server's configuration, shared with the tests.
SHARED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support",
                      "pipewire")
WIREPLUMBER_FILES = ("main.lua.d/51-private.lua", "bluetooth.lua.d/51-private.lua",
                     "wireplumber.conf.d/51-private.conf")
# Settings of the user's own servers stay theirs.
FOREIGN = ("PIPEWIRE_CONFIG_DIR", "PIPEWIRE_CONFIG_NAME", "PIPEWIRE_CONFIG_PREFIX", "PIPEWIRE_REMOTE",
           "WIREPLUMBER_CONFIG_DIR", "WIREPLUMBER_DATA_DIR")


def accepts(path):
    """Whether a server listens on the socket (a killed one leaves its file behind)."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
        try:
            probe.connect(path)
            return True
        except OSError:
            return False


def chosen_kind():
    return "pulseaudio" if os.environ.get("QZ_SOUND_SERVER") == "pulseaudio" else "pipewire"


class SoundServer:
    def __init__(self, folder, kind=None):
        self.kind = kind or chosen_kind()
        self.folder = os.path.abspath(folder)
        self.runtime = os.path.join(self.folder, "runtime")
        self.socket = os.path.join(self.runtime, "native")
        self.process = None  # the daemon: killing it ends WirePlumber too, as a crash would
        self.processes = []
        self.accepting_ns = None

    @property
    def name(self):
        return "PipeWire" if self.kind == "pipewire" else "PulseAudio"

    def env(self, base=None):
        env = dict(os.environ if base is None else base)
        for name in FOREIGN:
            env.pop(name, None)
        env.update(
            PULSE_SERVER="unix:" + self.socket,
            PULSE_RUNTIME_PATH=self.runtime,
            PULSE_STATE_PATH=os.path.join(self.folder, "state"),
            PIPEWIRE_RUNTIME_DIR=self.runtime,
            XDG_RUNTIME_DIR=self.runtime,
            XDG_CONFIG_HOME=os.path.join(self.folder, "config"),
            XDG_STATE_HOME=os.path.join(self.folder, "state"),
            HOME=self.folder,
        )
        return env

    def launch(self, command, log_name):
        env = self.env()
        # A bus no one listens on: nothing of the server's reaches the session's.
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.runtime, "bus")
        with open(os.path.join(self.folder, log_name), "ab") as log:
            process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                       stderr=subprocess.STDOUT, preexec_fn=die_with_parent)
        self.processes.append(process)
        return process

    def write_configuration(self):
        if self.kind == "pulseaudio":
            script = os.path.join(self.folder, "server.pa")
            with open(script, "w", encoding="ascii") as file:
                file.write(
                    "load-module module-null-sink sink_name=%s rate=%d channels=2\n"
                    "set-default-sink %s\n"
                    "load-module module-native-protocol-unix auth-anonymous=1 socket=%s\n"
                    % (SINK, RATE, SINK, self.socket))
            return script
        conf = os.path.join(self.folder, "pipewire.conf")
        with open(os.path.join(SHARED, "pipewire.conf.in"), encoding="ascii") as file:
            text = file.read()
        for name, value in (("@RATE@", str(RATE)), ("@SOCKET@", self.socket), ("@SINK@", SINK)):
            text = text.replace(name, value)
        with open(conf, "w", encoding="ascii") as file:
            file.write(text)
        for name in WIREPLUMBER_FILES:
            path = os.path.join(self.folder, "config", "wireplumber", name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            shutil.copyfile(os.path.join(SHARED, "wireplumber", name), path)
        return conf

    def plays_into_sink(self):
        """The server has made the null sink its default: it accepts clients and, on PipeWire,
        the session manager is there to link their streams."""
        probe = subprocess.run(["pactl", "get-default-sink"], env=self.env(), capture_output=True,
                               timeout=5)
        return probe.returncode == 0 and probe.stdout.strip() == SINK.encode()

    def wait_until(self, ready, deadline, what):
        while time.monotonic() < deadline:
            for process in self.processes:
                if process.poll() is not None:
                    self.stop()
                    raise RuntimeError("%s ended at start; see the logs in %s" % (what, self.folder))
            asked_ns = time.monotonic_ns()
            if ready():
                return asked_ns
            time.sleep(0.02)
        self.stop()
        raise RuntimeError("%s did not answer within the limit; see the logs in %s" % (what, self.folder))

    def start(self, timeout_s=10.0):
        self.stop()  # whatever is left of an earlier start
        for sub in ("runtime", "state", "config"):
            os.makedirs(os.path.join(self.folder, sub), mode=0o700, exist_ok=True)
        configuration = self.write_configuration()
        deadline = time.monotonic() + timeout_s
        if self.kind == "pulseaudio":
            self.process = self.launch(
                ["pulseaudio", "-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1", "--use-pid-file=false",
                 "--realtime=false", "--high-priority=false", "--no-cpu-limit=true", "--disallow-exit=true",
                 "-F", configuration], "pulseaudio.log")
        else:
            # WirePlumber needs the daemon's socket when it starts, and ends when the daemon does.
            self.process = self.launch(["pipewire", "-c", configuration], "pipewire.log")
            self.wait_until(lambda: accepts(os.path.join(self.runtime, "pipewire-0")), deadline, "pipewire")
            self.launch(["wireplumber"], "wireplumber.log")
        # It played into the sink by the time this probe asked, or a little after.
        self.accepting_ns = self.wait_until(self.plays_into_sink, deadline, self.name)

    def stop(self):
        for process in reversed(self.processes):
            stop_process(process)
        self.processes = []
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
