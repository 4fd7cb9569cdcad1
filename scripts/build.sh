#!/usr/bin/env bash
# Configures and builds the project in build/ (or the folder given as $1);
# further arguments go to cmake's configure step. BUILD_TARGET, when set,
# builds only those targets (separated by blanks) and what they need.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true
# Unity builds: a third less compile time, which CI runs pay for in full.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 "$@" > /dev/null
read -ra targets <<< "${BUILD_TARGET:-}"
cmake --build "$build_dir" ${targets[@]:+--target "${targets[@]}"}
