#!/usr/bin/env python3
"""Runs a test binary under GStreamer's leaks tracer and fails when, at its end, an object or a
message is still alive that tests/gst-leaks.supp does not explain. The binary must end GStreamer
itself (support/media_test_main.h): the tracer lists what is alive at gst_deinit.

    gst_leak_check.py TEST_BINARY [ARGUMENTS...]
"""

import os
import re
import subprocess
import sys
from pathlib import Path

SUPPRESSIONS = Path(__file__).resolve().parents[1] / "gst-leaks.supp"
ALIVE = re.compile(r"object-alive, type-name=\(string\)(?P<type>[^,]*), address=\(gpointer\)"
                   r"0x[0-9a-f]+, description=\(string\)(?P<description>.*?), ref-count=\(uint\)")


def explained():
    """The (type, description) pairs of the suppressions file."""
    pairs = set()
    for line in SUPPRESSIONS.read_text(encoding="utf-8").splitlines():
        if line.strip() and not line.startswith("#"):
            type_name, description = line.split(None, 1)
            pairs.add((type_name, description.strip()))
    return pairs


def main():
    environment = dict(os.environ, GST_TRACERS="leaks", GST_DEBUG="GST_TRACER:7",
                       GST_DEBUG_NO_COLOR="1")
    result = subprocess.run(sys.argv[1:], env=environment, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, errors="replace")
    known = explained()
    alive = []
    for line in result.stdout.splitlines():
        found = ALIVE.search(line)
        if found:
            if (found["type"], found["description"]) not in known:
                alive.append("%s %s" % (found["type"], found["description"]))
        elif "GST_TRACER" not in line:  # the tracer's own chatter stays out of the log
            print(line)
    for leak in alive:
        print("alive at the end:", leak)
    if alive:
        print("%d GStreamer objects or messages were never released" % len(alive))
        return 1
    return result.returncode


if __name__ == "__main__":
    sys.exit(main())
