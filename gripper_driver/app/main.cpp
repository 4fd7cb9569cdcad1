#include "CommandLineParameters.h"
#include "InvalidParameterException.h"
#include "QuitSignalRelay.h"
#include "ThreadJoiner.h"
#include "UnixSignals.h"

#include "DriverGripperWebSocketServer.h"
#include "DriverGripperXmlRpcServer.h"
#include "GripperLimitsFactory.h"
#include "GripperStatusBroadcaster.h"
#include "GripperStatusDtoFactory.h"
#include "GrippersStatusDtoFactory.h"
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
#include "xmlrpc/XmlRpcServer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocale>
#include <QtGlobal>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <malloc.h>
#include <memory>

namespace {

constexpr int daemonLogLevel = 2;
// Request bodies of up to 4 MiB are parsed into large temporary buffers. With
// a fixed threshold glibc maps such buffers and unmaps them when they are
// freed; its default threshold grows after the first large free and leaves
// later ones resident in the heap.
constexpr int mappedAllocationBytes = 128 * 1024;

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
        // Not exit(): its destructors of statics would run while the other
        // threads still use them, and could end the process by abort instead.
        std::_Exit(1);
    };
    std::signal(SIGSEGV, signalHandlerWrapper);
}

// The WebSocket status broadcast; its members go in reverse order, the
// broadcaster and its thread before the server it hands texts to.
struct StatusBroadcast
{
    std::shared_ptr<DriverGripperWebSocketServer> webSocketServer;
    std::unique_ptr<Gripper::GripperStatusBroadcaster> broadcaster;
};

// Nothing without a WebSocket port. A port that cannot be listened on leaves
// the broadcaster running without clients.
StatusBroadcast startStatusBroadcast(int websocketPort, const std::shared_ptr<Gripper::GripperService>& gripperService)
{
    constexpr int broadcastPeriodMs = 500;
    StatusBroadcast broadcast;
    if (websocketPort == 0)
        return broadcast;
    broadcast.webSocketServer = std::make_shared<DriverGripperWebSocketServer>(websocketPort);
    broadcast.webSocketServer->startServer();
    auto gripperStatusFactory = std::make_shared<Gripper::GripperStatusDtoFactory>(gripperService);
    auto grippersStatusFactory =
        std::make_shared<Gripper::GrippersStatusDtoFactory>(gripperService, gripperStatusFactory);
    broadcast.broadcaster = std::make_unique<Gripper::GripperStatusBroadcaster>(
        grippersStatusFactory, broadcast.webSocketServer, broadcastPeriodMs);
    broadcast.broadcaster->startBroadCast();
    return broadcast;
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
    // Threads other than main take Qt's own event dispatcher: the WebSocket
    // thread may watch a thousand sockets, which it keeps in a hash at about
    // half the CPU of the GLib dispatcher's lists. Set before any thread runs,
    // as changing the environment races with every reader of it.
    qputenv("QT_NO_THREADED_GLIB", "1");
    mallopt(M_MMAP_THRESHOLD, mappedAllocationBytes);
    catchUnixSignals({SIGQUIT, SIGINT, SIGTERM, SIGHUP});
    qInstallMessageHandler(logging::LogHandler::messageHandler);
    logging::LogHandler::setLogLevel(daemonLogLevel);
    kbx::raiseFileDescriptorLimit();

    QCoreApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QuitSignalRelay quitRelay(quitSignalDescriptor());

    const CommandLineParameters parameters = parseCommandLineOrExit();

    // Binds no port yet: that waits until every front-end exists.
    auto xmlRpcServer = std::make_unique<HttpCommunication::XmlRpcServer>(parameters.xmlrpcPort);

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
    auto limitsFactory = std::make_unique<Gripper::GripperLimitsFactory>();

    kbx::ApplicationAttributes::initInstance();
    const kbx::ApplicationAttributes* attributes = kbx::ApplicationAttributes::getInstance();
    qInfo().noquote() << "The application temp directory is" << QString::fromStdString(attributes->tempDirectory);
    installCrashReport(attributes->tempDirectory + QCoreApplication::applicationName().toStdString() +
                       "-backtrace.log");

    Gripper::DriverGripperXmlRpcServer xmlRpcMethods(std::move(xmlRpcServer), gripperService, std::move(limitsFactory));
    const StatusBroadcast statusBroadcast = startStatusBroadcast(parameters.websocketPort, gripperService);
    const Gripper::Server textServer(parameters.port, gripperService);

    qInfo() << "Starting DriverGripperXmlRpcServer...";
    if (!xmlRpcMethods.start()) {
        qInfo() << "Failed to start DriverGripperXmlRpcServer";
        return 1;
    }
    const int exitStatus = runEventLoop(quitRelay);
    xmlRpcMethods.stop();
    return exitStatus;
}
