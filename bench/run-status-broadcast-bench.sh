#!/usr/bin/env bash
# The status broadcast to 0 (baseline), 1, 100 and 1000 WebSocket clients:
# builds, then runs status_broadcast_bench on cores 0 and 1 (its clients run
# on the other cores) for the given seconds per client count (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_TARGET=status_broadcast_bench ./scripts/build.sh build
# 1000 clients and their python processes need more descriptors than the usual 1024.
ulimit -n 8192
taskset -c 0,1 ./build/bench/status_broadcast_bench "${1:-10}"
