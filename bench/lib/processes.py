"""The processes a driver starts, and the driver's own frame: every child ends with the driver,
however it ends; the harness runs as the program runs, on loopback; the figures go to stdout as
`name: value` lines, everything else to stderr."""

import argparse
import ctypes
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PR_SET_PDEATHSIG = 1
PROXY_VARIABLES = ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY")


def log(text):
    print(text, file=sys.stderr, flush=True)


def figure(name, value, form="%.2f"):
    print(("%s: " + form) % (name, value), flush=True)


def die_with_parent():
    """For Popen's preexec_fn: the child is ended when the driver ends, however it ends."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def stop_process(process, grace_s=3.0):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace_s)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def loopback_env(env, **more):
    """`env` without the proxies that would carry loopback addresses elsewhere, with `more`."""
    env = dict(env)
    for name in PROXY_VARIABLES:
        env.pop(name, None)
    env.update(more)
    return env


def figures_of(text):
    """The `name: value` lines of a harness's output, as numbers by name."""
    found = {}
    for line in text.splitlines():
        name, _, value = line.partition(": ")
        try:
            found[name] = float(value)
        except ValueError:
            pass
    return found


def run_for_figures(command, env, timeout_s=120):
    """Runs `command` to its end; its figures, and its wall time in seconds. Started as a shell
    starts a program (no preexec_fn, which would make Python fork its whole self instead of
    spawning): the wall time of a start-up is the figure; the timeout bounds it."""
    start = time.perf_counter()
    done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=timeout_s)
    wall_s = time.perf_counter() - start
    if done.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(command), done.returncode, done.stderr.strip()[-1000:]))
    return figures_of(done.stdout), wall_s


def fresh_runs(commands, runs, env, warm_runs=1):
    """Each of `commands` as a fresh process, in turn, `runs` times after `warm_runs` rounds that
    warm the page cache: for each, the list of (figures, wall seconds) of its runs."""
    results = [[] for _ in commands]
    for round_number in range(warm_runs + runs):
        for i, command in enumerate(commands):
            outcome = run_for_figures(command, env)
            if round_number >= warm_runs:
                results[i].append(outcome)
    return results


def median_of(runs, name):
    return statistics.median(found[name] for found, _ in runs)


class Events:
    """The harness's report lines: (CLOCK_MONOTONIC ns, event, detail)."""

    def __init__(self, text):
        self.lines = []
        for line in text.splitlines():
            parts = line.split(" ", 2)
            if len(parts) >= 2 and parts[0].isdigit():
                self.lines.append((int(parts[0]), parts[1], parts[2] if len(parts) > 2 else ""))

    def times(self, event, detail=None):
        return [t for t, name, more in self.lines if name == event and (detail is None or more == detail)]

    def addresses(self):
        """The SetUrl times of the addresses that are not a stop."""
        return [t for t, name, more in self.lines if name == "seturl" and more]

    def outcome(self):
        for name in ("ended", "error", "box", "limit"):
            if self.times(name):
                return name
        return "none"

    def summary(self, since_ns):
        shown = ["%s%s@%.2f" % (name, "=" + more if more else "", (t - since_ns) / 1e9)
                 for t, name, more in self.lines if name != "seturl"]
        return " ".join(shown[:40]) + (" ..." if len(shown) > 40 else "")


def run_harness(command, env, timeout_s):
    """Runs the harness to its end or `timeout_s`: (its Events, stdout, stderr, exit status)."""
    try:
        done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=timeout_s, preexec_fn=die_with_parent)
        output, problems, status = done.stdout, done.stderr, done.returncode
    except subprocess.TimeoutExpired as expired:
        output = expired.stdout.decode() if isinstance(expired.stdout, bytes) else (expired.stdout or "")
        problems, status = "%s ran past %d s and was ended" % (" ".join(command[:2]), timeout_s), -1
    return Events(output), output, problems, status


