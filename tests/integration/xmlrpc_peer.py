"""Python's xmlrpc.client as an independent XML-RPC peer for the codec tests.

  dump-call       writes a methodCall "m" holding every value of VALUES
  dump-response   writes a methodResponse holding VALUES as one array
  dump-fault      writes a fault response with code 4 and text "bad <input>"
  check-call      reads a methodCall from standard input and tells whether
                  its parameters are VALUES
  check-response  reads a methodResponse and prints its value (struct members
                  sorted by name) or its fault
  print-call      reads a methodCall and prints its name and parameters as JSON
"""
import datetime
import json
import pprint
import sys
import xmlrpc.client as xc

VALUES = [
    0, 1, -1, 2147483647, -2147483648,
    True, False,
    "", "plain", "non-ASCII \u00e9\u20ac\u65e5\u672c\U0001F600", "<tag> & \"quotes\" 'apos' ]]>",
    "  padded  ", "line1\nline2",
    0.0, -2.5, 1e-05, 1234560.0, 3.14159, -0.000123, 1e+100, float("inf"), float("-inf"),
    xc.DateTime(datetime.datetime(2025, 12, 14, 8, 5, 9)),
    xc.Binary(b"\x00\x01\xff binary \n"), xc.Binary(b""), xc.Binary(bytes(range(256)) * 3),
    [1, "two", [3.5, [True, xc.Binary(b"x")]]], [],
    {"b": 1, "a": {"nested": [1, 2], "when": xc.DateTime(datetime.datetime(1998, 7, 17, 14, 8, 55))},
     "Z": "upper", "\u00e9": "non-ASCII name", "": "empty name"},
    {},
]


def normalise(value):
    """Plain Python values, whichever date form the peer wrote."""
    if isinstance(value, xc.DateTime):
        text = value.value
        form = "%Y-%m-%dT%H:%M:%S" if "-" in text else "%Y%m%dT%H:%M:%S"
        return ("date", datetime.datetime.strptime(text, form))
    if isinstance(value, xc.Binary):
        return ("bytes", value.data)
    if isinstance(value, (list, tuple)):
        return [normalise(element) for element in value]
    if isinstance(value, dict):
        return {name: normalise(element) for name, element in value.items()}
    return (type(value).__name__, value)


def main(mode):
    if mode == "dump-call":
        sys.stdout.write(xc.dumps(tuple(VALUES), methodname="m"))
    elif mode == "dump-response":
        sys.stdout.write(xc.dumps((VALUES,), methodresponse=True))
    elif mode == "dump-fault":
        sys.stdout.write(xc.dumps(xc.Fault(4, "bad <input>")))
    elif mode == "check-call":
        params, name = xc.loads(sys.stdin.buffer.read())
        expected = normalise(VALUES)
        got = normalise(list(params))
        if name != "m" or got != expected:
            print("method", name)
            for i, (e, g) in enumerate(zip(expected, got)):
                if e != g:
                    print(i, "expected", e, "got", g)
            print("counts", len(expected), len(got))
            return 1
        print("equal")
    elif mode == "print-call":
        params, name = xc.loads(sys.stdin.buffer.read())
        print(json.dumps([name, list(params)]))
    elif mode == "check-response":
        try:
            (value,), _ = xc.loads(sys.stdin.buffer.read())
            print(pprint.pformat(normalise(value), width=1000000))
        except xc.Fault as fault:
            print("fault", fault.faultCode, fault.faultString)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
