#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz/ and runs each
# for a bounded time (seconds, $1, default 60, shared among the targets).
# New inputs go to a scratch corpus; a crash or leak fails the script and
# leaves the input that caused it in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
total_seconds=${1:-60}
targets=(xmlrpc_message_fuzzer)
targets+=(force_torque_stream_fuzzer)
seconds=$(( total_seconds / ${#targets[@]} ))

CXX=clang++ cmake -S fuzz -B build-fuzz -G Ninja > /dev/null
cmake --build build-fuzz --target "${targets[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
    name=${target%_fuzzer}
    mkdir -p "$scratch/$name"
    if ! ./build-fuzz/"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -dict="fuzz/$name.dict" -artifact_prefix=build-fuzz/ -print_final_stats=1 \
        "$scratch/$name" "fuzz/corpus/$name" > "$scratch/$name.log" 2>&1; then
        cat "$scratch/$name.log"
        exit 1
    fi
    echo "$target:"
    tail -n 6 "$scratch/$name.log"
done
