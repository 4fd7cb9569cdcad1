#!/usr/bin/python3
"""A relay between a Modbus RTU master and a simulated gripper bus that holds
back or loses a share of the replies, for the late-reply bench.

Opens the bus's device (--device), makes a pseudo-terminal of its own linked
at --link for the master, and forwards each request at once. Each whole reply
is lost, with the chosen probability, or held back, with another, until the
given time past the master's deadline for it (timeout + factor x registers,
the timing of a simulated port) has passed; the other replies go at once. A
gripper answers in order: a reply held back holds back the later replies of
its gripper, while those of other grippers overtake it.

Prints "ready DEVICE" once serving, then answers one command a line on stdin:

  hold SHARE LATE_MS   hold back SHARE (0 to 1) of the replies until LATE_MS
                       past their deadline (SHARE 0: none)
  lose SHARE           lose SHARE (0 to 1) of the replies (SHARE 0: none)
  log PATH             writes the requests received since the last query to
                       PATH, one "MILLISECONDS HEX" a line (monotonic clock);
                       answers "ok COUNT MILLISECONDS", the latter the time now
  held                 "ok N": the replies held back so far
  lost                 "ok N": the replies lost so far
  quit
"""

import argparse
import os
import random
import select
import sys
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures"))
from gripper_simulator import answer_commands, crc16, registers_of  # noqa: E402


def reply_length(data):
    """Length of the reply frame at the start of data; None when it cannot be told yet, 0 for no frame."""
    if len(data) < 2:
        return None
    function = data[1]
    if function & 0x80:
        return 5
    if function == 0x10:
        return 8
    if function == 0x03:
        return 5 + data[2] if len(data) >= 3 else None
    return 0


def request_length(data):
    """Length of the request frame at the start of data, as reply_length."""
    if len(data) < 2:
        return None
    if data[1] == 0x03:
        return 8
    if data[1] == 0x10:
        return 9 + data[6] if len(data) >= 7 else None
    return 0


def frames(buffer, length_of):
    """Splits whole frames off the front of buffer; returns them and the rest.
    Bytes that start no frame go out as frames of their own."""
    found = []
    while buffer:
        length = length_of(buffer)
        if length is None or (length and len(buffer) < length):
            break
        length = length or 1
        found.append(bytes(buffer[:length]))
        buffer = buffer[length:]
    return found, buffer


class Relay:
    def __init__(self, device, link, timeout, factor, seed):
        self.bus = os.open(device, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.bus)
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.device = os.ttyname(self.slave)
        self.link = link
        temporary = link + ".new"
        if os.path.lexists(temporary):
            os.unlink(temporary)
        os.symlink(self.device, temporary)
        os.replace(temporary, link)
        self.timeout, self.factor = timeout, factor
        self.random = random.Random(seed)
        self.share, self.late = 0.0, 0
        self.loss = 0.0
        # When the last reply of each slave goes to the master.
        self.last_due = {}
        self.requests, self.replies = b"", b""
        self.log = []
        self.outgoing = []
        self.held = 0
        self.lost = 0

    def close(self):
        for descriptor in (self.bus, self.master, self.slave):
            os.close(descriptor)
        if os.path.lexists(self.link):
            os.unlink(self.link)

    def from_master(self, data, now):
        os.write(self.bus, data)
        found, self.requests = frames(self.requests + data, request_length)
        self.log.extend((now, frame.hex()) for frame in found)

    def from_bus(self, data, now):
        found, self.replies = frames(self.replies + data, reply_length)
        for frame in found:
            whole = len(frame) >= 5 and crc16(frame) == 0
            if whole and self.random.random() < self.loss:
                self.lost += 1
                continue
            due = now
            if whole and self.random.random() < self.share:
                due += (self.timeout + self.factor * registers_of(frame) + self.late) / 1000.0
                self.held += 1
            due = max(due, self.last_due.get(frame[0], 0.0))
            self.last_due[frame[0]] = due
            self.outgoing.append((due, frame))
        self.outgoing.sort(key=lambda item: item[0])

    def flush_due(self, now):
        while self.outgoing and self.outgoing[0][0] <= now:
            os.write(self.master, self.outgoing.pop(0)[1])

    def control(self, words):
        if words[0] == "hold":
            self.share, self.late = float(words[1]), int(words[2])
            return "ok"
        if words[0] == "log":
            with open(words[1], "w") as file:
                file.writelines("%.1f %s\n" % (when * 1000, frame) for when, frame in self.log)
            count, self.log = len(self.log), []
            return "ok %d %.1f" % (count, time.monotonic() * 1000)
        if words[0] == "lose":
            self.loss = float(words[1])
            return "ok"
        if words[0] == "held":
            return "ok %d" % self.held
        if words[0] == "lost":
            return "ok %d" % self.lost
        return "error unknown command"


def serve(relay):
    print("ready", relay.device, flush=True)
    pending = b""
    while True:
        now = time.monotonic()
        relay.flush_due(now)
        timeout = max(0.0, relay.outgoing[0][0] - now) if relay.outgoing else None
        ready, _, _ = select.select([sys.stdin, relay.master, relay.bus], [], [], timeout)
        now = time.monotonic()
        if relay.master in ready:
            relay.from_master(os.read(relay.master, 4096), now)
        if relay.bus in ready:
            relay.from_bus(os.read(relay.bus, 4096), now)
        if sys.stdin in ready:
            pending = answer_commands(pending, relay.control)
            if pending is None:
                return


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--device", required=True, help="the simulated bus's device or link")
    parser.add_argument("--link", required=True, help="symbolic link to create to the master's pseudo-terminal")
    parser.add_argument("--timeout", type=int, default=100, help="the master's reply time-out, ms (default 100)")
    parser.add_argument("--factor", type=int, default=10, help="the master's time-out per register, ms (default 10)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the choice of replies held back")
    options = parser.parse_args()
    relay = Relay(options.device, options.link, options.timeout, options.factor, options.seed)
    try:
        serve(relay)
    except KeyboardInterrupt:
        pass
    finally:
        relay.close()


if __name__ == "__main__":
    main()
