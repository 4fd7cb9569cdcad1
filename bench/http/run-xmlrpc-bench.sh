#!/usr/bin/env bash
# Benchmarks the daemon's XML-RPC port beside two reference servers, xmlrpc-c's
# Abyss and Python's SimpleXMLRPCServer, each answering isGripperConnected(9)
# with false, all measured by the same client in the same run: requests/s and
# p50/p99 latency with 1, 8 and 64 concurrent clients, each call on a fresh
# connection that the server closes. The daemon runs without grippers. The
# last column is the growth of the kernel's TcpExtListenOverflows counter
# (system-wide) during the measurement: connections the listen queue dropped.
# Given the gripper_driver of another build (an earlier revision, for one), the
# script measures it too, as "other", right after this tree's daemon.
#
#     bench/http/run-xmlrpc-bench.sh [seconds per measurement, default 3] [gripper_driver]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
seconds=${1:-3}
other=${2:-}
source bench/http/bench-servers.sh

free_port() {
    /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# start_daemon <gripper_driver>
start_daemon() {
    port=$(free_port)
    (cd "$work" && exec "$1" -p "$(free_port)" --xp "$port" 2> daemon.log) &
    server_pid=$!
    until (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null; do sleep 0.1; done
}

overflows() {
    nstat -saz TcpExtListenOverflows | awk '/TcpExtListenOverflows/ { print $2 }'
}

measure() {
    local name=$1
    for clients in 1 8 64; do
        local before
        before=$(overflows)
        printf '%-8s %7s ' "$name" "$clients"
        "$work/client" "$port" "$clients" xmlrpc "$seconds" | tr -d '\n'
        printf ' %9s\n' $(($(overflows) - before))
    done
}

echo "Each measurement: $seconds s on $(nproc) CPUs; latencies in microseconds."
printf '%-8s %7s %10s %8s %8s %8s %9s\n' server clients 'requests/s' p50 p99 failed overflows
start_daemon "$root/build/gripper_driver/gripper_driver"
measure daemon
stop_server
if [[ -n $other ]]; then
    start_daemon "$(realpath "$other")"
    measure other
    stop_server
fi
start_server "$work/abyss" xmlrpc
measure abyss
stop_server
start_server /usr/bin/python3 "$here/python_xmlrpc_server.py"
measure python
stop_server
