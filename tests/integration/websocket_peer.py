"""python3-websockets clients as independent peers of the status broadcast.

  listen PORT --clients N [--paths P,...] [--seconds S] [--send TEXT] [--stalled K] [--report-after R]
         [--header "NAME: VALUE"]...
      connects N clients at once (client i on path i modulo the paths), each
      sending the headers given after its own (a second Connection or Upgrade
      line among them), and K clients that complete the handshake but never
      read; prints "connected" once all are open, then receives for S
      seconds or, with S 0, until the server has closed every client; prints
      "received" once every client has R texts. Client 0 first sends TEXT.
      Prints one JSON line: {"texts": [distinct texts], "clients": [{"receipts":
      [[seconds since connected, text index], ...], "close": code}]}, where
      close is null for a client still open at the end.
  oversize PORT BYTES
      sends one text of BYTES bytes; prints {"close": code} once closed.
  handshake PORT HEADER_BYTES...
      opens a client for each size whose upgrade request carries about that
      many header bytes in all; prints {"statuses": [...]}, 101 for one
      accepted, else the refusal's HTTP status (0 for no answer).
"""
import argparse
import asyncio
import json
import socket
import sys
import time

import websockets

OPEN_TIMEOUT = 10


def connect(port, path="/", **options):
    return websockets.connect(f"ws://127.0.0.1:{port}{path}", open_timeout=OPEN_TIMEOUT,
                              ping_interval=None, max_size=None, compression=None, **options)


async def stalled_client(port):
    """A handshake, then nothing read: its socket buffers stay small."""
    raw = socket.socket()
    raw.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    raw.connect(("127.0.0.1", port))
    raw.sendall(b"GET /stalled HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                b"Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                b"Sec-WebSocket-Version: 13\r\n\r\n")
    return raw


class Progress:
    """Tells once every client has received a number of texts."""

    def __init__(self, clients, texts):
        self.waiting, self.texts = clients, texts

    def add(self, receipts):
        if len(receipts) == self.texts:
            self.waiting -= 1
            if self.waiting == 0:
                print("received", flush=True)


async def receive(client, start, texts, seconds, progress=None):
    receipts, close = [], None
    deadline = None if seconds == 0 else start + seconds
    try:
        while True:
            timeout = None if deadline is None else max(0.0, deadline - time.monotonic())
            text = await asyncio.wait_for(client.recv(), timeout)
            receipts.append([time.monotonic() - start, texts.setdefault(text, len(texts))])
            if progress:
                progress.add(receipts)
    except asyncio.TimeoutError:
        pass
    except websockets.ConnectionClosed as closed:
        close = closed.rcvd.code if closed.rcvd else 1006
    return {"receipts": receipts, "close": close}


async def listen(arguments):
    paths = arguments.paths.split(",")
    headers = [tuple(part.strip() for part in header.split(":", 1)) for header in arguments.header]
    clients = await asyncio.gather(*(connect(arguments.port, paths[i % len(paths)], extra_headers=headers)
                                     for i in range(arguments.clients)))
    stalled = [await stalled_client(arguments.port) for _ in range(arguments.stalled)]
    print("connected", flush=True)
    start = time.monotonic()
    if arguments.send is not None:
        await clients[0].send(arguments.send)
    texts = {}
    progress = Progress(len(clients), arguments.report_after)
    results = await asyncio.gather(*(receive(client, start, texts, arguments.seconds, progress)
                                     for client in clients))
    await asyncio.gather(*(client.close() for client in clients))
    for raw in stalled:
        raw.close()
    ordered = sorted(texts, key=texts.get)
    print(json.dumps({"texts": ordered, "clients": results}), flush=True)


async def oversize(arguments):
    async with connect(arguments.port) as client:
        await client.send("x" * arguments.bytes)
        result = await receive(client, time.monotonic(), {}, 10)
    print(json.dumps({"close": result["close"]}), flush=True)


async def handshake_status(port, header_bytes):
    request_line_and_fixed_headers = 200  # what the client writes besides the padding, about
    padding = max(0, header_bytes - request_line_and_fixed_headers)
    try:
        async with connect(port, extra_headers={"X-Padding": "p" * padding}):
            return 101
    except websockets.InvalidStatusCode as refused:
        return refused.status_code
    except (websockets.InvalidHandshake, OSError, asyncio.TimeoutError):
        return 0


async def handshake(arguments):
    statuses = [await handshake_status(arguments.port, size) for size in arguments.header_bytes]
    print(json.dumps({"statuses": statuses}), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    listen_command = commands.add_parser("listen")
    listen_command.add_argument("port", type=int)
    listen_command.add_argument("--clients", type=int, default=1)
    listen_command.add_argument("--paths", default="/")
    listen_command.add_argument("--seconds", type=float, default=2)
    listen_command.add_argument("--send")
    listen_command.add_argument("--stalled", type=int, default=0)
    listen_command.add_argument("--report-after", type=int, default=1)
    listen_command.add_argument("--header", action="append", default=[])
    oversize_command = commands.add_parser("oversize")
    oversize_command.add_argument("port", type=int)
    oversize_command.add_argument("bytes", type=int)
    handshake_command = commands.add_parser("handshake")
    handshake_command.add_argument("port", type=int)
    handshake_command.add_argument("header_bytes", type=int, nargs="+")
    arguments = parser.parse_args()
    asyncio.run({"listen": listen, "oversize": oversize, "handshake": handshake}[arguments.command](arguments))


if __name__ == "__main__":
    sys.exit(main())
