/*
 * Writes messages to a stdio stream according to the level. log gathers the time, type name and
 * local 8-bit text, and consoleOut chooses the format: Qt's message pattern at level 0, bare time,
 * type and message at levels 1 and 2, with source file, line and function added above 2.
 */
#include "ConsoleLogger.h"

#include <QDateTime>
#include <chrono>

namespace logging {

namespace {

// At level 2 every type is written, without source context.
constexpr int defaultLevel = 2;

void writeQtFormatted(QtMsgType type, const QByteArray& message, const QMessageLogContext& context, FILE* stream)
{
    const QString formatted = qFormatLogMessage(type, context, QString::fromUtf8(message));
    // A null result means the message pattern suppressed this message.
    if (formatted.isNull())
        return;
    std::fprintf(stream, "%s\n", formatted.toLocal8Bit().constData());
    std::fflush(stream);
}

} // namespace

ConsoleLogger::ConsoleLogger(FILE* stream) : BaseLogger(defaultLevel), stream(stream) {}

void ConsoleLogger::log(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    consoleOut(level, type, timeText(), msgTypeToString(type).toLocal8Bit(), message.toLocal8Bit(), context, stream);
}

QByteArray ConsoleLogger::timeText()
{
    return timeText(std::chrono::system_clock::now());
}

QByteArray ConsoleLogger::timeText(std::chrono::system_clock::time_point now)
{
    // Seconds and microseconds come from the same reading: two readings across
    // a second's end would put a line almost a second before the one above it.
    const long long micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    // Only milliseconds reach QDateTime, giving local time of day; the sub-second digits come from
    // micros below.
    const QByteArray time = QDateTime::fromMSecsSinceEpoch(micros / 1000).time().toString(Qt::ISODate).toLatin1();
    // With micros ending in 1234567 the second's fraction is 234567, giving e.g.
    // "10:15:01:234567".
    return time + ':' + QByteArray::number(micros % 1000000).rightJustified(6, '0');
}

void ConsoleLogger::consoleOut(int level, QtMsgType type, const QByteArray& time, const QByteArray& typeName,
                               const QByteArray& message, const QMessageLogContext& context, FILE* stream)
{
    // A negative level writes nothing.
    if (level < 0)
        return;
    if (level == 0) {
        writeQtFormatted(type, message, context, stream);
        return;
    }
    // Level 1 writes only info messages.
    if (level == 1 && type != QtInfoMsg)
        return;
    if (level <= 2) {
        std::fprintf(stream, "%s> %s: %s\r\n", time.constData(), typeName.constData(), message.constData());
        return;
    }
    // Missing file or function names print as empty text.
    std::fprintf(stream, "%s> %s: %s (%s:%u, %s)\r\n", time.constData(), typeName.constData(),
                 message.constData(), context.file ? context.file : "", static_cast<unsigned>(context.line),
                 context.function ? context.function : "");
}

} // namespace logging
