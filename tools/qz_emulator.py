#!/usr/bin/python3
"""Local stand-in for the QQ Zone music-list service and the soso music search.

The application reaches it through http_proxy, so requests arrive in absolute
form (GET http://host/path?query). Everything is answered in GBK, the code
page of the real services, and every request line is logged for tests.
Standard library only.
"""

import argparse
import array
import math
import os
import random
import sys
import time
import threading
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote_to_bytes

CODEC = "gbk"
CLIP_HOST = "http://music.demo.invalid/clips/"
LIST_PATH = "/fcg-bin/fcgi_agent_zhenghe.fcg"
SEARCH_PATH = "/music.cgi"
CLIP_PREFIX = "/clips/"

# ---------------------------------------------------------------------------
# Field encoding, as the real service writes it


def entity(ch):
    return "&#%d;" % ord(ch)


def encode_chars(text, chars):
    return "".join(entity(c) if c in chars else c for c in text)


def encode_address(url):
    return encode_chars(url, ":._-")


# ---------------------------------------------------------------------------
# Sample accounts

# Each song: (title, singer, address, note) exactly as they stand in the answer.
# Decoded values are listed in tools/README.md.
SHOWCASE_SONGS = [
    ("月光下的歌", "林小雨", encode_address(CLIP_HOST + "moonlight.wav"), "今晚的月亮很圆，送给晚归的你"),
    ("春天的信", "陈家乐", encode_address(CLIP_HOST + "spring_letter-01.wav"), "写给春天&#13;&#10;也写给你"),
    ("你还好吗&#63;", "王晓晨", encode_address(CLIP_HOST + "how_are_you.wav"), "It&#39;s been a long time 好久不见"),
    # Left raw on purpose: the client must cope with plain addresses as well.
    ("海边的风", "赵一帆", CLIP_HOST + "sea-breeze.wav", ""),
    ("旧时光", "周末乐队", encode_address(CLIP_HOST + "gone.mp3"), "这首歌的地址已经失效"),
    ("坏掉的歌", "无名氏", encode_address(CLIP_HOST + "broken.mp3"), "纠错也救不了它"),
]

# Title and singer whose search answer carries a usable replacement address.
FIXABLE = ("旧时光", "周末乐队")
FIXED_ADDRESS = CLIP_HOST + "fixed.wav"
# Title whose search answer is rejected by the client ("<html>" inside the address).
REJECTED_TITLE = "坏掉的歌"

ACCOUNTS_LINE = (
    "sample QQ numbers: 10001 = six songs (entities, a note-less song, "
    "two dead addresses: 旧时光 is fixed by smart correction, 坏掉的歌 is not); "
    "10002 = no music; 10003 = 10,000 songs (benchmark); 10004 = a song whose address is a "
    "local file (download refuses it); 10009 = answers only after a minute (closing while "
    "fetching); any other number = no music"
)

# Answers this late, so that the window can be closed while a worker still waits.
SLOW_UIN = b"10009"
SLOW_SECONDS = 60

NO_MUSIC = "<qqmusic><minemusic>0</minemusic></qqmusic>".encode(CODEC)


def song_record(title, singer, address, note):
    return (
        "<minemusic>"
        "<xsong_name><![CDATA[%s ]]></xsong_name>"
        "<xsinger_name><![CDATA[%s ]]></xsinger_name>"
        "<xsong_url><![CDATA[%s ]]></xsong_url>"
        "<xdesc><![CDATA[%s ]]></xdesc>"
        "</minemusic>" % (title, singer, address, note)
    )


def music_list(uin, songs):
    """Songs land in pieces 3..n-1 when the answer is split at "minemusic"."""
    parts = [
        '<?xml version="1.0" encoding="GBK"?><qqmusic>',
        "<minemusic><uin>%s</uin></minemusic>" % uin,
        "<minemusic><songs>",
    ]
    parts.extend(song_record(*song) for song in songs)
    parts.append("</songs><minemusic>end</minemusic></qqmusic>")
    return "".join(parts).encode(CODEC)


