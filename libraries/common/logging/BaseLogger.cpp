/*
 * Gives each logger a level and a mutex. logMessage takes the mutex and hands the message to the
 * subclass's log, so subclasses format and write without locking themselves. msgTypeToString
 * supplies the type name they print.
 */
#include "BaseLogger.h"

#include <QMap>
#include <QMutexLocker>

namespace logging {

namespace {

const QMap<QtMsgType, QString>& msgTypeNames()
{
    // Built once, on first use.
    static const QMap<QtMsgType, QString> names{
        {QtDebugMsg, QStringLiteral("Debug")},
        {QtWarningMsg, QStringLiteral("Warning")},
        {QtCriticalMsg, QStringLiteral("Critical")},
        {QtFatalMsg, QStringLiteral("Fatal")},
        {QtInfoMsg, QStringLiteral("Info")},
    };
    return names;
}

} // namespace

BaseLogger::BaseLogger(int level) : level(level) {}

void BaseLogger::logMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QMutexLocker locker(&mutex);
    log(type, context, message);
}

void BaseLogger::setLevel(int newLevel)
{
    level = newLevel;
}

int BaseLogger::getLevel() const
{
    return level;
}

QString BaseLogger::msgTypeToString(QtMsgType type)
{
    // A type missing from the map gives an empty string.
    return msgTypeNames().value(type);
}

} // namespace logging
