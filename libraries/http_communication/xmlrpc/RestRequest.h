#pragma once

#include <QString>

namespace HttpCommunication {

// A request of a REST interface, named by its path; it has its own log line.
struct RestRequest
{
    QString path;
};

} // namespace HttpCommunication
