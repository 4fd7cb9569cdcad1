#!/usr/bin/python3
"""The same three-register reads as serial_bus_bench, made by pymodbus's RTU
client against the simulated gripper bus on a pseudo-terminal."""

import os
import statistics
import subprocess
import sys
import tempfile
import time

from pymodbus.client import ModbusSerialClient

READS = 200
SIMULATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "gripper_simulator.py")


def main():
    with tempfile.TemporaryDirectory() as directory:
        link = os.path.join(directory, "tnt0")
        simulator = subprocess.Popen(["/usr/bin/python3", SIMULATOR, "--ids", "9", "--link", link],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            simulator.stdout.readline()
            client = ModbusSerialClient(link, baudrate=115200, timeout=1, retries=0)
            client.connect()
            times = []
            for i in range(READS):
                start = time.perf_counter()
                reply = client.read_holding_registers(2000, 3, slave=9)
                times.append((time.perf_counter() - start) * 1000)
                if reply.isError():
                    sys.exit("read %d failed: %s" % (i, reply))
            client.close()
        finally:
            simulator.stdin.close()
            simulator.wait()
    print("pymodbus client: %d reads of 3 registers: median %.2f ms, worst %.2f ms"
          % (READS, statistics.median(times), max(times)))


if __name__ == "__main__":
    main()
