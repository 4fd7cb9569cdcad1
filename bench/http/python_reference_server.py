"""Reference server for the HTTP benchmark: Python's http.server, one thread
per connection, HTTP/1.1 with keep-alive, answering every GET with a short
text. Prints "Listening on 127.0.0.1:<port>" once ready."""
import http.server
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def do_GET(self):
        body = b"HTTP_GET /bench\n"
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *arguments):
        pass


http.server.ThreadingHTTPServer.request_queue_size = 1024
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("Listening on 127.0.0.1:%d" % server.server_address[1], flush=True)
server.serve_forever()
