#pragma once

#include <QHash>
#include <QString>

namespace HttpCommunication {

// Header name to value.
using HeaderHash = QHash<QString, QString>;

} // namespace HttpCommunication
