# Shared by the HTTP and XML-RPC benchmarks (sourced, run from the project
# root): builds the project, the load client and the Abyss reference server
# into a temporary directory, and starts and stops the servers measured.
here=bench/http
work=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

./scripts/build.sh build > /dev/null
g++ -O2 -std=c++17 -pthread -o "$work/client" "$here/http_bench_client.cpp"
gcc -O2 -o "$work/abyss" "$here/abyss_reference_server.c" \
    -lxmlrpc_server_abyss -lxmlrpc_server -lxmlrpc_abyss -lxmlrpc -lxmlrpc_xmlparse -lxmlrpc_xmltok -lxmlrpc_util

# Starts a server that prints "Listening on 127.0.0.1:<port>" and sets $port.
start_server() {
    coproc SERVER { exec "$@"; }
    server_pid=$SERVER_PID
    local line
    read -r line <&"${SERVER[0]}"
    port=${line##*:}
}

stop_server() {
    kill "$server_pid"
    wait "$server_pid" 2>/dev/null || true
    server_pid=
}
