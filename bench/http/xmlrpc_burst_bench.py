#!/usr/bin/python3
"""Benchmark of the daemon's XML-RPC port at its connection bound, and of pipelining, for one or several builds in one run.

Bursts of clients that each connect and send one whole call
(isGripperConnected(9)) at once, 2000 and then 4000 of them: more than the
2048 connections the daemon holds, so that the later ones wait in its listen
backlog and are taken in as earlier ones close. For each burst:

  - how many calls were answered (200 and false), which must be all;
  - the processor time the daemon spent on the burst (user and system, from
    /proc), and the ratio of that for 4000 to that for 2000: at most 3 when
    the cost of an accept at the bound does not grow with the number of
    connections open (the event loop's own work per open connection keeps
    it above 2);
  - the time until a call sent beside the burst, once the burst's clients
    have all sent theirs, is answered: within 1 s;
  - the time until the last call of the burst is answered.

The clients behave as XML-RPC clients do, each on its own: it connects,
sends its call, reads the answer to its end and closes; one client process
runs them all at once, reading the answers that come while it still
connects others.

Then, on one connection, 30 000 requests that are no calls (each answered
404) in one write, and again with the CR LF after each body that some
clients send: the time until the last answer has been read.

Each daemon runs without grippers, pinned to cores 0 and 1, this client on
the others; the rounds take the daemons in turn, in alternate order, so that
a busy machine weighs on each alike. Run after ./scripts/build.sh build, for
example against a build of the start commit:

    /usr/bin/python3 bench/http/xmlrpc_burst_bench.py build/gripper_driver/gripper_driver OTHER/gripper_driver
"""

import argparse
import os
import resource
import selectors
import socket
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pinned_daemon import PinnedDaemon  # noqa: E402

BODY = (b'<?xml version="1.0"?><methodCall><methodName>isGripperConnected</methodName>'
        b"<params><param><value><i4>9</i4></value></param></params></methodCall>")
CALL = (b"POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: "
        + str(len(BODY)).encode() + b"\r\n\r\n" + BODY)
NO_CALL = b"POST / HTTP/1.1\r\nContent-Length: 7\r\n\r\nno call"
PIPELINES = {"requests": NO_CALL, "requests, each followed by CR LF": NO_CALL + b"\r\n"}
ANSWER_TIMEOUT = 60
TICKS = os.sysconf("SC_CLK_TCK")


def answered(answer):
    return answer.startswith(b"HTTP/1.1 200 OK\r\n") and b"<boolean>0</boolean>" in answer


