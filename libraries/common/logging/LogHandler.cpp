/*
 * Keeps one logger in a static unique_ptr. Qt's message handler forwards every message to it, and
 * the level calls act on the same object.
 */
#include "LogHandler.h"

#include "ConsoleLogger.h"

#include <cstdio>

namespace logging {

BaseLogger* defaultLogger()
{
    return new ConsoleLogger(stderr);
}

std::unique_ptr<BaseLogger> LogHandler::_logger(defaultLogger());

void LogHandler::messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    _logger->logMessage(type, context, message);
}

void LogHandler::setLogLevel(int level)
{
    _logger->setLevel(level);
}

int LogHandler::logLevel()
{
    return _logger->getLevel();
}

void LogHandler::setLogger(std::unique_ptr<BaseLogger>&& newLogger)
{
    // The previous logger is destroyed here, and any pointer to it becomes invalid.
    _logger = std::move(newLogger);
}

void LogHandler::setLoggerToDefault()
{
    setLogger(std::unique_ptr<BaseLogger>(defaultLogger()));
}

} // namespace logging
