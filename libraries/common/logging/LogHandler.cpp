#include "LogHandler.h"

#include "ConsoleLogger.h"

#include <cstdio>

namespace logging {

BaseLogger* defaultLogger()
{
    return new ConsoleLogger(stderr);
}

std::unique_ptr<BaseLogger>& LogHandler::logger()
{
    // Built on first use so that a message logged during static
    // initialisation of another unit still finds a logger.
    static std::unique_ptr<BaseLogger> current(defaultLogger());
    return current;
}

void LogHandler::messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    logger()->logMessage(type, context, message);
}

void LogHandler::setLogLevel(int level)
{
    logger()->setLevel(level);
}

int LogHandler::logLevel()
{
    return logger()->getLevel();
}

void LogHandler::setLogger(std::unique_ptr<BaseLogger>&& newLogger)
{
    logger() = std::move(newLogger);
}

void LogHandler::setLoggerToDefault()
{
    setLogger(std::unique_ptr<BaseLogger>(defaultLogger()));
}

} // namespace logging
