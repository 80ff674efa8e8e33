"""A private D-Bus session bus, and a client connected to it once, so that a method call later
costs one write: a desktop's sound menu is connected before its user presses anything. The client
knows enough of the protocol for calls without arguments on a unix socket bus, with EXTERNAL
authentication.
"""

import os
import socket
import struct
import subprocess

from .processes import die_with_parent, stop_process

METHOD_CALL, METHOD_RETURN, ERROR = 1, 2, 3
FIELD_CODES = {"path": (1, "o"), "interface": (2, "s"), "member": (3, "s"), "destination": (6, "s")}
REPLY_SERIAL = 5


def pad(data, boundary):
    return data + b"\0" * (-len(data) % boundary)


def header_fields(fields):
    """The header's a(yv): each field a struct (aligned to 8) of its code and a variant."""
    data = b""
    for name, value in fields.items():
        code, signature = FIELD_CODES[name]
        data = pad(data, 8)
        data += struct.pack("<BB", code, 1) + signature.encode() + b"\0"
        text = value.encode()
        data = pad(data, 4) + struct.pack("<I", len(text)) + text + b"\0"
    return data


class BusClient:
    def __init__(self, address):
        path = dict(part.split("=", 1) for part in address.split(":", 1)[1].split(","))["path"]
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.settimeout(10)
        self.socket.connect(path)
        self.buffer = b""
        self.serial = 0
        self.socket.sendall(b"\0AUTH EXTERNAL " + str(os.getuid()).encode().hex().encode() + b"\r\n")
        if not self.line().startswith(b"OK "):
            raise RuntimeError("the bus refused the connection")
        self.socket.sendall(b"BEGIN\r\n")
        self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello")

    def line(self):
        while b"\r\n" not in self.buffer:
            self.receive()
        line, self.buffer = self.buffer.split(b"\r\n", 1)
        return line

    def receive(self):
        block = self.socket.recv(65536)
        if not block:
            raise RuntimeError("the bus closed the connection")
        self.buffer += block

    def send(self, destination, path, interface, member):
        """Sends the call; returns its serial. The caller waits for the answer with answer()."""
        self.serial += 1
        fields = header_fields({"path": path, "interface": interface, "member": member,
                                "destination": destination})
        message = struct.pack("<cBBBIII", b"l", METHOD_CALL, 0, 1, 0, self.serial, len(fields)) + fields
        self.socket.sendall(pad(message, 8))
        return self.serial

    def answer(self, serial):
        """Reads messages until the return or error of call `serial`; true for a return."""
        while True:
            while len(self.buffer) < 16:
                self.receive()
            order = "<" if self.buffer[0:1] == b"l" else ">"
            kind, body_length, fields_length = self.buffer[1], *struct.unpack(order + "I4xI", self.buffer[4:16])
            total = 16 + fields_length + (-(16 + fields_length) % 8) + body_length
            while len(self.buffer) < total:
                self.receive()
            message, self.buffer = self.buffer[:total], self.buffer[total:]
            if kind in (METHOD_RETURN, ERROR) and self.reply_serial(message, order, fields_length) == serial:
                return kind == METHOD_RETURN

    @staticmethod
    def reply_serial(message, order, fields_length):
        at, end = 16, 16 + fields_length
        while at < end:
            at += -at % 8
            code, signature_length = message[at], message[at + 1]
            signature = message[at + 2:at + 2 + signature_length].decode()
            at += 3 + signature_length
            if signature in ("u", "s", "o"):
                at += -at % 4
                value = struct.unpack(order + "I", message[at:at + 4])[0]
                at += 4
                if signature != "u":
                    at += value + 1
                elif code == REPLY_SERIAL:
                    return value
            elif signature == "g":
                at += message[at] + 2
            else:
                return None
        return None

    def call(self, destination, path, interface, member):
        if not self.answer(self.send(destination, path, interface, member)):
            raise RuntimeError("%s.%s failed" % (interface, member))

    def close(self):
        self.socket.close()


class SessionBus:
    """dbus-daemon on a socket in `folder`, for the player's MPRIS service and its client."""

    def __init__(self, folder):
        self.socket = os.path.join(folder, "bus")
        self.process = None
        self.address = None

    def start(self):
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
             "--address=unix:path=" + self.socket],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            preexec_fn=die_with_parent)
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon gave no address")

    def env(self, env):
        return dict(env, DBUS_SESSION_BUS_ADDRESS=self.address)

    def stop(self):
        stop_process(self.process)
