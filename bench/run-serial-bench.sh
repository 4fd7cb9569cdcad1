#!/usr/bin/env bash
# Builds and runs the serial bus benchmarks: the driver's transport and
# pymodbus's client reading from the simulated gripper bus, and the probe
# time of a port without grippers; then the ratio of the two read medians.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh build
driver=$(./build/bench/serial_bus_bench)
echo "$driver"
client=$(/usr/bin/python3 bench/pymodbus_latency.py)
echo "$client"
median() { sed -n 's/.*median \([0-9.]*\) ms.*/\1/p' <<<"$1" | head -n 1; }
awk -v driver="$(median "$driver")" -v client="$(median "$client")" \
    'BEGIN { printf "driver median / pymodbus median: %.2f\n", driver / client }'
