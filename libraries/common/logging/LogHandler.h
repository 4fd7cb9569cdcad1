#pragma once

#include "BaseLogger.h"

#include <memory>

namespace logging {

// A new console logger on stderr; the caller owns it.
BaseLogger* defaultLogger();

// The process-wide logger behind Qt's message handler.
class LogHandler
{
public:
    static void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    static void setLogLevel(int level);
    static int logLevel();
    static void setLogger(std::unique_ptr<BaseLogger>&& logger);
    static void setLoggerToDefault();

private:
    // Set to a default logger during static initialisation, so that a logger
    // exists before main installs the message handler.
    static std::unique_ptr<BaseLogger> _logger;
};

} // namespace logging
