"""Talks to an HTTP server with Python's own http.client and prints what it
saw as one JSON object: http_client_peer.py PORT SCENARIO."""
import http.client
import json
import sys


def exchange(connection, method, path, body=None, headers=None, **options):
    connection.request(method, path, body=body, headers=headers or {}, **options)
    response = connection.getresponse()
    return {"status": response.status, "reason": response.reason,
            "body": response.read().decode(), "will_close": response.will_close,
            "connection": response.getheader("Connection")}


def keep_alive(port):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    first = exchange(connection, "GET", "/first")
    socket_of_first = connection.sock
    second = exchange(connection, "POST", "/second", body=b"payload")
    return {"answers": [first, second], "same_socket": connection.sock is socket_of_first}


def http10(port):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    connection._http_vsn = 10
    connection._http_vsn_str = "HTTP/1.0"
    return {"answers": [exchange(connection, "POST", "/old", body=b"ten")]}


def chunked(port):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    blocks = iter([b"chunk one, ", b"chunk two"])
    return {"answers": [exchange(connection, "PUT", "/chunks", body=blocks, encode_chunked=True)]}


def close(port):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    return {"answers": [exchange(connection, "GET", "/bye", headers={"Connection": "close"})]}


scenarios = {"keep-alive": keep_alive, "http10": http10, "chunked": chunked, "close": close}
print(json.dumps(scenarios[sys.argv[2]](int(sys.argv[1]))))
