"""bench/lib/shaped_server.py run for a driver: the songs served on 127.0.0.1, unshaped or over one
link that all the connections to a server share, as a user's access link is shared by all the
program's fetches; and what its log says was asked for and sent."""

import os
import subprocess
import sys
import time

from . import media
from .processes import die_with_parent, stop_process

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "shaped_server.py")


class LinkServer:
    """The server in a process of its own. With `link_rate`, every connection to it shares one
    link of that many bytes a second; `name` keeps its port file and log apart from other servers'
    in `folder`."""

    def __init__(self, folder, files, link_rate=None, name="link"):
        self.log_path = os.path.join(folder, name + ".log")
        port_file = os.path.join(folder, name + ".port")
        for stale in (port_file, self.log_path):  # from an earlier run in the same folder
            if os.path.exists(stale):
                os.remove(stale)
        command = [sys.executable, SERVER, "--port-file", port_file, "--log", self.log_path]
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

    def asked_since(self, url, since_s):
        """Whether a request for `url` came after `since_s` (CLOCK_MONOTONIC seconds)."""
        return any(float(line.partition(" ")[0]) > since_s for line in self.requests(url))

    def sent_whole_since(self, url, since_s):
        """Whether `url` went out whole in one answer that ended after `since_s`."""
        for line in self.requests(url):
            at, _, rest = line.partition(" ")
            if " sent to " in rest and float(at) > since_s:
                return True
        return False

    def stop(self):
        stop_process(self.process)


class Links:
    """A driver's servers of `files` in `folder`: one unshaped, started with it, and one of its own
    for each figure that shares a link, all ended with it."""

    def __init__(self, folder, files):
        self.folder = folder
        self.files = files
        self.loopback = LinkServer(folder, files)
        self.shared = []

    def shared_link(self, byte_rate):
        """A server of its own, all of whose connections share one link of `byte_rate` bytes a
        second."""
        self.shared.append(LinkServer(self.folder, self.files, byte_rate, "link-%d" % (len(self.shared) + 1)))
        return self.shared[-1]

    def stop(self):
        self.loopback.stop()
        for link in self.shared:
            link.stop()


def clip_server(folder):
    """A server of its own for the play figures: clip.wav, a 3 s 440 Hz tone of 44.1 kHz mono, as
    the player tests' clip; any other name is a 404. Its base address is `base`."""
    path = media.write_wav(os.path.join(folder, "clip.wav"), media.tone(3, amplitude=8000 / 32767))
    server = LinkServer(folder, {"clip.wav": path}, name="clips")
    server.base = "http://127.0.0.1:%d/" % server.port
    return server


def served_as_named(paths):
    """{file name: path} of `paths`, as a server serves them."""
    return {os.path.basename(path): path for path in paths}
