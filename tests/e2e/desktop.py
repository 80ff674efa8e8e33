"""A real X display (Xvfb) with the emulator and qzmusic on it, driven by xdotool and xclip."""

import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "bench"))
from lib.sound_server import SoundServer  # noqa: E402  (the benchmarks' private PulseAudio)

EMULATOR = ROOT / "tools" / "qz_emulator.py"
WINDOW_TITLE = "QQ空间音乐"
PATIENCE = 20  # seconds; a safety limit for waits, never a measured figure


def wait_for(condition, what, timeout=PATIENCE):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


class Display:
    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            self.name = ":" + numbers.readline().strip()

    def close(self):
        self.process.terminate()
        self.process.wait()


class Emulator:
    def __init__(self, folder):
        self.log = Path(folder) / "requests.log"
        port_file = Path(folder) / "port"
        self.process = subprocess.Popen(
            ["python3", str(EMULATOR), "--port", "0", "--port-file", str(port_file),
             "--log", str(self.log)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.port = int(wait_for(lambda: port_file.exists() and port_file.read_text(), "emulator"))

    def requests(self):
        """The request lines as raw bytes, in the order they arrived."""
        if not self.log.exists():
            return []
        return self.log.read_bytes().splitlines()

    def wait_for_request(self, line):
        return wait_for(lambda: line in self.requests(), "request " + repr(line))

    def close(self):
        self.process.terminate()
        self.process.wait()


class App:
    """qzmusic on the display, its requests routed to the emulator, its browser a recorder."""

    def __init__(self, binary, display, emulator, folder, sound):
        self.display = display
        self.opened = Path(folder) / "browser.log"
        browser = Path(folder) / "browser"
        browser.write_text('#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\n' % self.opened)
        browser.chmod(0o755)
        # A sound server of its own, as a user has one: without it the song waits for sound.
        env = {k: v for k, v in sound.env().items() if "proxy" not in k.lower()}
        env.update(DISPLAY=display.name, http_proxy="http://127.0.0.1:%d" % emulator.port,
                   BROWSER=str(browser), XDG_RUNTIME_DIR=folder, QT_QPA_PLATFORM="xcb")
        self.env = env
        self.process = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.window = self.find_window(WINDOW_TITLE)

    # xdotool and xclip on this display
    def tool(self, *args, check=True):
        result = subprocess.run(list(args), env=self.env, capture_output=True, timeout=PATIENCE)
        if check and result.returncode != 0:
            raise AssertionError("%s failed: %s" % (args, result.stderr.decode()))
        return result.stdout.decode()

    def visible_windows(self, title):
        return self.tool("xdotool", "search", "--onlyvisible", "--name", "^%s$" % title,
                         check=False).split()

    def find_window(self, title):
        return wait_for(lambda: (self.visible_windows(title) or [None])[-1], "window " + title)

    def new_window(self, action, title="", besides=(), timeout=PATIENCE):
        """Runs `action` and waits for a window of that title to show that was not shown before
        (nor is one of `besides`). The popup menu and a box without a title of its own have an
        empty name, like the root window."""
        before = set(self.visible_windows(title))
        action()

        def appeared():
            shown = self.visible_windows(title)
            return next((w for w in shown if w not in before and w not in besides), None)
        return wait_for(appeared, "a new window titled %r" % title, timeout)

    def focus(self, window_id):
        self.tool("xdotool", "windowfocus", "--sync", window_id)

    def click(self, x, y, double=False):
        """A click at (x, y) of the main window's client area."""
        self.tool("xdotool", "mousemove", "--window", self.window, str(x), str(y))
        self.tool("xdotool", "click", *(["--repeat", "2", "--delay", "80"] if double else []), "1")

    def keys(self, *names):
        self.tool("xdotool", "key", "--delay", "60", *names)

    def type(self, text):
        self.tool("xdotool", "type", "--delay", "30", text)

    def clipboard(self):
        return subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env,
                              capture_output=True, timeout=PATIENCE).stdout

    def answer_box(self, box, title, key="Return"):
        self.focus(box)
        self.keys(key)
        wait_for(lambda: box not in self.visible_windows(title), "the box to close")

    def choose_from_row_menu(self, entry, key="Menu", timeout=PATIENCE):
        """Opens the row menu from the keyboard and picks its entry-th command (from 1).
        Gives the menu's window, or None when no menu opened within `timeout` (no row is
        selected)."""
        try:
            menu = self.new_window(lambda: self.keys(key), timeout=timeout)
        except AssertionError:
            return None
        self.keys(*["Down"] * entry, "Return")
        return menu

    def browser_opens(self):
        return self.opened.read_text().splitlines() if self.opened.exists() else []

    def close_window(self):
        """What a window manager's close button does: WM_DELETE_WINDOW."""
        close_window(self.display.name, int(self.window))

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]  # XEvent is 192 bytes


def close_window(display_name, window):
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(display_name.encode())
    event = _ClientMessage()
    event.type = 33  # ClientMessage
    event.window = window
    event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.format = 32
    event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


class Session:
    """Everything one test needs, torn down in reverse."""

    def __init__(self, binary):
        self.folder = tempfile.mkdtemp(prefix="qzmusic-e2e-")
        self.display = Display()
        self.emulator = Emulator(self.folder)
        self.sound = SoundServer(os.path.join(self.folder, "sound"))
        self.sound.start()
        self.app = App(binary, self.display, self.emulator, self.folder, self.sound)

    def close(self):
        self.app.close()
        self.sound.stop()
        self.emulator.close()
        self.display.close()
        shutil.rmtree(self.folder, ignore_errors=True)
