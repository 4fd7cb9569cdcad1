#!/usr/bin/python3
"""Unplug/replug soak of the daemon against two simulated grippers.

Starts the gripper simulator (slave ids 9 and 2) on /dev/ttyVirtualTool and the
built daemon with --considerToolPort on free text, XML-RPC and WebSocket ports,
in a working directory that holds "./fuser", "./bootflux" and a firmware image
of the simulated model (firmware/KA7-1.6.15.bin). While 8 text-protocol
clients and 8 XML-RPC clients poll throughout, each with one command at a time
and 50 ms between an answer and its next command (GETs of both grippers and
harmless SETs: speed, force and position requests without a goto), the main
thread runs the cycles:

  1. unplug: the simulator closes its pseudo-terminal and removes the link;
     the daemon must stop listing the grippers (GET SID answers []);
  2. replug: a new pseudo-terminal at the same link, then SET SCN_BLOCK 1;
     both grippers must be listed again (GET SID answers [2, 9]) within 5 s
     of the replug, and stay listed until the next unplug;
  3. every 20th cycle a firmware upgrade road through the text protocol:
     SET BLD 1, SET UPG 1, GET UPG until 0, the image checked in the
     simulated flash, then SET MUTE 0 until both grippers are listed again.
     The simulated bootloader answers as slowly as a 19200 baud line would.

Cycles are paced (6.2 s each by default) so that the default run of 100 cycles
lasts at least 10 minutes; polling goes on until --min-seconds have passed.

Pass: the daemon keeps its process (same PID and start time, no crash report),
every command of every client gets an answer within 10 s, and the answer is
one the protocol gives (an absent gripper: "?" to a GET, "ack" to a SET, "nak"
to SET SID over text; fault 10 or false over XML-RPC), the grippers are back
within 5 s of each replug, every upgrade road succeeds, and the daemon's
resident memory at the end is within 5 MiB of its value after the first cycle.
Prints the figures: replug-to-back times, commands answered per front-end
and their answer times (the longest named), upgrade road durations, resident
memory after the first cycle and at the end. Exits 1 on a failure, 2 when it
cannot start; the daemon's log is kept after a failure (or with --keep).

Needs root (the link in /dev). Holds the lock that the test fixtures take for
/dev/ttyVirtualTool for its whole run. Run by hand after ./scripts/build.sh build:

    /usr/bin/python3 bench/soak.py [--daemon PATH] [--cycles N] [--quick]

--quick is a short trial: 6 cycles, an upgrade road every 3rd, no minimum time.
"""

import argparse
import fcntl
import http.client
import os
import random
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import xmlrpc.client

from text_protocol_bench import free_port, percentile, resident_kib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIMULATOR = os.path.join(ROOT, "tests", "fixtures", "gripper_simulator.py")
TOOL_PORT = "/dev/ttyVirtualTool"
# The GripperSimulator test fixture takes the same lock for the fixed link.
LINK_LOCK = os.path.join(tempfile.gettempdir(), "ttyVirtualTool.test-lock")
SLAVE_IDS = (9, 2)
LISTED = "[2, 9]"
UNLISTED = "[]"
FIRMWARE = os.path.join("firmware", "KA7-1.6.15.bin")
FIRMWARE_SIZE = 16384
FLASH_ADDRESS = "8080000"

ANSWER_TIMEOUT = 10.0
BLOCKING_TIMEOUT = 20.0
BACK_LIMIT = 5.0
UNPLUG_NOTICE_LIMIT = 10.0
UPGRADE_TIMEOUT = 60.0
SLOW_ANSWER = 0.5
RSS_GROWTH_LIMIT_KIB = 5 * 1024
XMLRPC_ABSENT_FAULT = 10


class Unanswered(Exception):
    """A command got no answer in time, or its connection broke."""


def spread(seconds):
    if not seconds:
        return "none"
    return "median %.3f s, max %.3f s (n=%d)" % (statistics.median(seconds), max(seconds), len(seconds))


# --- the text protocol -------------------------------------------------------------

