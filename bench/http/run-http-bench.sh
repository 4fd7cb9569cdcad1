#!/usr/bin/env bash
# Benchmarks the HTTP server of the library (the example server, a minimal
# handler) beside two reference servers, Python's http.server and xmlrpc-c's
# Abyss, all measured by the same client in the same run: requests/s and
# p50/p99 latency with 1, 8 and 64 concurrent clients, each request on a
# fresh connection that the server closes, and on kept-alive connections.
#
#     bench/http/run-http-bench.sh [seconds per measurement, default 3]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-3}
source bench/http/bench-servers.sh

measure() {
    local name=$1
    shift
    start_server "$@"
    for mode in fresh keepalive; do
        for clients in 1 8 64; do
            printf '%-14s %-10s %7s ' "$name" "$mode" "$clients"
            "$work/client" "$port" "$clients" "$mode" "$seconds"
        done
    done
    stop_server
}

echo "Each measurement: $seconds s on $(nproc) CPUs; latencies in microseconds."
printf '%-14s %-10s %7s %10s %8s %8s %8s\n' server mode clients 'requests/s' p50 p99 failed
measure library build/libraries/http_communication/http_example_server
measure python /usr/bin/python3 "$here/python_reference_server.py"
measure abyss "$work/abyss"
