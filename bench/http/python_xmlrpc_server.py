"""Reference server for the XML-RPC benchmark: Python's SimpleXMLRPCServer,
one request at a time, answering isGripperConnected(slave id) with False.
Prints "Listening on 127.0.0.1:<port>" once ready."""
from xmlrpc.server import SimpleXMLRPCServer

SimpleXMLRPCServer.request_queue_size = 1024
server = SimpleXMLRPCServer(("127.0.0.1", 0), logRequests=False)
server.register_function(lambda slave_id: False, "isGripperConnected")
print("Listening on 127.0.0.1:%d" % server.server_address[1], flush=True)
server.serve_forever()
