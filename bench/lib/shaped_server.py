#!/usr/bin/env python3
"""An HTTP server on 127.0.0.1 whose link can be made slow, stall or break, for the net benchmarks.

Serves the files it is given by name, with byte ranges (206 and Content-Range), the content type
their names say, and Connection: close. The query of an address shapes its answers:

  rate=BYTES        bytes per second of body, paced in 10 ms steps (none: as fast as possible)
  stall_at=OFFSET   once the body reaches this byte of the file, wait stall_s seconds, once
  stall_s=SECONDS
  drop_at=OFFSET    close the connection once the body reaches this byte of the file, once
  refuse=1          after that drop, close every later request for the address unanswered

"Once" is per address: the path with its query, so adding e.g. &n=7 makes a fresh one.

--link-rate BYTES makes the server one link all its connections share, as a user's access link
is: their bodies together go out at BYTES a second, a step of 10 ms at a time, taken in turn (a
rate= of an address paces its own answers within that as well).

  shaped_server.py --serve NAME=FILE [--serve ...] --port-file PATH [--log PATH] [--link-rate BYTES]

The log has lines per request: its time (CLOCK_MONOTONIC, s), the address, the range asked and
what was done; the last one for an answer with a body ends "; body N bytes": what went out of it,
however it ended, so that the bytes fetched of an address can be totalled.
"""

import argparse
import mimetypes
import os
import re
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

PACE_STEPS_PER_SECOND = 100


class Link:
    """The one pipe every connection shares: a token bucket of `rate` bytes a second that holds a
    step's worth at most, handed out a step at a time in the order asked. A connection asks for its
    next step only once it has sent the last, so that concurrent answers take turns and share the
    rate about evenly, as TCP flows through one bottleneck do; one that stalls, or whose client
    stops reading, holds no tokens meanwhile and leaves the whole rate to the others."""

    def __init__(self, rate):
        self.rate = rate
        self.step = max(1, int(rate / PACE_STEPS_PER_SECOND))
        self.lock = threading.Lock()
        self.free_at = time.monotonic()  # when what was handed out so far has gone through

    def wait_for(self, count):
        """Returns once the link has carried `count` more bytes (a step at most) for the caller."""
        with self.lock:
            # An idle link has filled the bucket, one step at most: no burst saved up for later.
            start = max(self.free_at, time.monotonic() - self.step / self.rate)
            self.free_at = start + count / self.rate
            until = self.free_at
        delay = until - time.monotonic()
        if delay > 0:
            time.sleep(delay)


class Shaping:
    """What an address's query asks for, and what already happened to the address."""

    def __init__(self, query):
        values = {key: items[-1] for key, items in parse_qs(query).items()}
        self.rate = float(values["rate"]) if "rate" in values else None
        self.stall_at = int(values["stall_at"]) if "stall_at" in values else None
        self.stall_s = float(values.get("stall_s", "0"))
        self.drop_at = int(values["drop_at"]) if "drop_at" in values else None
        self.refuse = values.get("refuse") == "1"
        self.stalled = False
        self.dropped = False


class State:
    def __init__(self, files, log, link):
        self.files = files
        self.log = log
        self.link = link
        self.lock = threading.Lock()
        self.addresses = {}

    def shaping(self, path, query):
        with self.lock:
            key = path + "?" + query
            if key not in self.addresses:
                self.addresses[key] = Shaping(query)
            return self.addresses[key]

    def note(self, line):
        if self.log is None:
            return
        with self.lock:
            self.log.write("%.3f %s\n" % (time.monotonic(), line))
            self.log.flush()