# Deterministic benchmark account -------------------------------------------

HANZI = (
    "爱安白百半包北被本比边别病不才菜草长常唱车晨城出春从村大带单当到道的灯地点电东冬动都读对"
    "多儿二发方飞分风夫服福高歌个给跟更工光广归国过海好和河黑很红后花话欢回会火机家见江将"
    "叫今金进经静九久酒旧就开看可客空口快蓝老乐了冷里力丽脸两林流六路绿妈马满忙么美门梦米"
    "面明名那男南难你年鸟您女朋片平七期起千前强桥青轻晴情秋去人日如三色山上少谁身深生声时"
    "诗十世是手书水说思四送他她太天听同头晚万王为未文问我无五午西希夕喜下夏先想向小笑心新"
    "信星行秀雪雨语远月云在早怎站张找这真正知只中钟重周主住字走最昨左作坐"
)
SURNAMES = "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾萧田董袁潘蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦方白邹孟熊秦邱江尹薛"
NOTE_MARKS = "，。！、"
# Clip names only (the server serves any *.wav), of varied length like real addresses.
BENCH_FOLDERS = ["b", "bgm", "bench", "upload", "qz_bgm2010"]


def bench_songs(count=10000, seed=10003):
    rng = random.Random(seed)

    def hanzi(n):
        return "".join(rng.choice(HANZI) for _ in range(n))

    songs = []
    for i in range(1, count + 1):
        title = hanzi(rng.randint(2, 8))
        if rng.random() < 0.03:
            title += "(Live)"
        if rng.random() < 0.02:
            title = "It's " + title
        title = encode_chars(title, "'()")

        if rng.random() < 0.1:
            singer = hanzi(rng.randint(2, 3)) + rng.choice(["乐队", "组合"])
        else:
            singer = rng.choice(SURNAMES) + hanzi(rng.randint(1, 2))

        address = encode_address(
            "http://stream%d.music.demo.invalid/clips/%s-%05d_%08x.wav"
            % (rng.randint(1, 9), rng.choice(BENCH_FOLDERS), i, rng.getrandbits(32))
        )

        note = ""
        if rng.random() >= 0.25:
            words = []
            for _ in range(rng.randint(1, 6)):
                words.append(hanzi(rng.randint(4, 14)))
                words.append(rng.choice(NOTE_MARKS))
            note = "".join(words)
            if rng.random() < 0.05:
                note = note[: len(note) // 2] + "&#13;&#10;" + note[len(note) // 2 :]
            if rng.random() < 0.03:
                note += "That&#39;s it&#63;"
        songs.append((title, singer, address, note))
    return songs


ACCOUNTS = {
    b"10001": music_list("10001", SHOWCASE_SONGS),
    b"10002": NO_MUSIC,
    b"10003": music_list("10003", bench_songs()),
    b"10004": music_list(
        "10004", [("本地文件", "未知", "file:///etc/passwd", "不该被打开的地址")]
    ),
}


def query_value(query, key):
    """Raw (still percent-encoded) value of key; the app sends keys in a fixed order."""
    for part in query.split(b"&"):
        if part.startswith(key + b"="):
            return part[len(key) + 1 :]
    return None


def answer_music_list(query):
    uin = unquote_to_bytes(query_value(query, b"UIN") or b"")
    if uin == SLOW_UIN:
        time.sleep(SLOW_SECONDS)
    return ACCOUNTS.get(uin, NO_MUSIC)


# ---------------------------------------------------------------------------
# Search pages

PAGE_HEAD = (
    '<html><head><meta http-equiv="Content-Type" content="text/html; charset=gbk">'
    "<title>搜搜音乐 - %s</title></head><body>"
    '<div class="nav">首页&nbsp;|&nbsp;歌曲&nbsp;|&nbsp;歌手</div>'
)
PAGE_TAIL = "</body></html>"


def search_page(title, singer):
    head = PAGE_HEAD % title
    if (title, singer) == FIXABLE:
        # Two markers: the client must take the first one.
        body = (
            '<p>找到 2 首相关歌曲</p><ul><li><a href="#" data="%s|%s|$|%s;|128|mp3">试听</a></li>'
            '<li><a href="#" data="%s|%s|$|%s;|64|wav">试听</a></li></ul>'
            % (title, singer, FIXED_ADDRESS, title, singer, CLIP_HOST + "second.wav")
        )
    elif title == REJECTED_TITLE:
        body = '<p>找到 1 首相关歌曲</p><ul><li data="%s|$|http://error.demo.invalid/<html>;">失效</li></ul>' % title
    else:
        body = "<p>没有找到与“%s”相关的歌曲。</p>" % title
    return (head + body + PAGE_TAIL).encode(CODEC, "replace")


def answer_search(query):
    # w is the last key and its value may hold '&' or '=' raw, so take everything after it.
    raw = b""
    if query.startswith(b"w="):
        raw = query[2:]
    else:
        at = query.find(b"&w=")
        if at >= 0:
            raw = query[at + 3 :]
    words = unquote_to_bytes(raw).decode(CODEC, "replace")
    title, _, singer = words.partition(" ")
    return search_page(title, singer)


# ---------------------------------------------------------------------------
# Audio clips

RATE = 22050
NOTE_SECONDS = 0.35
# Major-scale steps of a short tune; the base pitch depends on the clip name.
TUNE = [0, 2, 4, 5, 7, 5, 4, 2, 0]
CLIP_NAME_CHARS = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-")


def synthesize(name):
    base = 220.0 * 2 ** ((zlib.crc32(name.encode()) % 24) / 12)
    per_note = int(RATE * NOTE_SECONDS)
    fade = int(RATE * 0.02)
    samples = array.array("h")
    for step in TUNE:
        freq = base * 2 ** (step / 12)
        k = 2 * math.pi * freq / RATE
        for t in range(per_note):
            gain = min(1.0, t / fade, (per_note - t) / fade)
            samples.append(int(9000 * gain * math.sin(k * t)))
    if sys.byteorder == "big":
        samples.byteswap()
    data = samples.tobytes()
    header = b"".join(
        [
            b"RIFF",
            (36 + len(data)).to_bytes(4, "little"),
            b"WAVEfmt ",
            (16).to_bytes(4, "little"),
            (1).to_bytes(2, "little"),  # PCM
            (1).to_bytes(2, "little"),  # mono
            RATE.to_bytes(4, "little"),
            (RATE * 2).to_bytes(4, "little"),
            (2).to_bytes(2, "little"),
            (16).to_bytes(2, "little"),
            b"data",
            len(data).to_bytes(4, "little"),
        ]
    )
    return header + data


_clip_cache = {}
_clip_lock = threading.Lock()


def clip(name):
    """WAV bytes for a clip name, or None for a dead one (anything not .wav)."""
    if not name.endswith(".wav") or not set(name) <= CLIP_NAME_CHARS:
        return None
    with _clip_lock:
        data = _clip_cache.get(name)
        if data is None:
            if len(_clip_cache) >= 64:
                _clip_cache.clear()
            data = _clip_cache[name] = synthesize(name)
        return data


def parse_range(header, size):
    """(start, end) inclusive for one "bytes=" range, "all" to ignore it, None if unsatisfiable."""
    if not header or not header.startswith("bytes=") or "," in header:
        return "all"
    first, sep, last = header[6:].strip().partition("-")
    if not sep:
        return "all"
    try:
        if first == "":
            length = int(last)
            if length <= 0:
                return None
            return max(0, size - length), size - 1
        start = int(first)
        end = int(last) if last else size - 1
    except ValueError:
        return "all"
    if start >= size or end < start:
        return None
    return start, min(end, size - 1)


# ---------------------------------------------------------------------------
# Server


class RequestLog:
    def __init__(self, path):
        self._lock = threading.Lock()
        # latin-1 both ways, so the file holds the request line's bytes unchanged.
        self._file = open(path, "a", encoding="latin-1", newline="\n") if path else None

    def write(self, line):
        if self._file is None:
            return
        with self._lock:
            self._file.write(line + "\n")
            self._file.flush()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    request_log = RequestLog(None)

    def parse_request(self):
        self.request_log.write(str(self.raw_requestline, "iso-8859-1").rstrip("\r\n"))
        return super().parse_request()

    def log_message(self, *args):
        pass

    def version_string(self):
        return "qz-emulator"

    def do_GET(self):
        self.route(head_only=False)

    def do_HEAD(self):
        self.route(head_only=True)

    def route(self, head_only):
        target = self.path.encode("iso-8859-1")
        if target.lower().startswith(b"http://"):
            # Absolute form through the proxy; split by hand, urlsplit refuses raw 8-bit bytes.
            slash = target.find(b"/", 7)
            target = target[slash:] if slash >= 0 else b"/"
        path, _, query = target.partition(b"?")

        if path == LIST_PATH.encode():
            self.send(200, "text/xml; charset=GBK", answer_music_list(query), head_only)
        elif path == SEARCH_PATH.encode():
            self.send(200, "text/html; charset=GBK", answer_search(query), head_only)
        elif path.startswith(CLIP_PREFIX.encode()):
            self.send_clip(path[len(CLIP_PREFIX) :].decode("iso-8859-1"), head_only)
        else:
            self.send(404, "text/plain", b"not found\n", head_only)

    def send_clip(self, name, head_only):
        data = clip(name)
        if data is None:
            self.send(404, "text/plain", b"no such clip\n", head_only)
            return
        span = parse_range(self.headers.get("Range"), len(data))
        if span is None:
            self.send(416, "text/plain", b"", head_only, {"Content-Range": "bytes */%d" % len(data)})
        elif span == "all":
            self.send(200, "audio/wav", data, head_only, {"Accept-Ranges": "bytes"})
        else:
            start, end = span
            extra = {"Accept-Ranges": "bytes", "Content-Range": "bytes %d-%d/%d" % (start, end, len(data))}
            self.send(206, "audio/wav", data[start : end + 1], head_only, extra)

    def send(self, status, content_type, body, head_only, extra=None):
        try:
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            for key, value in (extra or {}).items():
                self.send_header(key, value)
            self.end_headers()
            if not head_only:
                self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            # Players drop connections mid-clip all the time.
            self.close_connection = True


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass


def write_port_file(path, port):
    tmp = "%s.%d.tmp" % (path, os.getpid())
    with open(tmp, "w", encoding="ascii") as f:
        f.write("%d\n" % port)
    os.replace(tmp, path)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8080, help="port on 127.0.0.1 (0 = any free one)")
    parser.add_argument("--log", help="append every request line to this file")
    parser.add_argument("--port-file", help="write the chosen port here once listening")
    parser.add_argument("--print-answer", metavar="UIN",
                        help="write the list answer served for UIN to stdout and end, serving nothing")
    args = parser.parse_args(argv)

    if args.print_answer is not None:
        # The benchmarks read the 10,000-song answer here, so that what they parse and fill is
        # byte for byte what the fetch benchmarks download.
        sys.stdout.buffer.write(ACCOUNTS.get(args.print_answer.encode(), NO_MUSIC))
        sys.stdout.buffer.flush()
        return

    Handler.request_log = RequestLog(args.log)
    server = Server(("127.0.0.1", args.port), Handler)
    port = server.server_address[1]
    sys.stdout.reconfigure(errors="replace")  # a C locale must not stop the server
    print(
        "qz_emulator on http_proxy=http://127.0.0.1:%d; %s" % (port, ACCOUNTS_LINE),
        flush=True,
    )
    if args.port_file:
        write_port_file(args.port_file, port)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
