#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (scripts/build-fuzzers.sh) and runs each
# for a bounded time (seconds per target, $1, default 20), from its corpus in
# fuzz/corpus/ with its dictionary. New inputs go to a scratch corpus; a crash,
# a leak or undefined behaviour fails the script and leaves the input that
# caused it in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
# Each target with the longest input it is given: the XML-RPC decoder takes
# bodies up to the HTTP server's bound; the text server reads 64 KiB at a time.
declare -A max_len=(
    [xmlrpc_message_fuzzer]=4194304
    [http_connection_fuzzer]=16384
    [text_protocol_fuzzer]=65536
    [force_torque_stream_fuzzer]=8192
    [upgrade_request_check_fuzzer]=20000
    [modbus_reply_fuzzer]=4096
)
targets=(xmlrpc_message_fuzzer http_connection_fuzzer text_protocol_fuzzer force_torque_stream_fuzzer
    upgrade_request_check_fuzzer modbus_reply_fuzzer)

./scripts/build-fuzzers.sh

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One target's run; its log is shown in full when it fails.
fuzz() {
    local target=$1 name=${1%_fuzzer}
    mkdir -p "$scratch/$name"
    if ! ./build-fuzz/"$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10 \
        -rss_limit_mb=2048 -dict="fuzz/$name.dict" -artifact_prefix=build-fuzz/ -print_final_stats=1 \
        "$scratch/$name" "fuzz/corpus/$name" > "$scratch/$name.log" 2>&1; then
        cat "$scratch/$name.log"
        return 1
    fi
    echo "$target:"
    tail -n 6 "$scratch/$name.log"
}

# A fuzzer keeps one processor busy: as many run at once as there are processors.
failed=0
running=0
for target in "${targets[@]}"; do
    fuzz "$target" > "$scratch/$target.out" &
    running=$((running + 1))
    if [ "$running" -ge "$(nproc)" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
cat "$scratch"/*.out
exit "$failed"