class TextConnection:
    """One client of the text protocol, one command at a time."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=ANSWER_TIMEOUT)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.pending = b""

    def command(self, line, timeout=ANSWER_TIMEOUT):
        """Sends one SET or GET line and returns its answer: the three bytes of
        a SET, or the line of a GET without its line feed."""
        self.send(line)
        return self.receive(line, timeout)

    def send(self, line):
        try:
            self.sock.sendall(line.encode() + b"\n")
        except OSError as error:
            raise Unanswered("%s: %s" % (type(error).__name__, error)) from error

    def receive(self, line, timeout=ANSWER_TIMEOUT):
        """The answer to the command line sent before."""
        deadline = time.monotonic() + timeout
        try:
            if line.startswith("SET"):
                self._read(deadline, lambda data: len(data) >= 3)
                answer, self.pending = self.pending[:3], self.pending[3:]
            else:
                self._read(deadline, lambda data: b"\n" in data)
                answer, self.pending = self.pending.split(b"\n", 1)
        except OSError as error:
            raise Unanswered("%s: %s" % (type(error).__name__, error)) from error
        return answer.decode(errors="replace")

    def _read(self, deadline, done):
        while not done(self.pending):
            left = deadline - time.monotonic()
            if left <= 0:
                raise socket.timeout("no answer")
            self.sock.settimeout(left)
            data = self.sock.recv(4096)
            if not data:
                raise ConnectionError("the daemon closed the connection")
            self.pending += data

    def get(self, variable, timeout=ANSWER_TIMEOUT):
        answer = self.command("GET " + variable, timeout)
        prefix = variable + " "
        if not answer.startswith(prefix):
            raise RuntimeError("GET %s answered %r" % (variable, answer))
        return answer[len(prefix):]

    def set(self, pairs, timeout=ANSWER_TIMEOUT):
        return self.command("SET " + pairs, timeout)

    def close(self):
        self.sock.close()


NUMBER = re.compile(r"\d+")
GET_FORMS = {
    "POS": NUMBER, "STA": NUMBER, "OBJ": NUMBER, "FLT": re.compile(r"\d\d"), "PRE": re.compile(r"\d\d\d"),
    "SPE": NUMBER, "FOR": NUMBER, "UPG": re.compile(r"[01]"), "FWV": re.compile(r"KA7-\d+\.\d+\.\d+"),
    "SID": re.compile(r"\[(\d+(, \d+)*)?\]"),
    "DRI": re.compile(r"SCANNING|RUNNING|ERR_SCANNING \(EIO\)|ERR_TIMEOUT"),
}
# The per-gripper values answer "?" while the selected gripper is absent.
ALWAYS_ANSWERED = ("SID", "DRI", "UPG")


def judge_text(command, answer):
    """'ok', 'absent' (the protocol's answer for a missing gripper) or None
    for an answer that the protocol does not give."""
    words = command.split()
    if words[0] == "SET":
        if answer == "ack":
            return "ok"
        return "absent" if answer == "nak" and words[1] == "SID" else None
    variable = words[1]
    match = re.fullmatch(r"%s (.*)" % variable, answer)
    if not match:
        return None
    value = match.group(1)
    if value == "?" and variable not in ALWAYS_ANSWERED:
        return "absent"
    return "ok" if GET_FORMS[variable].fullmatch(value) else None


def text_commands(rng):
    slave_id = rng.choice(SLAVE_IDS)
    value = rng.randrange(256)
    return rng.choice([
        "SET SID %d" % slave_id, "SET SID %d" % slave_id,
        "GET POS", "GET STA", "GET PRE", "GET FLT", "GET OBJ", "GET SPE", "GET FOR", "GET FWV",
        "GET SID", "GET DRI", "GET UPG",
        "SET SPE %d" % value, "SET FOR %d" % value, "SET POS %d" % value,
    ])


# --- XML-RPC -----------------------------------------------------------------------

class TimeoutTransport(xmlrpc.client.Transport):
    def make_connection(self, host):
        connection = super().make_connection(host)
        connection.timeout = ANSWER_TIMEOUT
        return connection


def xmlrpc_call(rng):
    slave_id = rng.choice(SLAVE_IDS)
    percent = float(rng.randrange(101))
    return rng.choice([
        ("isGripperConnected", (slave_id,), bool),
        ("isGripperActivated", (slave_id,), bool),
        ("isObjectDetected", (slave_id,), bool),
        ("getObjectDetectionFlag", (slave_id,), int),
        ("getFault", (slave_id,), int),
        ("getMaximumCurrent", (slave_id,), int),
        ("getCurrentPosition", (slave_id, 0, 0.0, 100.0, 0.0, 50.0), float),
        ("setSpeed", ([slave_id], percent), bool),
        ("setForce", ([slave_id], percent), bool),
    ])


# --- the polling clients --------------------------------------------------------------

class FrontEndFigures:
    """Counts of one front-end's clients, shared by its threads."""

    def __init__(self, name):
        self.name = name
        self.lock = threading.Lock()
        self.sent = self.ok = self.absent = 0
        self.times = []
        self.longest = (0.0, None, None)
        self.unexpected = []
        self.unanswered = []

    def answered(self, verdict, seconds, command, answer):
        with self.lock:
            self.times.append(seconds)
            if seconds > self.longest[0]:
                self.longest = (seconds, command, time.strftime("%H:%M:%S"))
            if verdict == "ok":
                self.ok += 1
            elif verdict == "absent":
                self.absent += 1
            else:
                self.unexpected.append((time.strftime("%H:%M:%S"), command, answer))

    def lost(self, command, error, seconds):
        with self.lock:
            self.unanswered.append((time.strftime("%H:%M:%S"), command, error, seconds))

    def count_sent(self):
        with self.lock:
            self.sent += 1

    def faults(self):
        return len(self.unexpected) + len(self.unanswered)

    def report(self):
        times = self.times or [0.0]
        lines = ["%s: %d commands sent, %d answered (%d with a value, %d as absent), %d unexpected answers, "
                 "%d unanswered; answer time median %.1f ms, p99 %.1f ms, max %.1f ms (%s at %s), "
                 "%d answers slower than %.1f s"
                 % (self.name, self.sent, len(self.times), self.ok, self.absent, len(self.unexpected),
                    len(self.unanswered), statistics.median(times) * 1000, percentile(times, 0.99) * 1000,
                    self.longest[0] * 1000, self.longest[1], self.longest[2],
                    sum(1 for seconds in times if seconds > SLOW_ANSWER), SLOW_ANSWER)]
        for item in (self.unexpected + self.unanswered)[:10]:
            lines.append("    %s" % (item,))
        return lines


class Poller(threading.Thread):
    """One client: sends a command, waits for its answer, sleeps, again."""

    def __init__(self, index, figures, stop, interval):
        super().__init__(name="%s-%d" % (figures.name, index), daemon=True)
        self.rng = random.Random(index)
        self.figures = figures
        self.stop = stop
        self.interval = interval

    def run(self):
        while not self.stop.is_set():
            self.poll_once()
            self.stop.wait(self.interval)

    def timed(self, command, call):
        self.figures.count_sent()
        start = time.monotonic()
        try:
            answer = call()
        except Unanswered as error:
            self.figures.lost(command, str(error), time.monotonic() - start)
            self.reconnect()
            return None
        return answer, time.monotonic() - start


class TextPoller(Poller):
    def __init__(self, index, port, figures, stop, interval):
        super().__init__(index, figures, stop, interval)
        self.port = port
        self.connection = TextConnection(port)

    def poll_once(self):
        command = text_commands(self.rng)
        result = self.timed(command, lambda: self.connection.command(command))
        if result:
            answer, seconds = result
            self.figures.answered(judge_text(command, answer), seconds, command, answer)

    def reconnect(self):
        self.connection.close()
        try:
            self.connection = TextConnection(self.port)
        except OSError as error:
            self.figures.lost("connect", str(error), 0.0)
            self.stop.wait(1.0)

    def close(self):
        self.connection.close()


class XmlRpcPoller(Poller):
    def __init__(self, index, port, figures, stop, interval):
        super().__init__(index, figures, stop, interval)
        self.url = "http://127.0.0.1:%d/" % port
        self.proxy = xmlrpc.client.ServerProxy(self.url, transport=TimeoutTransport())

    def poll_once(self):
        method, parameters, result_type = xmlrpc_call(self.rng)
        command = "%s%r" % (method, parameters)
        result = self.timed(command, lambda: self.call(method, parameters))
        if result:
            answer, seconds = result
            if isinstance(answer, xmlrpc.client.Fault):
                verdict = "absent" if answer.faultCode == XMLRPC_ABSENT_FAULT else None
                answer = "fault %d %s" % (answer.faultCode, answer.faultString)
            else:
                verdict = "ok" if type(answer) is result_type else None
            self.figures.answered(verdict, seconds, command, answer)

    def call(self, method, parameters):
        try:
            return getattr(self.proxy, method)(*parameters)
        except xmlrpc.client.Fault as fault:
            return fault
        except (OSError, http.client.HTTPException, xmlrpc.client.ProtocolError) as error:
            raise Unanswered("%s: %s" % (type(error).__name__, error)) from error

    def reconnect(self):
        self.proxy = xmlrpc.client.ServerProxy(self.url, transport=TimeoutTransport())

    def close(self):
        self.proxy("close")()


# --- the processes ----------------------------------------------------------------------

class Simulator:
    def __init__(self, log):
        self.process = subprocess.Popen(
            ["/usr/bin/python3", SIMULATOR, "--ids", ",".join(map(str, SLAVE_IDS)), "--link", TOOL_PORT],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, text=True)
        ready = self.process.stdout.readline()
        if not ready.startswith("ready "):
            raise RuntimeError("the gripper simulator did not start: %r" % ready)
        # The bootloader answers as slowly as on the real line, at the upgrade's speed.
        self.command("line 19200")

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        if not answer.startswith("ok"):
            raise RuntimeError("simulator command %r answered %r" % (line, answer))
        return answer[3:]

    def stop(self):
        try:
            self.process.stdin.write("quit\n")
            self.process.stdin.close()
            self.process.wait(timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()


def start_time(pid):
    with open("/proc/%d/stat" % pid) as stat:
        return int(stat.read().rsplit(")", 1)[1].split()[19])


class Daemon:
    def __init__(self, path, workdir, log):
        self.workdir = workdir
        self.text_port, self.xmlrpc_port, self.websocket_port = free_port(), free_port(), free_port()
        # Its crash report goes to the temp directory: keep it where it can be seen.
        environment = dict(os.environ, TMPDIR=workdir)
        self.process = subprocess.Popen(
            [path, "--considerToolPort", "-p", str(self.text_port), "--xp", str(self.xmlrpc_port),
             "--wp", str(self.websocket_port)],
            cwd=workdir, stdout=log, stderr=log, env=environment)
        self.pid = self.process.pid
        self.started = start_time(self.pid)

    def alive(self):
        """None while the same process runs, else what happened to it."""
        if self.process.poll() is not None:
            return "the daemon exited with status %d" % self.process.returncode
        try:
            if start_time(self.pid) != self.started:
                return "the daemon's process was replaced"
        except OSError:
            return "the daemon's process is gone"
        if os.path.exists(os.path.join(self.workdir, "gripper_driver-backtrace.log")):
            return "the daemon wrote a crash report"
        return None

    def connect(self, timeout=15.0):
        deadline = time.monotonic() + timeout
        while True:
            try:
                return TextConnection(self.text_port)
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)

    def rss(self):
        return resident_kib(self.pid)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


# --- the soak -----------------------------------------------------------------------------

class Soak:
    def __init__(self, options, workdir, simulator, daemon):
        self.options = options
        self.workdir = workdir
        self.simulator = simulator
        self.daemon = daemon
        self.control = daemon.connect()
        self.scanner = daemon.connect()
        self.failures = []
        self.gone_times, self.scan_times, self.back_times = [], [], []
        self.drops = 0
        self.roads = []
        self.rss_samples = []
        self.log_path = os.path.join(workdir, "daemon.log")

    def fail(self, text):
        stamp = time.strftime("%H:%M:%S")
        self.failures.append("%s %s" % (stamp, text))
        print("FAIL %s %s" % (stamp, text), flush=True)

    def check_daemon(self):
        trouble = self.daemon.alive()
        if trouble:
            self.fail(trouble)
            raise RuntimeError(trouble)

    def wait_for_sid(self, expected, timeout, poll=0.02):
        """Seconds until GET SID answers expected, or None after timeout."""
        start = time.monotonic()
        while True:
            if self.control.get("SID") == expected:
                return time.monotonic() - start
            if time.monotonic() - start > timeout:
                return None
            time.sleep(poll)

    def both_answer(self):
        for slave_id in SLAVE_IDS:
            self.control.set("SID %d" % slave_id)
            if self.control.get("STA") == "?":
                return False
        return True

    def cycle(self, number):
        start = time.monotonic()
        self.simulator.command("vanish")
        gone = self.wait_for_sid(UNLISTED, UNPLUG_NOTICE_LIMIT)
        if gone is None:
            self.fail("cycle %d: the grippers were still listed %.0f s after the unplug" % (number, UNPLUG_NOTICE_LIMIT))
        else:
            self.gone_times.append(gone)
        time.sleep(max(0.0, start + self.options.unplugged_seconds - time.monotonic()))

        self.simulator.command("reappear")
        replugged = time.monotonic()
        # The scan's answer is awaited on one connection while another watches the list.
        self.scanner.send("SET SCN_BLOCK 1")
        listed = self.wait_for_sid(LISTED, 3 * BACK_LIMIT)
        back = None if listed is None else time.monotonic() - replugged
        scan = self.scanner.receive("SET SCN_BLOCK 1", max(0.0, replugged + BLOCKING_TIMEOUT - time.monotonic()))
        self.scan_times.append(time.monotonic() - replugged)
        if scan != "ack":
            self.fail("cycle %d: SET SCN_BLOCK 1 answered %r" % (number, scan))
        if back is None or back > BACK_LIMIT:
            self.fail("cycle %d: the grippers were back %s after the replug" %
                      (number, "never" if back is None else "%.2f s" % back))
        if back is not None:
            self.back_times.append(back)
            if not self.both_answer():
                self.fail("cycle %d: a listed gripper answered GET STA with ?" % number)
        self.watch_listed(number, start + self.options.cycle_seconds)

    def watch_listed(self, number, until):
        """The grippers stay listed while plugged in."""
        while time.monotonic() < until:
            listed = self.control.get("SID")
            if listed != LISTED:
                self.drops += 1
                self.fail("cycle %d: GET SID answered %s while the grippers were plugged in" % (number, listed))
                self.wait_for_sid(LISTED, BACK_LIMIT)
            time.sleep(0.1)

    def upgrade_road(self, number):
        """BLD, UPG and MUTE 0 through the text protocol, with a new image."""
        image = os.urandom(FIRMWARE_SIZE)
        with open(os.path.join(self.workdir, FIRMWARE), "wb") as file:
            file.write(image)
        log_start = os.path.getsize(self.log_path)
        road = {"cycle": number}
        start = time.monotonic()
        self.control.set("SID 9")
        answer = self.control.set("BLD 1", BLOCKING_TIMEOUT)
        road["jump"] = time.monotonic() - start
        mode = self.simulator.command("mode")
        if answer != "ack" or mode != "bootloader":
            return self.road_failed(road, "SET BLD 1 answered %r, the line is in %s mode" % (answer, mode))
        flash_start = time.monotonic()
        answer = self.control.set("UPG 1", BLOCKING_TIMEOUT)
        if answer != "ack":
            return self.road_failed(road, "SET UPG 1 answered %r" % answer)
        while self.control.get("UPG") != "0":
            if time.monotonic() - flash_start > UPGRADE_TIMEOUT:
                return self.road_failed(road, "GET UPG still answered 1 after %.0f s" % UPGRADE_TIMEOUT)
            time.sleep(0.05)
        road["flash"] = time.monotonic() - flash_start
        with open(self.log_path, "rb") as log:
            log.seek(log_start)
            finished = b"completed with exit code 0 which is normal" in log.read()
        saved = os.path.join(self.workdir, "flash.bin")
        self.simulator.command("boot save %s %s %d" % (saved, FLASH_ADDRESS, FIRMWARE_SIZE))
        with open(saved, "rb") as file:
            written = file.read() == image
        mode = self.simulator.command("mode")
        if not finished or not written or mode != "modbus":
            return self.road_failed(road, "bootflux ended normally: %s, image in flash: %s, line in %s mode"
                                    % (finished, written, mode))
        resume = time.monotonic()
        answer = self.control.set("MUTE 0")
        listed = self.wait_for_sid(LISTED, 3 * BACK_LIMIT)
        if answer != "ack" or listed is None:
            return self.road_failed(road, "SET MUTE 0 answered %r, grippers listed again: %s" % (answer, listed))
        road["back"] = time.monotonic() - resume
        road["total"] = time.monotonic() - start
        self.roads.append(road)
        print("  %s upgrade road after cycle %d: jump %.2f s, flash %.2f s, back %.2f s, total %.2f s"
              % (time.strftime("%H:%M:%S", time.localtime(time.time() - road["total"])), number, road["jump"],
                 road["flash"], road["back"], road["total"]), flush=True)
        return None

    def road_failed(self, road, text):
        self.fail("upgrade road after cycle %d: %s" % (road["cycle"], text))
        road["failed"] = text
        self.roads.append(road)
        # Leave the bus as a plugged-in gripper would be: running, list resumed.
        self.simulator.command("run")
        self.control.set("MUTE 0")
        self.wait_for_sid(LISTED, 3 * BACK_LIMIT)

    def run(self):
        options = self.options
        started = time.monotonic()
        for number in range(1, options.cycles + 1):
            self.cycle(number)
            if options.upgrade_every and number % options.upgrade_every == 0:
                self.upgrade_road(number)
            self.check_daemon()
            self.rss_samples.append(self.daemon.rss())
            if number == 1 or number % 10 == 0:
                print("cycle %d/%d done at %.0f s, RSS %d KiB, failures so far %d"
                      % (number, options.cycles, time.monotonic() - started, self.rss_samples[-1],
                         len(self.failures)), flush=True)
        while time.monotonic() - started < options.min_seconds:
            time.sleep(1.0)
            self.check_daemon()
        return time.monotonic() - started


def report(soak, figures, duration, cycles, rss_end):
    print()
    print("=== soak figures ===")
    print("daemon PID %d: %s" % (soak.daemon.pid, soak.daemon.alive() or "the same process from start to end"))
    print("cycles: %d of %d, duration %.1f s (%.1f min)" % (len(soak.back_times), cycles, duration, duration / 60))
    print("unplug to GET SID []: %s" % spread(soak.gone_times))
    print("replug to SET SCN_BLOCK 1 answered: %s" % spread(soak.scan_times))
    print("replug to GET SID %s: %s (limit %.0f s)" % (LISTED, spread(soak.back_times), BACK_LIMIT))
    print("grippers dropped while plugged in: %d" % soak.drops)
    for front_end in figures:
        for line in front_end.report():
            print(line)
    done = [road for road in soak.roads if "failed" not in road]
    print("upgrade roads: %d run, %d succeeded; jump %s; flash %s; back after MUTE 0 %s; total %s"
          % (len(soak.roads), len(done), spread([r["jump"] for r in done]), spread([r["flash"] for r in done]),
             spread([r["back"] for r in done]), spread([r["total"] for r in done])))
    if soak.rss_samples:
        first = soak.rss_samples[0]
        print("resident memory: %d KiB after the first cycle, %d KiB at the end (%+d KiB), peak %d KiB "
              "(limit +%d KiB)" % (first, rss_end, rss_end - first, max(soak.rss_samples + [rss_end]),
                                   RSS_GROWTH_LIMIT_KIB))
    levels = {}
    with open(soak.log_path, "rb") as log:
        for line in log:
            words = line.split(b"> ", 1)
            level = words[1].split(b":", 1)[0] if len(words) == 2 else b"(continued)"
            levels[level] = levels.get(level, 0) + 1
    print("daemon log: %.1f MB; lines by level: %s" % (os.path.getsize(soak.log_path) / 1e6, ", ".join(
        "%s %d" % (level.decode(errors="replace"), count) for level, count in sorted(levels.items()))))


def soak_run(options, workdir, log):
    with open(os.path.join(workdir, "simulator.log"), "wb") as simulator_log:
        simulator = Simulator(simulator_log)
    daemon = None
    stop = threading.Event()
    pollers = []
    try:
        daemon = Daemon(options.daemon, workdir, log)
        soak = Soak(options, workdir, simulator, daemon)
        if soak.wait_for_sid(LISTED, 15.0) is None:
            print("the daemon did not list both grippers after its start", file=sys.stderr)
            return 2
        print("daemon PID %d on text port %d, XML-RPC port %d, WebSocket port %d"
              % (daemon.pid, daemon.text_port, daemon.xmlrpc_port, daemon.websocket_port), flush=True)
        text_figures, xmlrpc_figures = FrontEndFigures("text"), FrontEndFigures("XML-RPC")
        for index in range(options.clients):
            pollers.append(TextPoller(index, daemon.text_port, text_figures, stop, options.poll_interval))
            pollers.append(XmlRpcPoller(100 + index, daemon.xmlrpc_port, xmlrpc_figures, stop,
                                        options.poll_interval))
        for poller in pollers:
            poller.start()
        try:
            duration = soak.run()
        except (RuntimeError, Unanswered, OSError) as error:
            soak.fail("the soak stopped: %s" % error)
            duration = 0.0
        rss_end = daemon.rss() if daemon.alive() is None else 0
        stop.set()
        for poller in pollers:
            poller.join(timeout=2 * ANSWER_TIMEOUT)
        report(soak, (text_figures, xmlrpc_figures), duration, options.cycles, rss_end)
        if soak.rss_samples and rss_end - soak.rss_samples[0] > RSS_GROWTH_LIMIT_KIB:
            soak.fail("resident memory grew by %d KiB" % (rss_end - soak.rss_samples[0]))
        for front_end in (text_figures, xmlrpc_figures):
            if front_end.faults():
                soak.fail("%s: %d unexpected answers, %d unanswered commands"
                          % (front_end.name, len(front_end.unexpected), len(front_end.unanswered)))
        if soak.failures:
            print("FAILED: %d failures" % len(soak.failures))
            for failure in soak.failures[:20]:
                print("  " + failure)
            return 1
        print("PASSED")
        return 0
    finally:
        stop.set()
        for poller in pollers:
            poller.close()
        if daemon:
            daemon.stop()
        simulator.stop()


def parse_options():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--daemon", default=os.path.join(ROOT, "build", "gripper_driver", "gripper_driver"),
                        help="the daemon to soak (default build/gripper_driver/gripper_driver)")
    parser.add_argument("--bootflux", default=os.path.join(ROOT, "build", "bootflux", "bootflux"),
                        help="the upgrade tool the daemon runs (default build/bootflux/bootflux)")
    parser.add_argument("--cycles", type=int, help="unplug/replug cycles (default 100, 6 with --quick)")
    parser.add_argument("--upgrade-every", type=int, help="an upgrade road every N cycles (default 20, 3 with "
                                                         "--quick; 0: none)")
    parser.add_argument("--cycle-seconds", type=float, default=6.2, help="pace of one cycle (default 6.2)")
    parser.add_argument("--unplugged-seconds", type=float, default=2.0,
                        help="time from the unplug to the replug (default 2)")
    parser.add_argument("--min-seconds", type=float, help="poll at least this long (default 600, 0 with --quick)")
    parser.add_argument("--clients", type=int, default=8, help="clients of each front-end (default 8)")
    parser.add_argument("--poll-interval", type=float, default=0.05,
                        help="pause of a client between two commands (default 0.05 s)")
    parser.add_argument("--quick", action="store_true", help="a short trial")
    parser.add_argument("--keep", action="store_true", help="keep the working directory and the daemon's log")
    options = parser.parse_args()
    defaults = (6, 3, 0.0) if options.quick else (100, 20, 600.0)
    for name, default in zip(("cycles", "upgrade_every", "min_seconds"), defaults):
        if getattr(options, name) is None:
            setattr(options, name, default)
    return options


def main():
    options = parse_options()
    if os.geteuid() != 0:
        print("the soak needs root for the link %s" % TOOL_PORT, file=sys.stderr)
        return 2
    for program in (options.daemon, options.bootflux):
        if not os.access(program, os.X_OK):
            print("%s is missing: build first (./scripts/build.sh build)" % program, file=sys.stderr)
            return 2
    with open(LINK_LOCK, "a") as lock:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            print("waiting for %s (a test uses %s)" % (LINK_LOCK, TOOL_PORT), flush=True)
            fcntl.flock(lock, fcntl.LOCK_EX)
        workdir = tempfile.mkdtemp(prefix="soak-")
        os.symlink("/usr/bin/fuser", os.path.join(workdir, "fuser"))
        os.symlink(options.bootflux, os.path.join(workdir, "bootflux"))
        os.mkdir(os.path.join(workdir, "firmware"))
        status = 2
        try:
            with open(os.path.join(workdir, "daemon.log"), "wb") as log:
                status = soak_run(options, workdir, log)
        finally:
            if status == 0 and not options.keep:
                shutil.rmtree(workdir)
            else:
                print("the daemon's log and working directory are kept in %s" % workdir)
    return status


if __name__ == "__main__":
    sys.exit(main())
