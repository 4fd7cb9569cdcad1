/*
 * Parses the daemon's command line into its three ports and the tool-port flag.
 * parseCommandLineParameters declares the options with their default texts, lets
 * QCommandLineParser read the arguments, then turns each port text into a number through
 * getValidatedTcpPortFromString. That function throws InvalidParameterException for anything but a
 * decimal integer in [1025, 65535], or 0 where zero is allowed.
 */
#include "CommandLineParameters.h"

#include "InvalidParameterException.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

constexpr int lowestPort = 1025;
constexpr int highestPort = 65535;

int validatedPort(const QCommandLineParser& parser, const QCommandLineOption& option, bool allowZero)
{
    // The option's value name, such as "xmlrpc port number", is what the error message names.
    return getValidatedTcpPortFromString(parser.value(option), option.valueName().toStdString(), allowZero);
}

} // namespace

CommandLineParameters parseCommandLineParameters()
{
    return parseCommandLineParameters(QCoreApplication::arguments());
}

CommandLineParameters parseCommandLineParameters(const QStringList& arguments)
{
    const QCommandLineOption port({"p", "port"}, "The port number server will listen to, default to 63352.",
                                  "port number", "63352");
    const QCommandLineOption xmlrpcPort({"xp", "xmlrpc-port"},
                                        "The port number xmlrpc server will listen to, default to 63353.",
                                        "xmlrpc port number", "63353");
    const QCommandLineOption websocketPort({"wp", "websocket-port"},
                                           "The websocket server port number. If not specified, it will be disabled.",
                                           "websocket port number", "0");
    const QCommandLineOption considerToolPort("considerToolPort", "Flag to consider the tool port, default is false.");

    QCommandLineParser parser;
    parser.setApplicationDescription("Provide functions for Veltrik Gripper.");
    parser.addOptions({port, xmlrpcPort, websocketPort, considerToolPort});
    // parse() reports errors only by its ignored return value, so unknown options or a missing
    // value do not stop the daemon; an option not given yields its default text.
    parser.parse(arguments);

    // Only the WebSocket port may be 0, which lets its default "0" pass.
    return {validatedPort(parser, port, false), validatedPort(parser, xmlrpcPort, false),
            validatedPort(parser, websocketPort, true), parser.isSet(considerToolPort)};
}

int getValidatedTcpPortFromString(const QString& value, const std::string& valueName, bool allowZero)
{
    bool converted = false;
    // A text such as "", "63a" or "0x50" fails conversion; "80" converts but lies below 1025, so
    // both throw.
    const int number = value.toInt(&converted, 10);
    const bool accepted =
        converted && ((number == 0 && allowZero) || (number >= lowestPort && number <= highestPort));
    if (!accepted) {
        throw InvalidParameterException("Command line parameter \"" + valueName + "\" should an integer in range [" +
                                        std::to_string(lowestPort) + ", " + std::to_string(highestPort) + "]");
    }
    return number;
}
