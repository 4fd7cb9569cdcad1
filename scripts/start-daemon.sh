#!/usr/bin/env bash
# Installs what is needed, builds gripper_driver and bootflux (no tests, no
# benchmarks) and starts the daemon in the foreground against a simulated
# gripper (slave id 9) on the virtual tool port /dev/ttyVirtualTool. Arguments
# are passed to the daemon. Ctrl-C stops the daemon and the simulator; nothing
# is left behind.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
./scripts/install-dependencies.sh
BUILD_TARGET="gripper_driver bootflux" ./scripts/build.sh build

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# The daemon's working directory: it runs "./fuser" from there to skip serial
# ports that other programs hold, "./bootflux" to upgrade a gripper's firmware
# with the image of its model from "firmware/", and writes its crash report
# there. The simulated gripper is a KA7: a generated test image stands in for
# its firmware.
workdir=$(mktemp -d)
ln -s /usr/bin/fuser "$workdir/fuser"
ln -s "$root/build/bootflux/bootflux" "$workdir/bootflux"
mkdir "$workdir/firmware"
head -c 16384 /dev/urandom > "$workdir/firmware/KA7-1.6.15.bin"

simulator_pid=""
cleanup() {
    if [ -n "$simulator_pid" ]; then
        $sudo kill "$simulator_pid" 2>/dev/null || true
        wait "$simulator_pid" 2>/dev/null || true
    fi
    rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The simulator reads control commands on its standard input and ends at its
# end: a FIFO held open by this shell keeps it serving.
mkfifo "$workdir/simulator.in"
exec 3<>"$workdir/simulator.in"
$sudo /usr/bin/python3 "$root/tests/fixtures/gripper_simulator.py" --ids 9 --link /dev/ttyVirtualTool \
    <&3 >"$workdir/simulator.out" &
simulator_pid=$!
for _ in $(seq 100); do
    grep -q '^ready ' "$workdir/simulator.out" 2>/dev/null && break
    sleep 0.1
done
device=$(sed -n 's/^ready //p' "$workdir/simulator.out")
[ -n "$device" ] || { echo "The gripper simulator did not start" >&2; exit 1; }
[ -z "$sudo" ] || $sudo chown "$(id -u)" "$device"
echo "Simulated gripper 9 on /dev/ttyVirtualTool ($device)" >&2

cd "$workdir"
"$root/build/gripper_driver/gripper_driver" --considerToolPort "$@"
