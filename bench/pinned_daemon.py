"""The daemon of a build under benchmark, for the benchmarks that run several builds in one run.

It runs without grippers on free ports, pinned to cores 0 and 1, so that the
benchmark's client can run on the others; its log is read and dropped on the
way.
"""

import socket
import subprocess
import sys
import threading
import time

READY_LINE = b"Starting DriverGripperXmlRpcServer..."


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class PinnedDaemon:
    """A daemon with its text and XML-RPC ports and, when asked, a WebSocket
    port; ready once its XML-RPC port takes connections."""

    def __init__(self, path, websocket=False):
        self.path = path
        self.text_port, self.xmlrpc_port, self.websocket_port = (free_port() for _ in range(3))
        arguments = ["taskset", "-c", "0,1", path, "-p", str(self.text_port), "--xp", str(self.xmlrpc_port)]
        if websocket:
            arguments += ["--wp", str(self.websocket_port)]
        self.process = subprocess.Popen(arguments, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        log = b""
        while READY_LINE not in log:
            chunk = self.process.stderr.read1(65536)
            if not chunk:
                sys.exit(f"{path} ended before it listened")
            log += chunk
        threading.Thread(target=self.drain, daemon=True).start()
        self.wait_until_listening()

    def drain(self):
        while self.process.stderr.read1(65536):
            pass

    def wait_until_listening(self):
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.xmlrpc_port)).close()
                return
            except ConnectionRefusedError:
                if time.monotonic() > deadline:
                    sys.exit(f"{self.path} did not listen")
                time.sleep(0.05)

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
