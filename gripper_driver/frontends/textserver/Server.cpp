#include "Server.h"

#include "GripperInBootloaderNotFoundException.h"
#include "GripperNotFoundException.h"
#include "service/GripperService.h"
#include "InvalidGripperModeException.h"
#include "TextProtocol.h"
#include "TextVariables.h"

#include <QDebug>
#include <QRegularExpressionMatch>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>

namespace Gripper {

const QString Server::__activateRequest = QStringLiteral("ACT");
const QString Server::__gripperMode = QStringLiteral("MOD");
const QString Server::__goto = QStringLiteral("GTO");
const QString Server::__status = QStringLiteral("STA");
const QString Server::__vacuumStatus = QStringLiteral("VST");
const QString Server::__printableState = QStringLiteral("DRI");
const QString Server::__objectDetected = QStringLiteral("OBJ");
const QString Server::__fault = QStringLiteral("FLT");
const QString Server::__automaticReleaseRoutine = QStringLiteral("ATR");
const QString Server::__autoreleaseDirection = QStringLiteral("ARD");
const QString Server::__positionRequest = QStringLiteral("POS");
const QString Server::__positionRequestEcho = QStringLiteral("PRE");
const QString Server::__motorCurrent = QStringLiteral("COU");
const QString Server::__serialNumber = QStringLiteral("SNU");
const QString Server::__productionYear = QStringLiteral("PYE");
const QString Server::__numberOfCycles = QStringLiteral("NCY");
const QString Server::__numberOfSecondsPumpIsOn = QStringLiteral("PON");
const QString Server::__blueLed = QStringLiteral("LBL");
const QString Server::__maxPeakSupplyCurrent = QStringLiteral("MSC");
const QString Server::__bootloaderMode = QStringLiteral("BLD");
const QString Server::__numberOfPumpActivations = QStringLiteral("NPA");
const QString Server::__firmwareVersion = QStringLiteral("FWV");
const QString Server::__modelNumber = QStringLiteral("MDL_NUM");
const QString Server::__driverVersion = QStringLiteral("VER");
const QString Server::__speedRequest = QStringLiteral("SPE");
const QString Server::__forceRequest = QStringLiteral("FOR");
const QString Server::__blockingScanRequest = QStringLiteral("SCN_BLOCK");
const QString Server::__scanRequest = QStringLiteral("SCN");
const QString Server::__autoScanEnabled = QStringLiteral("AUTO_SCN");
const QString Server::__scanPort = QStringLiteral("SCN_PORT");
const QString Server::__updateGripperSlaveId = QStringLiteral("NID");
const QString Server::__socketSlaveId = QStringLiteral("SID");
const QString Server::__muteSerialPort = QStringLiteral("MUTE");
const QString Server::__considerToolPort = QStringLiteral("TOOL");
const QString Server::__commandLoopThrottleSpeed = QStringLiteral("THROTTLE");
const QString Server::__greenLed = QStringLiteral("LGN");
const QString Server::__redLed = QStringLiteral("LRD");
const QString Server::__ledBypass = QStringLiteral("LBP");
const QString Server::__upgradeFirmware = QStringLiteral("UPG");

const QByteArray Server::__acknowledge = QByteArrayLiteral("ack");
const QByteArray Server::__notAcknowledge = QByteArrayLiteral("nak");

namespace {

constexpr int initialSlaveId = 9;
// Answers a client has not taken yet, beyond which its further commands are
// left unread until it takes them: a client that sends without reading cannot
// pile up answers here, it is held back by TCP instead.
constexpr qint64 maxUnsentAnswerBytes = 64 * 1024;

QString peerOf(const QTcpSocket* socket)
{
    return socket->peerAddress().toString();
}

} // namespace

Server::Server(int port, const std::shared_ptr<GripperService>& service)
    : tcpServer(new QTcpServer(this))
    , gripperService(service)
{
    qInfo() << "Starting server on port" << port;
    if (!tcpServer->listen(QHostAddress::Any, static_cast<quint16>(port)))
        qFatal("Unable to start the server on port %d", port);
    connect(tcpServer, &QTcpServer::newConnection, this, &Server::onClientSocketConnection);
}

Server::~Server()
{
    for (QTcpSocket* socket : qAsConst(clientSockets)) {
        disconnect(socket, nullptr, this, nullptr);
        delete socket;
    }
    delete tcpServer;
}

void Server::onClientSocketConnection()
{
    QTcpSocket* socket = tcpServer->nextPendingConnection();
    if (socket == nullptr)
        return;
    // Qt stops reading from the network while this much is unread, so one read
    // never holds more than the text a client may keep buffered.
    socket->setReadBufferSize(TextProtocol::maxBufferedCharacters);
    clientSockets.append(socket);
    socketBuffers.insert(socket, QString());
    socketSlaveIds.insert(socket, initialSlaveId);
    // Queued, so that data arriving while one of this client's commands waits
    // in a nested event loop starts a new pass at once: Qt does not emit
    // readyRead again while a directly connected slot for it still runs.
    connect(socket, &QTcpSocket::readyRead, this, &Server::onClientSocketReadData, Qt::QueuedConnection);
    connect(socket, &QTcpSocket::bytesWritten, this, &Server::onClientSocketBytesWritten, Qt::QueuedConnection);
    connect(socket, &QTcpSocket::disconnected, this, &Server::onClientSocketDisconnect);
    qInfo() << "TCP Client connected to gripper: " << peerOf(socket);
}

void Server::onClientSocketDisconnect()
{
    QTcpSocket* socket = clientOf(sender());
    if (socket == nullptr)
        return;
    qInfo() << "TCP Client disconnected from gripper: " << peerOf(socket);
    disconnect(socket, nullptr, this, nullptr);
    clientSockets.removeOne(socket);
    socketSlaveIds.remove(socket);
    socketBuffers.remove(socket);
    socket->deleteLater();
}

void Server::onClientSocketReadData()
{
    QTcpSocket* socket = clientOf(sender());
    if (socket != nullptr)
        receive(socket);
}

void Server::onClientSocketBytesWritten()
{
    QTcpSocket* socket = clientOf(sender());
    if (socket != nullptr && socket->bytesAvailable() > 0)
        receive(socket);
}

void Server::receive(QTcpSocket* socket)
{
    if (socket->bytesToWrite() > maxUnsentAnswerBytes)
        return;
    const QPointer<QTcpSocket> client(socket);
    socketBuffers[socket] += TextProtocol::decodeReceivedBytes(socket->readAll());
    processSocket(socket);
    if (isConnectedClient(client))
        dropTextBeyondBound(socket);
}

void Server::processSocket(QTcpSocket* socket)
{
    if (!socketSlaveIds.contains(socket))
        return;
    const int slaveId = socketSlaveIds.value(socket);
    const QPointer<QTcpSocket> client(socket);
    while (isConnectedClient(client)) {
        const std::optional<TextProtocol::Command> command = TextProtocol::takeNextCommand(socketBuffers[socket]);
        if (!command)
            return;
        if (command->kind == TextProtocol::Command::Kind::Set)
            decodeSetVariables(socket, command->match, slaveId);
        else
            decodeGetVariables(socket, command->match, slaveId);
    }
}

void Server::decodeSetVariables(QTcpSocket* socket, const QRegularExpressionMatch& match, int slaveId)
{
    const QPointer<QTcpSocket> client(socket);
    const QString command = match.captured();
    QByteArray answer = __acknowledge;
    for (const TextProtocol::SetPair& pair : TextProtocol::parseSetPairs(command)) {
        qInfo() << "SET COMMAND: " << pair.variable << ": " << static_cast<int>(pair.byte);
        if (pair.variable == __socketSlaveId) {
            if (!selectSlaveId(client, pair.byte))
                answer = __notAcknowledge;
            continue;
        }
        try {
            switch (TextVariables::applySet(*gripperService, pair.variable, slaveId, pair.byte)) {
            case TextVariables::SetOutcome::Acknowledge:
                answer = __acknowledge;
                break;
            case TextVariables::SetOutcome::NotAcknowledge:
                answer = __notAcknowledge;
                break;
            case TextVariables::SetOutcome::Unhandled:
                qInfo() << "SET UNHANDLED REQUEST :" << command;
                break;
            case TextVariables::SetOutcome::Unchanged:
                break;
            }
        } catch (const GripperNotFoundException&) {
        } catch (const GripperInBootloaderNotFoundException&) {
        } catch (const InvalidGripperModeException&) {
            answer = __notAcknowledge;
        }
    }
    if (isConnectedClient(client))
        socket->write(answer);
}

void Server::decodeGetVariables(QTcpSocket* socket, const QRegularExpressionMatch& match, int slaveId)
{
    const QPointer<QTcpSocket> client(socket);
    const TextProtocol::GetQuery query = TextProtocol::parseGetQuery(match.captured());
    QString value;
    try {
        value = TextVariables::readGet(*gripperService, query.variable, query.argument, slaveId);
    } catch (const GripperNotFoundException&) {
        value = QStringLiteral("?");
    }
    if (!isConnectedClient(client)) {
        qInfo() << "Could not return the answer because the socket is closed.";
        return;
    }
    socket->write(TextProtocol::formatGetAnswer(query, value));
    socket->flush();
}

bool Server::selectSlaveId(const QPointer<QTcpSocket>& socket, int slaveId)
{
    if (isConnectedClient(socket))
        socketSlaveIds[socket.data()] = slaveId;
    return gripperService->getDiscoveredSlaveIds().contains(static_cast<quint8>(slaveId));
}

QTcpSocket* Server::clientOf(const QObject* sender) const
{
    const auto client = std::find(clientSockets.cbegin(), clientSockets.cend(), sender);
    return client == clientSockets.cend() ? nullptr : *client;
}

bool Server::isConnectedClient(const QPointer<QTcpSocket>& socket) const
{
    return !socket.isNull() && clientSockets.contains(socket.data());
}

void Server::dropTextBeyondBound(QTcpSocket* socket)
{
    const auto buffer = socketBuffers.find(socket);
    if (buffer == socketBuffers.end() || buffer->size() <= TextProtocol::maxBufferedCharacters)
        return;
    buffer->clear();
    qWarning() << "Dropped the text of TCP client" << peerOf(socket) << "as it formed no command within"
               << TextProtocol::maxBufferedCharacters << "characters";
}

} // namespace Gripper
