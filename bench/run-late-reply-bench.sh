#!/usr/bin/env bash
# The daemon polling two simulated grippers through a relay that holds back
# 1 % and 5 % of the replies until 20 ms past their deadline, or loses 1 % and
# 5 % of them, beside a phase with none held back or lost, and the polls of
# each gripper while the other falls
# silent: builds, then runs late_reply_bench with the given seconds a phase
# (default 25), rounds of each silent id (default 2) and the daemons to
# compare in one run (NAME=PATH ..., default this tree's). Needs root, for
# the simulated tool port in a mount namespace of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_TARGET="late_reply_bench gripper_driver" ./scripts/build.sh build
./build/bench/late_reply_bench "${1:-25}" "${2:-2}" "${@:3}"
