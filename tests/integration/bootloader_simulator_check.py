#!/usr/bin/python3
"""Checks the simulated STM32 bootloader against stm32flash, a client of the
bootloader's USART protocol independent of bootflux's, so that the simulator
and bootflux cannot share a protocol mistake."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
from simulator_test_case import SimulatorTestCase  # noqa: E402

ADDRESS = 0x08080000
# Not a multiple of 4: stm32flash pads the last write with 0xFF.
IMAGE = bytes((index * 7 + 3) & 0xFF for index in range(5001))


class SimulatorAgainstStm32flash(SimulatorTestCase):
    def setUp(self):
        self.start_simulator("--ids", "", "--bootloader")
        self.image = self.path("image.bin")
        with open(self.image, "wb") as file:
            file.write(IMAGE)

    def stm32flash(self, *arguments):
        # A pseudo-terminal has no parity: 8 data bits, no parity, one stop bit.
        return subprocess.run(["stm32flash", "-m", "8n1", "-b", "115200", *arguments, self.link],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=30)

    def flash(self, size):
        self.command("boot save %s %x %d" % (self.path("flash.bin"), ADDRESS, size))
        with open(self.path("flash.bin"), "rb") as file:
            return file.read()

    def test_write_verify_and_go_on_each_product(self):
        for product, erase, erasure in (("413", "43", "43:8"), ("419", "44", "44:8"), ("450", "44", "44:4")):
            with self.subTest(product=product):
                self.command("boot product " + product)
                self.command("boot erase " + erase)
                run = self.stm32flash("-w", self.image, "-v", "-S", "0x%08x" % ADDRESS, "-g", "0x%08x" % ADDRESS)
                self.assertEqual(run.returncode, 0, run.stdout)
                self.assertIn("Device ID    : 0x0%s" % product, run.stdout)
                self.assertEqual(self.flash(len(IMAGE) + 3), IMAGE + b"\xff" * 3)
                self.assertEqual(self.command("boot erasures"), erasure)
                # Whole words only: the simulator refuses other byte counts, as the device does.
                writes = [int(count) for count in self.command("boot writes").split()]
                self.assertEqual([count % 4 for count in writes], [0] * len(writes))
                self.assertEqual(sum(writes), len(IMAGE) + 3)
                self.assertEqual(self.command("boot went"), "%08x" % ADDRESS)
                self.command("jump")

    def test_read_memory_returns_the_flash(self):
        self.command("boot load %s %x" % (self.image, ADDRESS))
        run = self.stm32flash("-r", self.path("read.bin"), "-S", "0x%08x:%d" % (ADDRESS, len(IMAGE)))
        self.assertEqual(run.returncode, 0, run.stdout)
        with open(self.path("read.bin"), "rb") as file:
            self.assertEqual(file.read(), IMAGE)

    def test_faults_make_stm32flash_fail(self):
        for fault in ("data:31 1f 3", "data:11 corrupt 2", "erase 1f", "address:31 1f"):
            with self.subTest(fault=fault):
                self.command("boot fault " + fault)
                run = self.stm32flash("-w", self.image, "-v", "-S", "0x%08x" % ADDRESS)
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.command("boot fault none")
                self.command("jump")

    def test_a_device_that_answered_sync_before_takes_the_sync_byte_as_a_command(self):
        self.assertEqual(self.stm32flash().returncode, 0)
        # The second client's sync byte starts a command; its next one is refused with a NACK.
        run = self.stm32flash()
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertIn("Device ID    : 0x0419", run.stdout)


if __name__ == "__main__":
    unittest.main()