def cpu_seconds(daemon):
    with open(f"/proc/{daemon.process.pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


class Burst:
    """Clients that each connect, send the call, read the answer to its end
    and close, as XML-RPC clients do, all at once: the answers are read while
    later clients still connect."""

    def __init__(self, port):
        self.port = port
        self.selector = selectors.DefaultSelector()
        self.start = time.perf_counter()
        self.answers = []
        self.unanswered = 0

    def connect(self):
        """A client that has sent its call; its answer is read by run()."""
        client = socket.socket()
        client.setblocking(False)
        client.connect_ex(("127.0.0.1", self.port))
        answer = {"bytes": b"", "sent": None, "done": None}
        self.answers.append(answer)
        self.unanswered += 1
        self.selector.register(client, selectors.EVENT_WRITE, answer)
        while answer["sent"] is None:
            self.run(None)
        return answer

    def run(self, timeout):
        for key, events in self.selector.select(timeout):
            client, answer = key.fileobj, key.data
            if events & selectors.EVENT_WRITE:
                client.sendall(CALL)
                answer["sent"] = time.perf_counter() - self.start
                self.selector.modify(client, selectors.EVENT_READ, answer)
                continue
            try:
                chunk = client.recv(65536)
            except ConnectionResetError:
                chunk = b""
            answer["bytes"] += chunk
            if not chunk:
                self.selector.unregister(client)
                client.close()
                answer["done"] = time.perf_counter() - self.start
                self.unanswered -= 1

    def finish(self):
        while self.unanswered and time.perf_counter() - self.start < ANSWER_TIMEOUT:
            self.run(1)
        for key in list(self.selector.get_map().values()):
            key.fileobj.close()
        self.selector.close()


def burst(daemon, count):
    """Answered calls, daemon CPU seconds, seconds to the beside call's answer, seconds to the last answer."""
    cpu_before = cpu_seconds(daemon)
    clients = Burst(daemon.xmlrpc_port)
    for _ in range(count):
        clients.connect()
    beside = clients.connect()
    clients.finish()
    cpu = cpu_seconds(daemon) - cpu_before
    if not answered(beside["bytes"]):
        sys.exit(f"{daemon.path}: the call beside a burst of {count} was not answered")
    burst_answers = clients.answers[:-1]
    return (sum(answered(answer["bytes"]) for answer in burst_answers), cpu, beside["done"] - beside["sent"],
            max(answer["done"] or ANSWER_TIMEOUT for answer in burst_answers))


def pipeline(daemon, request, count):
    """Seconds until the answers to count requests, sent in one write, have all been read."""
    client = socket.create_connection(("127.0.0.1", daemon.xmlrpc_port))
    client.setblocking(False)
    unsent = memoryview(request * count)
    selector = selectors.DefaultSelector()
    selector.register(client, selectors.EVENT_READ | selectors.EVENT_WRITE)
    start = time.perf_counter()
    answers = 0
    tail = b""
    while answers < count and time.perf_counter() - start < ANSWER_TIMEOUT:
        for _, events in selector.select(1):
            if events & selectors.EVENT_WRITE and unsent:
                unsent = unsent[client.send(unsent):]
                if not unsent:
                    selector.modify(client, selectors.EVENT_READ)
            if events & selectors.EVENT_READ:
                chunk = tail + client.recv(1 << 20)
                answers += chunk.count(b"\r\n\r\n")
                tail = chunk[-3:]
    seconds = time.perf_counter() - start
    selector.close()
    client.close()
    if answers < count:
        sys.exit(f"{daemon.path}: {answers} of {count} pipelined requests answered")
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("daemons", nargs="+")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--bursts", type=int, nargs="+", default=[2000, 4000], help="clients of each burst")
    parser.add_argument("--pipelined", type=int, default=30000, help="requests of a pipeline")
    arguments = parser.parse_args()
    os.sched_setaffinity(0, set(range(2, os.cpu_count())) or {0})
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    if hard < max(arguments.bursts) + 100:
        sys.exit(f"too few file descriptors: {hard}")

    daemons = [PinnedDaemon(path) for path in arguments.daemons]
    results = {(daemon.path, count): [] for daemon in daemons for count in arguments.bursts}
    pipelines = {(daemon.path, name): [] for daemon in daemons for name in PIPELINES}
    try:
        for round in range(arguments.rounds):
            for daemon in daemons if round % 2 == 0 else reversed(daemons):
                for count in arguments.bursts:
                    result = burst(daemon, count)
                    results[(daemon.path, count)].append(result)
                    print(f"round {round + 1} {daemon.path} {count}: {result[0]} answered, daemon CPU {result[1]:.2f} s, "
                          f"beside {1000 * result[2]:.0f} ms, last {1000 * result[3]:.0f} ms", flush=True)
                for name, request in PIPELINES.items():
                    seconds = pipeline(daemon, request, arguments.pipelined)
                    pipelines[(daemon.path, name)].append(seconds)
                    print(f"round {round + 1} {daemon.path} pipeline {name}: {seconds:.2f} s", flush=True)
    finally:
        for daemon in daemons:
            daemon.stop()

    first, last = arguments.bursts[0], arguments.bursts[-1]
    print(f"\nMedians of {arguments.rounds} rounds; the beside call's time is the slowest of the rounds.\n")
    print(f"| daemon | clients | answered (fewest) | daemon CPU | CPU {last} / {first} | beside call (slowest) "
          f"| last answer |\n|---|---|---|---|---|---|---|")
    for daemon in daemons:
        cpu_first = statistics.median(result[1] for result in results[(daemon.path, first)])
        for count in arguments.bursts:
            rounds = results[(daemon.path, count)]
            cpu = statistics.median(result[1] for result in rounds)
            ratio = f"{cpu / cpu_first:.1f}" if count == last and cpu_first > 0 else ""
            print(f"| {daemon.path} | {count} | {min(result[0] for result in rounds)} | {cpu:.2f} s | {ratio} "
                  f"| {1000 * max(result[2] for result in rounds):.0f} ms "
                  f"| {1000 * statistics.median(result[3] for result in rounds):.0f} ms |")
    print(f"\n| daemon | pipeline of {arguments.pipelined} | seconds to the last answer (median) |\n|---|---|---|")
    for daemon in daemons:
        for name in PIPELINES:
            print(f"| {daemon.path} | {name} | {statistics.median(pipelines[(daemon.path, name)]):.2f} s |")


if __name__ == "__main__":
    main()
