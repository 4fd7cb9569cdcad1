#!/usr/bin/env bash
# Configures and builds the project in build/ (or the folder given as $1);
# further arguments go to cmake's configure step. BUILD_TARGET, when set,
# builds only those targets (separated by blanks) and what they need.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true
# Every file compiled on its own, as a packager or an IDE builds it, unless
# the arguments ask for unity batches: a file that does not include what it
# uses fails here, not in their builds.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=OFF "$@" > /dev/null
read -ra targets <<< "${BUILD_TARGET:-}"
cmake --build "$build_dir" ${targets[@]:+--target "${targets[@]}"}
