#!/usr/bin/python3
"""Benchmark of the daemon's text protocol against the simulated grippers.

Starts the gripper simulator (slave ids 9 and 2) on /dev/ttyVirtualTool and
the built daemon with --considerToolPort on free ports, then measures:

  - GET POS round-trip time (median, p99) with 1 and with 16 clients,
  - the time from SET POS 200 plus SET GTO 1 until GET PRE answers 200,
  - the daemon's resident memory and CPU use while it idles, polling both
    grippers, for --idle-seconds (60 by default).

The gripper list thread sleeps 50 ms after every step (one register read or
write of one gripper), so echo times are whole multiples of that period.
Needs root for the link in /dev. Run after ./scripts/build.sh build:

    /usr/bin/python3 bench/text_protocol_bench.py [--daemon PATH] [--idle-seconds N]
"""

import argparse
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import selectors
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIMULATOR = os.path.join(ROOT, "tests", "fixtures", "gripper_simulator.py")
TOOL_PORT = "/dev/ttyVirtualTool"
LIST_STEP_MS = 50


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.pending = b""

    def _read(self, done):
        while not done(self.pending):
            data = self.sock.recv(4096)
            if not data:
                raise ConnectionError("the daemon closed the connection")
            self.pending += data

    def get(self, variable):
        self.sock.sendall(b"GET %s\n" % variable)
        self._read(lambda data: b"\n" in data)
        line, self.pending = self.pending.split(b"\n", 1)
        return line.split(b" ", 1)[1]

    def set(self, pairs):
        self.sock.sendall(b"SET %s\n" % pairs)
        self._read(lambda data: len(data) >= 3)
        answer, self.pending = self.pending[:3], self.pending[3:]
        return answer

    def get_until(self, variable, expected, timeout=15.0):
        deadline = time.monotonic() + timeout
        while self.get(variable) != expected:
            if time.monotonic() > deadline:
                raise TimeoutError("GET %s never answered %s" % (variable.decode(), expected.decode()))

    def close(self):
        self.sock.close()


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


def round_trips(port, clients, requests):
    """GET POS on every client, each with one request outstanding, driven from
    one thread so that the clients do not contend for the interpreter."""
    connections = [Client(port) for _ in range(clients)]
    selector = selectors.DefaultSelector()
    sent_at, left, times = {}, {}, []
    for connection in connections:
        connection.sock.setblocking(False)
        selector.register(connection.sock, selectors.EVENT_READ, connection)
        left[connection] = requests
        sent_at[connection] = time.perf_counter()
        connection.sock.sendall(b"GET POS\n")
    while any(left.values()):
        for key, _ in selector.select(timeout=10):
            connection = key.data
            connection.pending += connection.sock.recv(4096)
            while b"\n" in connection.pending:
                _, connection.pending = connection.pending.split(b"\n", 1)
                times.append((time.perf_counter() - sent_at[connection]) * 1000.0)
                left[connection] -= 1
                if left[connection]:
                    sent_at[connection] = time.perf_counter()
                    connection.sock.sendall(b"GET POS\n")
    for connection in connections:
        selector.unregister(connection.sock)
        connection.close()
    return statistics.median(times), percentile(times, 0.99)


def echo_times(port, rounds):
    client = Client(port)
    client.set(b"ACT 1")
    client.get_until(b"STA", b"3")
    times = []
    for _ in range(rounds):
        client.set(b"POS 0")
        client.set(b"GTO 1")
        client.get_until(b"PRE", b"000")
        start = time.perf_counter()
        client.set(b"POS 200")
        client.set(b"GTO 1")
        client.get_until(b"PRE", b"200")
        times.append((time.perf_counter() - start) * 1000.0)
    client.close()
    return statistics.median(times), max(times)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def idle_use(pid, seconds):
    cpu_before, start = cpu_seconds(pid), time.monotonic()
    peak = resident_kib(pid)
    while time.monotonic() - start < seconds:
        time.sleep(1.0)
        peak = max(peak, resident_kib(pid))
    elapsed = time.monotonic() - start
    return 100.0 * (cpu_seconds(pid) - cpu_before) / elapsed, resident_kib(pid), peak


def start_simulator(workdir):
    simulator = subprocess.Popen(["/usr/bin/python3", SIMULATOR, "--ids", "9,2", "--link", TOOL_PORT],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    if not simulator.stdout.readline().startswith("ready "):
        raise RuntimeError("the gripper simulator did not start")
    return simulator


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--daemon", default=os.path.join(ROOT, "build", "gripper_driver", "gripper_driver"))
    parser.add_argument("--idle-seconds", type=float, default=60.0)
    parser.add_argument("--requests", type=int, default=2000, help="GET POS requests per client run")
    options = parser.parse_args()

    with tempfile.TemporaryDirectory() as workdir:
        os.symlink("/usr/bin/fuser", os.path.join(workdir, "fuser"))
        simulator = start_simulator(workdir)
        port = free_port()
        daemon = subprocess.Popen([options.daemon, "--considerToolPort", "-p", str(port), "--xp", str(free_port())],
                                  cwd=workdir, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 15
            while True:
                try:
                    probe = Client(port)
                    break
                except OSError:
                    if time.monotonic() > deadline:
                        raise
                    time.sleep(0.05)
            probe.get_until(b"SID", b"[2, 9]")
            probe.close()

            print("list thread step period: %d ms (one register read or write per step)" % LIST_STEP_MS)
            for clients in (1, 16):
                median, p99 = round_trips(port, clients, options.requests if clients == 1 else options.requests // 4)
                print("GET POS round trip, %2d client(s): median %.3f ms, p99 %.3f ms" % (clients, median, p99))
            median, worst = echo_times(port, 20)
            print("SET POS 200 + SET GTO 1 until GET PRE answers 200: median %.0f ms, max %.0f ms "
                  "(%.1f list steps)" % (median, worst, median / LIST_STEP_MS))
            cpu, rss, peak = idle_use(daemon.pid, options.idle_seconds)
            print("idle polling two grippers for %.0f s: CPU %.2f %%, RSS %d KiB (peak %d KiB)"
                  % (options.idle_seconds, cpu, rss, peak))
        finally:
            daemon.terminate()
            daemon.wait(timeout=20)
            simulator.stdin.write("quit\n")
            simulator.stdin.close()
            simulator.wait(timeout=5)
    return 0


if __name__ == "__main__":
    sys.exit(main())
