#!/usr/bin/env bash
# Configures and builds the project in build/ (or the folder given as $1);
# further arguments go to cmake's configure step. BUILD_TARGET, when set,
# builds only that target and what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" > /dev/null
cmake --build "$build_dir" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