class LiveHarness:
    """The harness running, its lines collected as they come; with `answering`, its stdin is a
    pipe for say()."""

    def __init__(self, command, env, answering=False):
        self.process = subprocess.Popen(command, env=env,
                                        stdin=subprocess.PIPE if answering else subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                        preexec_fn=die_with_parent)
        self.lines = []
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            self.lines.append(line)

    def events(self):
        return Events("".join(self.lines))

    def wait_for(self, event, timeout_s, count=1):
        """Whether the harness has printed `event` `count` times within `timeout_s`."""
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline and self.process.poll() is None:
            if len(self.events().times(event)) >= count:
                return True
            time.sleep(0.01)
        return len(self.events().times(event)) >= count

    def say(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def stop(self):
        stop_process(self.process)
        self.reader.join(5)
        return self.process.stderr.read() if self.process.stderr else ""


def usage(pid):
    """What process `pid` holds: (open descriptors, threads, resident MB)."""
    with open("/proc/%d/status" % pid, encoding="ascii") as file:
        rss_kb = next(int(line.split()[1]) for line in file if line.startswith("VmRSS:"))
    return len(os.listdir("/proc/%d/fd" % pid)), len(os.listdir("/proc/%d/task" % pid)), rss_kb / 1024


def settled_usage(pid, limit_s=20.0, still_s=1.0, step_s=0.1):
    """usage() once its descriptor and thread counts have not moved for `still_s` (teardowns
    finish on threads of their own), `limit_s` at most."""
    last = usage(pid)
    still_since = time.monotonic()
    deadline = still_since + limit_s
    while time.monotonic() < deadline and time.monotonic() - still_since < still_s:
        time.sleep(step_s)
        now = usage(pid)
        if now[:2] != last[:2]:
            still_since = time.monotonic()
        last = now
    if time.monotonic() - still_since < still_s:
        log("counts of %d still moving after %.0f s" % (pid, limit_s))
    return last


def holdings(pid):
    """What process `pid` holds, by kind: its threads by name (and nice value, which a stream
    lowers to the least while it tears down), its descriptors by what they lead to."""
    held = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, task), encoding="utf-8", errors="replace") as file:
                name = file.read().strip()
            with open("/proc/%d/task/%s/stat" % (pid, task), encoding="ascii", errors="replace") as file:
                nice = int(file.read().rsplit(")", 1)[1].split()[16])
        except (FileNotFoundError, ProcessLookupError):  # the thread ended meanwhile
            continue
        kind = "thread " + name + (" (nice %d)" % nice if nice else "")
        held[kind] = held.get(kind, 0) + 1
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            kind = "fd " + os.readlink("/proc/%d/fd/%s" % (pid, fd)).split(":", 1)[0]
        except FileNotFoundError:
            continue
        held[kind] = held.get(kind, 0) + 1
    return held


class Display:
    """A private Xvfb display with no window manager."""

    def __init__(self, screen="1280x1024x24"):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", screen, "-nolisten", "tcp"],
            pass_fds=(write,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        os.close(write)
        with os.fdopen(read) as numbers:
            self.name = ":" + numbers.readline().strip()

    def stop(self):
        stop_process(self.process)


def needs(driver, tools):
    """False, and said, when a tool the driver runs is not installed."""
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        log("%s: needs %s (scripts/setup)" % (driver, ", ".join(missing)))
    return not missing


def drive(bench, names, folder=None, prefix="bench."):
    """Starts `bench` in `folder` (a temporary one, removed after, when None), runs its parts
    `names` in order, each timed on stderr, and stops it however that ends: a SIGTERM or SIGHUP
    ends the driver through the clean-up, as an exception would. A part that fails is said on
    stderr and the others run all the same. `bench` is made from the folder: bench(folder)."""
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda *_: sys.exit(3))
    kept = folder is not None
    folder = folder or tempfile.mkdtemp(prefix=prefix)
    os.makedirs(folder, exist_ok=True)
    try:
        running = bench(folder)
        try:
            running.start()
            for name in names:
                started = time.monotonic()
                try:
                    getattr(running, name)()
                except RuntimeError as problem:
                    log("%s: %s" % (name, problem))
                log("%s took %.0f s" % (name, time.monotonic() - started))
        finally:
            running.stop()
        return 0
    finally:
        if not kept:
            shutil.rmtree(folder, ignore_errors=True)


def driver_main(doc, driver, bench, parts, choices, tools, check):
    """A recording driver's command line: `DRIVER QZBENCH [--folder DIR] [--only PART ...]` runs
    its parts (all of `parts` by default) through drive(); `--check` runs `check`, which says
    whether its finders find what they should. `bench(qzbench, folder)` makes the driver's bench."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("qzbench", nargs="?", help="the build's bin/qzbench")
    parser.add_argument("--folder", help="keep the logs, songs and recordings' server here")
    parser.add_argument("--only", nargs="*", choices=choices, help="these parts only")
    parser.add_argument("--check", action="store_true")
    options = parser.parse_args()
    if not needs(driver, tools):
        return 1
    if options.check:
        return 0 if check() else 1
    if options.qzbench is None:
        parser.error("QZBENCH is needed")
    qzbench = os.path.abspath(options.qzbench)
    return drive(lambda folder: bench(qzbench, folder), options.only or parts, options.folder, driver + ".")