RANGE = re.compile(r"bytes=(\d*)-(\d*)$")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "shaped"
    sys_version = ""

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.answer(head_only=False)

    def do_HEAD(self):
        self.answer(head_only=True)

    def answer(self, head_only):
        state = self.server.state
        parts = urlsplit(self.path)
        body = state.files.get(parts.path.lstrip("/"))
        asked = self.headers.get("Range", "")
        if body is None:
            state.note("%s %s 404" % (self.path, asked))
            self.send_plain(404, b"not found")
            return
        shaping = state.shaping(parts.path, parts.query)
        with state.lock:
            refused = shaping.dropped and shaping.refuse
        if refused:
            state.note("%s %s refused" % (self.path, asked))
            self.close_now()
            return
        first, last = 0, len(body) - 1
        match = RANGE.match(asked.strip())
        if match and (match.group(1) or match.group(2)):
            if match.group(1):
                first = int(match.group(1))
                if match.group(2):
                    last = min(last, int(match.group(2)))
            else:  # the last N bytes
                first = max(0, len(body) - int(match.group(2)))
            if first > last:
                state.note("%s %s 416" % (self.path, asked))
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % len(body))
                self.send_header("Content-Length", "0")
                self.send_header("Connection", "close")
                self.end_headers()
                return
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, len(body)))
        else:
            match = None
            self.send_response(200)
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Type", mimetypes.guess_type(parts.path)[0] or "application/octet-stream")
        self.send_header("Content-Length", str(last - first + 1))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        state.note("%s %s %d %d-%d" % (self.path, asked, 206 if match else 200, first, last))
        if head_only:
            return
        progress = [first]  # how far the body went out, for an answer the client cuts short
        try:
            outcome = self.send_shaped(body, first, last + 1, shaping, progress)
        except (BrokenPipeError, ConnectionResetError):
            outcome = "closed by the client at %d" % progress[0]
        state.note("%s %s; body %d bytes" % (self.path, outcome, progress[0] - first))

    def send_shaped(self, body, begin, end, shaping, progress):
        """Sends body[begin:end] as the shaping and the shared link say, keeping progress[0] at the
        end of what went out; returns what happened."""
        state = self.server.state
        step = len(body) if shaping.rate is None else max(1, int(shaping.rate / PACE_STEPS_PER_SECOND))
        if state.link is not None:
            # Turns of one size, or a connection of small steps would get less of the link.
            step = state.link.step
        started = time.monotonic()
        sent = 0  # paced bytes: the schedule after a stall starts again from its end
        at = begin
        while at < end:
            stop = min(end, at + step)
            with state.lock:
                stall = shaping.stall_at is not None and not shaping.stalled and at <= shaping.stall_at < stop
                drop = shaping.drop_at is not None and not shaping.dropped and at <= shaping.drop_at < stop
                if stall:
                    shaping.stalled = True
                    stop = shaping.stall_at
                if drop:
                    shaping.dropped = True
                    stop = shaping.drop_at
            if stop > at:
                if state.link is not None:
                    state.link.wait_for(stop - at)
                self.wfile.write(body[at:stop])
                sent += stop - at
                at = stop
                progress[0] = at
            if drop:
                self.wfile.flush()
                self.close_now()
                return "dropped at %d" % at
            if stall:
                self.wfile.flush()
                state.note("%s stalling at %d for %.1f s" % (self.path, at, shaping.stall_s))
                time.sleep(shaping.stall_s)
                started = time.monotonic()
                sent = 0
                continue
            if shaping.rate is not None:
                delay = started + sent / shaping.rate - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
        self.wfile.flush()
        return "sent to %d" % at

    def send_plain(self, status, text):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(text)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(text)
        self.close_connection = True

    def close_now(self):
        """Ends the connection at once, as a broken link would, without an answer."""
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # a client that went away mid-answer is normal here


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--serve", action="append", default=[], metavar="NAME=FILE")
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log")
    parser.add_argument("--link-rate", type=float, metavar="BYTES",
                        help="one link of BYTES a second shared by every connection")
    options = parser.parse_args()
    files = {}
    for item in options.serve:
        name, _, path = item.partition("=")
        with open(path, "rb") as file:
            files[name] = file.read()
    log = open(options.log, "a", encoding="utf-8") if options.log else None
    server = Server(("127.0.0.1", 0), Handler)
    link = Link(options.link_rate) if options.link_rate else None
    server.state = State(files, log, link)
    if link is not None:
        server.state.note("link %d bytes a second, shared" % link.rate)
    partial = options.port_file + ".partial"
    with open(partial, "w", encoding="ascii") as file:
        file.write(str(server.server_address[1]))
    os.replace(partial, options.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
