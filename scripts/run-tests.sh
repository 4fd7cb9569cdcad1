#!/usr/bin/env bash
# Installs what is needed, builds and runs the whole test suite: every test in
# the normal build, the tests labelled for a sanitizer in their own sanitizer
# build, then the fuzzers.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-dependencies.sh
# Most tests spend their time waiting for simulated grippers, the daemon and
# their peers, not computing: four more than there are processors. Not a
# multiple of them: the tests that compute (sanitized HTTP loads) then crowd
# a large machine's memory and miss their deadlines.
jobs=$(($(nproc) + 4))

# Each build after the first runs while the tests of the one before it run,
# niced: it takes only the processor time that the waiting tests leave. One
# build at a time, one compiler a processor beside the tests, in a process
# group of its own that ends with this script.
background=""
background_log=$(mktemp)
trap '[ -z "$background" ] || kill -- -"$background" 2>/dev/null; rm -f "$background_log"' EXIT

start_in_background() {
    setsid nice -n 19 env CMAKE_BUILD_PARALLEL_LEVEL="$(nproc)" "$@" > "$background_log" 2>&1 &
    background=$!
}

# Waits for the background build and shows what it wrote; a failed build ends the run.
finish_background() {
    local status=0
    wait "$background" || status=$?
    background=""
    cat "$background_log"
    return "$status"
}

has_tests() {
    ctest --test-dir build -N -L "$1" | grep -q 'Total Tests: [1-9]'
}

# A sanitizer tree holds only the tests labelled for it, in unity batches: a
# third less compile time, and the normal tree compiles every file on its own.
build_sanitized() {
    has_tests "$2" || return 0
    start_in_background env BUILD_TARGET=test_executables ./scripts/build.sh "build-$2" -DSANITIZER="$1" \
        -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16
}

run_sanitized() {
    has_tests "$1" || return 0
    ctest --test-dir "build-$1" -L "$1" -j "$jobs" --output-on-failure --timeout 300
}

./scripts/build.sh build
build_sanitized address asan
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300
[ -z "$background" ] || finish_background
build_sanitized thread tsan
run_sanitized asan
[ -z "$background" ] || finish_background
start_in_background ./scripts/build-fuzzers.sh
run_sanitized tsan
finish_background
# The parsers of outside input, fuzzed for 15 seconds each.
./scripts/run-fuzzers.sh 15
