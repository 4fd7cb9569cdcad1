#pragma once

namespace HttpCommunication {

// The empty lines that a client may send before a request line, which a
// server ignores (RFC 7230 section 3.5): some clients end a body with an
// extra CR LF. They are no part of the request, and its head does not count
// them. Each is a LF with or without a CR before it, and they may arrive in
// any pieces; anything else begins the request line, a CR that no LF
// follows among them.
class EmptyLinesBeforeRequest
{
public:
    // More than this many before one request line make the request malformed.
    static constexpr int __maxLines = 8;
    // The bytes of the empty lines ignored, at most.
    static constexpr int __maxBytes = 2 * __maxLines;

    // Takes the empty lines at the start of the bytes given, which follow
    // those given before: how many bytes they take. Stops at the first byte
    // of the request line, or once there are too many. A CR that ends the
    // bytes is taken, as the start of a line whose LF is to come: should the
    // next bytes not begin with it, the CR was the request line's first
    // byte, which no request line may be, and it is dropped.
    int take(const char* data, int size);
    // More than __maxLines have come.
    bool areTooMany() const;

private:
    int lines = 0;
};

} // namespace HttpCommunication
