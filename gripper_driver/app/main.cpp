#include "CommandLineParameters.h"
#include "InvalidParameterException.h"
#include "QuitSignalRelay.h"
#include "UnixSignals.h"

#include "kbx/ApplicationAttributes.h"
#include "logging/ErrorLogger.h"
#include "logging/LogHandler.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocale>
#include <QtGlobal>
#include <csignal>
#include <cstdlib>
#include <exception>

namespace {

constexpr int daemonLogLevel = 2;

CommandLineParameters parseCommandLineOrExit()
{
    try {
        return parseCommandLineParameters();
    } catch (const InvalidParameterException& e) {
        qCritical("%s", e.what());
        std::exit(1);
    }
}

void installCrashReport(const std::string& backtraceFilePath)
{
    signalHandler = [backtraceFilePath](int signal) {
        logging::ErrorLogger().withSignal(signal).toStdErr().toFileOutput(backtraceFilePath);
        std::exit(1);
    };
    std::signal(SIGSEGV, signalHandlerWrapper);
}

int runEventLoop(const QuitSignalRelay& quitRelay)
{
    try {
        return quitRelay.quitRequested() ? 0 : QCoreApplication::exec();
    } catch (const std::exception& e) {
        qInfo("DriverGripperXmlRpcServer crashed during execution. Caught the following exception: %s", e.what());
    } catch (...) {
        qInfo("DriverGripperXmlRpcServer crashed during execution. Caught an unknown excetion.");
    }
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    catchUnixSignals({SIGQUIT, SIGINT, SIGTERM, SIGHUP});
    qInstallMessageHandler(logging::LogHandler::messageHandler);
    logging::LogHandler::setLogLevel(daemonLogLevel);

    QCoreApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QuitSignalRelay quitRelay(quitSignalDescriptor());

    const CommandLineParameters parameters = parseCommandLineOrExit();
    Q_UNUSED(parameters);

    kbx::ApplicationAttributes::initInstance();
    const kbx::ApplicationAttributes* attributes = kbx::ApplicationAttributes::getInstance();
    qInfo().noquote() << "The application temp directory is" << QString::fromStdString(attributes->tempDirectory);
    installCrashReport(attributes->tempDirectory + QCoreApplication::applicationName().toStdString() +
                       "-backtrace.log");

    return runEventLoop(quitRelay);
}
