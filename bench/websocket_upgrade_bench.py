#!/usr/bin/python3
"""Benchmark of the daemon's WebSocket upgrades, for one or several builds in one run.

Starts each daemon given (no grippers, free ports, pinned to cores 0 and 1;
this client runs on the other cores) with a WebSocket port, then, in rounds
that take the daemons in turn, in alternate order, so that a busy machine
weighs on each alike:

  - ordinary upgrades one after the other, each on a connection of its own:
    upgrades per second and the time from the request to the answer's head
    (median, p99);
  - a burst of connections that send their requests at once: the time until
    the last answer's head;
  - once, the answer and its time to each of a few requests that are valid
    upgrades in other forms (lists on several lines, bare line feeds, an
    empty line before the request line), and to one whose lines end in
    CR CR LF, which is refused.

Run after ./scripts/build.sh build, for example against a build of the start
commit:

    /usr/bin/python3 bench/websocket_upgrade_bench.py build/gripper_driver/gripper_driver OTHER/gripper_driver
"""

import argparse
import os
import selectors
import socket
import statistics
import sys
import time

from pinned_daemon import PinnedDaemon

FIELDS = [b"Host: 127.0.0.1", b"Upgrade: websocket", b"Connection: Upgrade",
          b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==", b"Sec-WebSocket-Version: 13"]
ANSWER_TIMEOUT = 15


def request(fields=FIELDS, line_end=b"\r\n"):
    return line_end.join([b"GET / HTTP/1.1"] + fields + [b"", b""])


def replaced(name, *values):
    kept = [field for field in FIELDS if not field.startswith(name + b":")]
    return kept + [name + b": " + value for value in values]


OTHER_FORMS = {
    "Connection: keep-alive, then Connection: Upgrade": request(replaced(b"Connection", b"keep-alive", b"Upgrade")),
    "Upgrade: h2c, websocket": request(replaced(b"Upgrade", b"h2c, websocket")),
    "lines ended by bare LF": request(line_end=b"\n"),
    "an empty line before the request line": b"\r\n" + request(),
    "lines ended by CR CR LF": request(line_end=b"\r\r\n"),
}


def answer(port, data):
    """The first line of the answer's head and the seconds it took after the request."""
    with socket.create_connection(("127.0.0.1", port)) as client:
        client.settimeout(ANSWER_TIMEOUT)
        start = time.perf_counter()
        client.sendall(data)
        received = b""
        try:
            while b"\r\n\r\n" not in received:
                chunk = client.recv(4096)
                if not chunk:
                    break
                received += chunk
        except socket.timeout:
            pass
        return received.split(b"\r\n")[0].decode() or "(no answer)", time.perf_counter() - start


def sequential(port, count):
    times = []
    start = time.perf_counter()
    for _ in range(count):
        status, seconds = answer(port, request())
        if " 101 " not in status:
            sys.exit(f"an ordinary upgrade got {status}")
        times.append(seconds)
    return count / (time.perf_counter() - start), times


def burst(port, count):
    clients = [socket.create_connection(("127.0.0.1", port)) for _ in range(count)]
    selector = selectors.DefaultSelector()
    received = {}
    start = time.perf_counter()
    for client in clients:
        client.sendall(request())
        client.setblocking(False)
        selector.register(client, selectors.EVENT_READ)
        received[client] = b""
    waiting = count
    while waiting and time.perf_counter() - start < ANSWER_TIMEOUT:
        for key, _ in selector.select(1):
            chunk = key.fileobj.recv(4096)
            received[key.fileobj] += chunk
            if b"\r\n\r\n" in received[key.fileobj] or not chunk:
                selector.unregister(key.fileobj)
                waiting -= 1
    seconds = time.perf_counter() - start
    upgraded = sum(b" 101 " in answer.split(b"\r\n")[0] for answer in received.values())
    for client in clients:
        client.close()
    return seconds, upgraded


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("daemons", nargs="+")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--upgrades", type=int, default=2000, help="ordinary upgrades in a row, per round")
    parser.add_argument("--burst", type=int, default=500, help="connections of a burst")
    arguments = parser.parse_args()
    os.sched_setaffinity(0, set(range(2, os.cpu_count())) or {0})

    daemons = [PinnedDaemon(path, websocket=True) for path in arguments.daemons]
    results = {daemon.path: {"rates": [], "times": [], "bursts": []} for daemon in daemons}
    try:
        for daemon in daemons:
            print(f"\n{daemon.path}")
            for name, data in OTHER_FORMS.items():
                status, seconds = answer(daemon.websocket_port, data)
                print(f"  {name:50s} {status:36s} {1000 * seconds:9.1f} ms")
        for round in range(arguments.rounds):
            for daemon in daemons if round % 2 == 0 else reversed(daemons):
                result = results[daemon.path]
                rate, times = sequential(daemon.websocket_port, arguments.upgrades)
                result["rates"].append(rate)
                result["times"] += times
                seconds, upgraded = burst(daemon.websocket_port, arguments.burst)
                if upgraded != arguments.burst:
                    sys.exit(f"{daemon.path}: {upgraded} of a burst of {arguments.burst} upgraded")
                result["bursts"].append(seconds)
    finally:
        for daemon in daemons:
            daemon.stop()

    print(f"\n| daemon | upgrades/s (median of {arguments.rounds} rounds) | answer p50 | answer p99 "
          f"| burst of {arguments.burst} (median) |\n|---|---|---|---|---|")
    for path, result in results.items():
        times = sorted(result["times"])
        print(f"| {path} | {statistics.median(result['rates']):.0f} | {1000 * times[len(times) // 2]:.3f} ms "
              f"| {1000 * times[int(0.99 * (len(times) - 1))]:.3f} ms | {1000 * statistics.median(result['bursts']):.1f} ms |")


if __name__ == "__main__":
    main()
