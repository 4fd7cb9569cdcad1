#pragma once

#include "BaseLogger.h"

#include <QByteArray>
#include <chrono>
#include <cstdio>

namespace logging {

// Writes one line per message on a stdio stream; the level decides which
// messages are written and how much of their context the line carries.
class ConsoleLogger : public BaseLogger
{
    Q_OBJECT

public:
    explicit ConsoleLogger(FILE* stream);

    static void consoleOut(int level, QtMsgType type, const QByteArray& time, const QByteArray& typeName,
                           const QByteArray& message, const QMessageLogContext& context, FILE* stream);

    // Local time of day as hh:mm:ss:uuuuuu, the microseconds zero-padded to six digits.
    static QByteArray timeText();
    static QByteArray timeText(std::chrono::system_clock::time_point now);

protected:
    void log(QtMsgType type, const QMessageLogContext& context, const QString& message) override;

private:
    FILE* stream;
};

} // namespace logging
