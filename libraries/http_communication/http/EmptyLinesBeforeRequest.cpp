/*
 * Skips the empty lines before a request line and counts them, even when they arrive over several
 * calls.
 */
#include "EmptyLinesBeforeRequest.h"

namespace HttpCommunication {

int EmptyLinesBeforeRequest::take(const char* data, int size)
{
    int taken = 0;
    while (taken < size && !areTooMany()) {
        if (data[taken] == '\n')
            ++lines;
        else if (data[taken] != '\r' || (taken + 1 < size && data[taken + 1] != '\n'))
            break;
        ++taken;
    }
    return taken;
}

bool EmptyLinesBeforeRequest::areTooMany() const
{
    return lines > __maxLines;
}

} // namespace HttpCommunication
