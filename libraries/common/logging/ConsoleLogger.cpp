#include "ConsoleLogger.h"

#include <QTime>
#include <chrono>

namespace logging {

namespace {

constexpr int defaultLevel = 2;

void writeQtFormatted(QtMsgType type, const QByteArray& message, const QMessageLogContext& context, FILE* stream)
{
    const QString formatted = qFormatLogMessage(type, context, QString::fromUtf8(message));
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
    const QByteArray time = QTime::currentTime().toString(Qt::ISODate).toLatin1();
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const long long micros =
        std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 1000 % 1000000;
    return time + ':' + QByteArray::number(micros).rightJustified(6, '0');
}

void ConsoleLogger::consoleOut(int level, QtMsgType type, const QByteArray& time, const QByteArray& typeName,
                               const QByteArray& message, const QMessageLogContext& context, FILE* stream)
{
    if (level < 0)
        return;
    if (level == 0) {
        writeQtFormatted(type, message, context, stream);
        return;
    }
    if (level == 1 && type != QtInfoMsg)
        return;
    if (level <= 2) {
        std::fprintf(stream, "%s> %s: %s\r\n", time.constData(), typeName.constData(), message.constData());
        return;
    }
    std::fprintf(stream, "%s> %s: %s (%s:%u, %s)\r\n", time.constData(), typeName.constData(),
                 message.constData(), context.file ? context.file : "", static_cast<unsigned>(context.line),
                 context.function ? context.function : "");
}

} // namespace logging
