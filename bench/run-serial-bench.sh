#!/usr/bin/env bash
# Builds and runs the serial bus benchmarks: the driver's transport and
# pymodbus's client reading from the simulated gripper bus, and the probe
# time of a port without grippers.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh build
./build/bench/serial_bus_bench
/usr/bin/python3 bench/pymodbus_latency.py
