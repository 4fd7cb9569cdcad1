#!/usr/bin/python3
"""Writes and verifies a 256 KiB image on the simulated STM32 bootloader with
bootflux and with stm32flash, the two taking turns on the same simulator, and
prints the median wall time of each.

    bench/bootloader_bench.py [--repeats N] [--baud B] [--size KIB] [--bootflux PATH]

With --baud the simulator answers only after the time that each request and
its answer take on a serial line at that rate, as a device would; without,
as fast as the pseudo-terminal carries them.

Build first (./scripts/build.sh build). Each run starts on a freshly reset
bootloader and is checked: the flash must hold the image afterwards.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SIMULATOR = os.path.join(ROOT, "tests", "fixtures", "gripper_simulator.py")
ADDRESS = 0x08080000


class Simulator:
    def __init__(self, link):
        self.process = subprocess.Popen(
            ["/usr/bin/python3", SIMULATOR, "--ids", "", "--bootloader", "--link", link],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if not self.process.stdout.readline().startswith("ready "):
            sys.exit("The simulator did not start")

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        if not answer.startswith("ok"):
            sys.exit("The simulator refused %r: %s" % (line, answer))
        return answer[3:]

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=5)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--baud", type=int, default=0)
    parser.add_argument("--size", type=int, default=256, help="image size in KiB")
    parser.add_argument("--bootflux", default=os.path.join(ROOT, "build", "bootflux", "bootflux"))
    options = parser.parse_args()

    with tempfile.TemporaryDirectory() as directory:
        link = os.path.join(directory, "tnt0")
        image = os.path.join(directory, "image.bin")
        flash = os.path.join(directory, "flash.bin")
        zeros = os.path.join(directory, "zeros.bin")
        size = options.size * 1024
        contents = os.urandom(size)
        with open(image, "wb") as file:
            file.write(contents)
        with open(zeros, "wb") as file:
            file.write(bytes(size))
        tools = {
            "bootflux": [options.bootflux, "-p", link, "-b", "115200", "-f", image, "-d", "-v",
                         "-a", "0x%08x" % ADDRESS],
            # A pseudo-terminal has no parity: stm32flash is told 8N1.
            "stm32flash": ["stm32flash", "-m", "8n1", "-b", "115200", "-w", image, "-v",
                           "-S", "0x%08x" % ADDRESS, link],
        }
        simulator = Simulator(link)
        simulator.command("line %d" % options.baud)
        times = {name: [] for name in tools}
        try:
            for _ in range(options.repeats):
                for name, command in tools.items():
                    # Programmed flash: an erase that the tool skipped would show.
                    simulator.command("boot load %s %x" % (zeros, ADDRESS))
                    simulator.command("jump")
                    start = time.monotonic()
                    run = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                    times[name].append(time.monotonic() - start)
                    if run.returncode != 0:
                        sys.exit("%s failed with %d: %s" % (name, run.returncode, run.stderr))
                    simulator.command("boot save %s %x %d" % (flash, ADDRESS, size))
                    with open(flash, "rb") as file:
                        if file.read() != contents:
                            sys.exit("%s left the flash without the image" % name)
        finally:
            simulator.close()

    line = "at %d baud" % options.baud if options.baud else "without line delays"
    print("%d KiB write and verify on the simulated STM32 bootloader %s, %d runs each"
          % (options.size, line, options.repeats))
    for name, values in times.items():
        print("%-10s median %.3f s  (min %.3f, max %.3f)" % (name, statistics.median(values), min(values), max(values)))


if __name__ == "__main__":
    main()
