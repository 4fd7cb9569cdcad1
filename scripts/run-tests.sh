#!/usr/bin/env bash
# Installs what is needed, builds and runs the whole test suite: first the
# tests labelled for a sanitizer in their own sanitizer build, then every
# test in the normal build.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-dependencies.sh
# Most tests spend their time waiting for simulated grippers, the daemon and
# their peers, not computing: four more than there are processors. Not a
# multiple of them: the tests that compute (sanitized HTTP loads) then crowd
# a large machine's memory and miss their deadlines.
jobs=$(($(nproc) + 4))

# The sanitizer trees compile in unity batches, a third less compile time:
# the normal tree compiles every file on its own already.
run_sanitized() {
    local sanitizer=$1 label=$2
    ctest --test-dir build -N -L "$label" | grep -q 'Total Tests: [1-9]' || return 0
    BUILD_TARGET=test_executables ./scripts/build.sh "build-$label" -DSANITIZER="$sanitizer" \
        -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16
    ctest --test-dir "build-$label" -L "$label" -j "$jobs" --output-on-failure --timeout 300
}

./scripts/build.sh build
run_sanitized address asan
run_sanitized thread tsan
# The parsers of outside input, fuzzed for 15 seconds each.
./scripts/run-fuzzers.sh 15
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300
