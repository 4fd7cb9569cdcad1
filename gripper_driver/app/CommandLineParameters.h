#pragma once

#include <QString>
#include <QStringList>
#include <string>

struct CommandLineParameters
{
    int port;
    int xmlrpcPort;
    int websocketPort; // 0: no WebSocket server
    bool considerToolPort;
};

// Reads the daemon's options from QCoreApplication::arguments(); unknown
// options and parse errors are ignored. Throws InvalidParameterException for
// a port out of range.
CommandLineParameters parseCommandLineParameters();
CommandLineParameters parseCommandLineParameters(const QStringList& arguments);

int getValidatedTcpPortFromString(const QString& value, const std::string& valueName, bool allowZero);
