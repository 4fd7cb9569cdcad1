#!/usr/bin/python3
"""Checks the simulated gripper bus against pymodbus's RTU client, an
implementation of Modbus RTU independent of the driver's."""

import os
import sys
import time
import unittest

import serial
from pymodbus.client import ModbusSerialClient
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.pdu import ExceptionResponse
from pymodbus.register_read_message import ReadHoldingRegistersRequest
from pymodbus.register_write_message import WriteMultipleRegistersRequest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
from simulator_test_case import SimulatorTestCase  # noqa: E402


class SimulatorAgainstPymodbus(SimulatorTestCase):
    def setUp(self):
        self.start_simulator("--ids", "9,3")
        # pymodbus 3.0.0rc1 keeps only whole seconds of its time-out.
        self.client = ModbusSerialClient(self.link, baudrate=115200, timeout=1, retries=0)
        self.assertTrue(self.client.connect())

    def tearDown(self):
        self.client.close()

    def read(self, address, count, slave):
        return self.client.read_holding_registers(address, count, slave=slave)

    def test_identity_registers(self):
        self.assertEqual(self.read(500, 3, 9).registers, [0x4B41, 0x3701, 0x060F])
        self.assertEqual(self.read(510, 5, 9).registers, [0x4752, 0x5000, 42, 0, 2024])
        self.assertEqual(self.read(430, 5, 3).registers[4], 0x0203)

    def test_requests_arrive_as_pymodbus_frames_them(self):
        self.read(2000, 3, 9)
        expected = ModbusRtuFramer(None).buildPacket(ReadHoldingRegistersRequest(2000, 3, unit=9))
        self.assertEqual(self.command("frames"), expected.hex())
        self.assertEqual(self.command("counts"), "9=1")

    def test_write_is_echoed(self):
        self.assertFalse(self.client.write_registers(1000, [0x0100, 0x0040, 0xFF00], slave=9).isError())
        echo = self.read(2000, 3, 9).registers
        self.assertEqual(echo[0] & 0x0100, 0x0100)
        self.assertEqual(echo[1] & 0xFF, 0x40)

    def test_broadcast_write_is_carried_out_by_every_gripper_and_answered_by_none(self):
        broadcaster = ModbusSerialClient(self.link, baudrate=115200, timeout=1, retries=0, broadcast_enable=True)
        self.assertTrue(broadcaster.connect())
        try:
            replies = self.command("replies")
            # pymodbus waits for no reply to a broadcast, and returns none.
            broadcaster.write_registers(1001, [0x0040, 0xFF00], slave=0)
        finally:
            broadcaster.close()
        expected = ModbusRtuFramer(None).buildPacket(WriteMultipleRegistersRequest(1001, [0x0040, 0xFF00], unit=0))
        self.assertEqual(self.command("frames"), expected.hex())
        self.assertEqual(self.command("replies"), replies)
        for slave in (9, 3):
            self.assertEqual(self.read(1001, 2, slave).registers, [0x0040, 0xFF00])

    def test_exception_reply(self):
        self.command("fault 3 exception 2")
        reply = self.read(2000, 3, 3)
        self.assertIsInstance(reply, ExceptionResponse)
        self.assertEqual(reply.exception_code, 2)

    def test_bad_crc_and_silence_are_errors(self):
        self.command("fault 9 badcrc")
        self.assertTrue(self.read(2000, 3, 9).isError())
        self.command("fault 9 mute")
        self.assertTrue(self.read(2000, 3, 9).isError())
        self.command("fault 9 none")
        self.assertFalse(self.read(2000, 3, 9).isError())

    def test_restart_takes_the_id_of_register_434_unless_another_gripper_answers_at_it(self):
        head = self.read(430, 4, 9).registers
        self.assertFalse(self.client.write_registers(430, head + [0x0205, 0, 0x0036], slave=9).isError())
        self.assertFalse(self.read(2000, 3, 9).isError(), "the new id waits for the restart")
        self.assertFalse(self.client.write_registers(400, [0x5600], slave=9).isError())
        self.assertEqual(self.read(434, 1, 5).registers, [0x0205])
        # Onto the id of the other gripper: the restart keeps the gripper's own id.
        self.assertFalse(self.client.write_registers(430, head + [0x0203, 0, 0x0036], slave=5).isError())
        self.assertFalse(self.client.write_registers(400, [0x5600], slave=5).isError())
        self.assertEqual(self.read(434, 1, 5).registers, [0x0205])
        self.assertEqual(self.read(434, 1, 3).registers, [0x0203])

    def test_jump_command_starts_the_bootloader(self):
        self.assertFalse(self.client.write_registers(400, [0x2A00], slave=9).isError())
        self.assertEqual(self.command("mode"), "bootloader")
        self.client.close()
        with serial.Serial(self.link, 19200, timeout=1) as port:
            port.write(b"\x7f")
            self.assertEqual(port.read(1), b"\x79")

    def test_modbus_requests_that_reach_the_bootloader_are_told(self):
        framer = ModbusRtuFramer(None)
        read = framer.buildPacket(ReadHoldingRegistersRequest(2000, 3, unit=9))
        write = framer.buildPacket(WriteMultipleRegistersRequest(1000, [0x0900, 0x0064, 0xFF00], unit=3))
        self.assertFalse(self.client.write_registers(400, [0x2A00], slave=9).isError())
        self.assertEqual(self.command("strays"), "")
        # Between the bootloader's own bytes: a sync and a Get command.
        self.client.socket.write(b"\x7f" + read + b"\x00\xff" + write)
        strays = []
        deadline = time.monotonic() + 5
        while len(strays) < 2 and time.monotonic() < deadline:
            strays += self.command("strays").split()
        self.assertEqual(strays, [read.hex(), write.hex()])


if __name__ == "__main__":
    unittest.main()
