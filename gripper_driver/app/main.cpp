#include "CommandLineParameters.h"
#include "InvalidParameterException.h"
#include "QuitSignalRelay.h"
#include "ThreadJoiner.h"
#include "UnixSignals.h"

#include "Server.h"
#include "device/ModbusConstraintsFactory.h"
#include "device/VKModbusCustomFactory.h"
#include "discovery/GripperScanResultsFactory.h"
#include "discovery/GripperScanner.h"
#include "discovery/SerialPortProvider.h"
#include "discovery/VK2FingerGripperFactory.h"
#include "discovery/VK2FingerGripperFinder.h"
#include "kbx/ApplicationAttributes.h"
#include "kbx/FileDescriptorLimit.h"
#include "list/GripperList.h"
#include "logging/ErrorLogger.h"
#include "logging/LogHandler.h"
#include "qt/QProcessWrapper.h"
#include "service/GripperService.h"
#include "service/GripperSignalWaiter.h"
#include "upgrade/GripperFirmwareUpgradeService.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocale>
#include <QtGlobal>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <memory>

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
    kbx::raiseFileDescriptorLimit();

    QCoreApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QuitSignalRelay quitRelay(quitSignalDescriptor());

    const CommandLineParameters parameters = parseCommandLineOrExit();

    // Gripper control. Locals go in the reverse order of their creation; the
    // list thread is stopped and joined before the list goes, once the gripper
    // service and everything else that may call into the list are gone.
    const auto constraintsFactory = std::make_shared<Gripper::ModbusConstraintsFactory>();
    const auto modbusFactory = std::make_shared<Gripper::VKModbusCustomFactory>();
    const auto gripperFactory = std::make_shared<Gripper::VK2FingerGripperFactory>();
    const auto scanResultsFactory = std::make_shared<Gripper::GripperScanResultsFactory>();
    const auto finder = std::make_shared<Gripper::VK2FingerGripperFinder>();
    const auto portProvider = std::make_shared<Gripper::SerialPortProvider>();
    const auto scanner =
        std::make_shared<Gripper::GripperScanner>(constraintsFactory, scanResultsFactory, finder, portProvider);
    const auto gripperList = std::make_shared<Gripper::GripperList>(scanner, parameters.considerToolPort);
    gripperList->start();
    const ThreadJoiner gripperListThread(*gripperList);
    const auto signalWaiter = std::make_shared<Gripper::GripperSignalWaiter>();
    QProcessWrapper processWrapper;
    auto upgradeService =
        std::make_unique<Gripper::GripperFirmwareUpgradeService>(&processWrapper, modbusFactory, gripperFactory);
    const auto gripperService =
        std::make_shared<Gripper::GripperService>(gripperList, signalWaiter, std::move(upgradeService));

    kbx::ApplicationAttributes::initInstance();
    const kbx::ApplicationAttributes* attributes = kbx::ApplicationAttributes::getInstance();
    qInfo().noquote() << "The application temp directory is" << QString::fromStdString(attributes->tempDirectory);
    installCrashReport(attributes->tempDirectory + QCoreApplication::applicationName().toStdString() +
                       "-backtrace.log");

    const Gripper::Server textServer(parameters.port, gripperService);

    return runEventLoop(quitRelay);
}
