#!/usr/bin/env bash
# A WebSocket client that stops reading, against the daemon broadcasting the
# status of four simulated grippers: builds, then runs
# stalled_status_client_bench for the given seconds (default 300). Needs root,
# for the simulated tool port in a mount namespace of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_TARGET=stalled_status_client_bench ./scripts/build.sh build
STALL_SECONDS=${1:-300} ./build/bench/stalled_status_client_bench
