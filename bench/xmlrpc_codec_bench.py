"""Times Python's xmlrpc.client on one methodCall document:
   xmlrpc_codec_bench.py DOCUMENT ITERATIONS"""
import sys
import timeit
import xmlrpc.client

path, iterations = sys.argv[1], int(sys.argv[2])
with open(path, "rb") as f:
    document = f.read()
params, name = xmlrpc.client.loads(document)
decode = timeit.timeit(lambda: xmlrpc.client.loads(document), number=iterations) / iterations
encode = timeit.timeit(lambda: xmlrpc.client.dumps(params, methodname=name), number=iterations) / iterations
print("%-16s %9d bytes  Python decode %7.1f us  encode %10.1f us" % ("", len(document), decode * 1e6, encode * 1e6))
