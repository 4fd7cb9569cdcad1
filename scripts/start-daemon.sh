#!/usr/bin/env bash
# Installs what is needed, builds and starts gripper_driver in the foreground.
# Arguments are passed to the daemon; Ctrl-C stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-dependencies.sh
./scripts/build.sh build
exec ./build/gripper_driver/gripper_driver "$@"
