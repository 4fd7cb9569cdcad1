/*
 * Accepts TCP clients and runs the text commands they send against the gripper service, writing
 * one answer per command. A queued readyRead or bytesWritten leads to receive(), which reads a
 * bounded chunk, appends its decoded text to the client's buffer and runs a pass in
 * processSocket(). That pass takes whole SET or GET commands off the buffer and hands each to
 * decodeSetVariables() or decodeGetVariables(). Per-client state lives in maps keyed by the socket
 * pointer and is removed on disconnect. runningPasses and endedInputs together delay closing an
 * ended input until no pass of that client still runs.
 */
#include "Server.h"

#include "GripperInBootloaderNotFoundException.h"
#include "GripperNotFoundException.h"
#include "service/GripperService.h"
#include "InvalidGripperModeException.h"
#include "logging/LogText.h"
#include "TextProtocol.h"
#include "TextVariables.h"

#include "qt/TcpInput.h"
#include "qt/TcpListener.h"

#include <QAbstractSocket>
#include <QDebug>
#include <QRegularExpressionMatch>
#include <algorithm>

namespace Gripper {

// Variable names as they appear in commands; parsed names are upper-cased before they are
// compared, so these upper-case forms match a name sent in any case.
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

// Answers of a SET command, written without a line end.
const QByteArray Server::__acknowledge = QByteArrayLiteral("ack");
const QByteArray Server::__notAcknowledge = QByteArrayLiteral("nak");

namespace {

// The slave id a new client's commands address until it sends SET SID.
constexpr int initialSlaveId = 9;
// Answers a client has not taken yet, beyond which its further commands are
// left unread until it takes them: a client that sends without reading cannot
// pile up answers here, it is held back by TCP instead.
constexpr qint64 maxUnsentAnswerBytes = 64 * 1024;
// Clients the system queues before they are accepted, as QTcpServer lets it.
constexpr int listenBacklog = 50;

QString peerOf(const QAbstractSocket* socket)
{
    return socket->peerAddress().toString();
}

} // namespace

// The listener is a child of this object, and the slot is connected only once listening has
// succeeded.
Server::Server(int port, const std::shared_ptr<GripperService>& service)
    : tcpServer(new TcpListener(this))
    , gripperService(service)
{
    qInfo() << "Starting server on port" << port;
    if (!tcpServer->listen(QHostAddress::Any, static_cast<quint16>(port), listenBacklog))
        qFatal("Unable to start the server on port %d", port);
    connect(tcpServer, &TcpListener::newConnection, this, &Server::onClientSocketConnection);
}

Server::~Server()
{
    // Disconnecting first keeps each socket's signals from reaching this object's slots while the
    // socket is deleted.
    for (QAbstractSocket* socket : qAsConst(clientSockets)) {
        disconnect(socket, nullptr, this, nullptr);
        delete socket;
    }
    delete tcpServer;
}

void Server::onClientSocketConnection()
{
    // One newConnection may stand for several pending clients, so the queue is drained until it
    // yields null.
    while (QAbstractSocket* socket = tcpServer->nextPendingConnection()) {
        // Each answer leaves at once, also when several follow one another.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        clientSockets.append(socket);
        socketBuffers.insert(socket, QString());
        socketSlaveIds.insert(socket, initialSlaveId);
        // Queued, so that data arriving while one of this client's commands
        // waits in a nested event loop starts a new pass at once: Qt does not
        // emit readyRead again while a directly connected slot for it still runs.
        connect(socket, &QAbstractSocket::readyRead, this, &Server::onClientSocketReadData, Qt::QueuedConnection);
        connect(socket, &QAbstractSocket::bytesWritten, this, &Server::onClientSocketBytesWritten,
                Qt::QueuedConnection);
        connect(socket, &QAbstractSocket::disconnected, this, &Server::onClientSocketDisconnect);
        qInfo() << "TCP Client connected to gripper: " << peerOf(socket);
    }
}

void Server::onClientSocketDisconnect()
{
    // A queued signal may come from a socket already removed; clientOf() then yields null and
    // nothing is done.
    QAbstractSocket* socket = clientOf(sender());
    if (socket == nullptr)
        return;
    qInfo() << "TCP Client disconnected from gripper: " << peerOf(socket);
    disconnect(socket, nullptr, this, nullptr);
    clientSockets.removeOne(socket);
    socketSlaveIds.remove(socket);
    socketBuffers.remove(socket);
    runningPasses.remove(socket);
    endedInputs.remove(socket);
    // deleteLater, because this runs inside the socket's own signal and a pass of this client may
    // still sit in a nested wait.
    socket->deleteLater();
}

void Server::onClientSocketReadData()
{
    QAbstractSocket* socket = clientOf(sender());
    if (socket != nullptr)
        receive(socket);
}

void Server::onClientSocketBytesWritten()
{
    QAbstractSocket* socket = clientOf(sender());
    if (socket != nullptr)
        receive(socket);
}

void Server::receive(QAbstractSocket* socket)
{
    // Answers are piling up, so the incoming data stays unread in the socket; the next
    // bytesWritten calls receive() again once some answers have left.
    if (socket->bytesToWrite() > maxUnsentAnswerBytes)
        return;
    // One read never holds more than the text a client may keep buffered.
    const TcpInput::Received received = TcpInput::read(*socket, TextProtocol::maxBufferedCharacters);
    // No bytes means nothing new arrived; the read state tells whether the client ended its input
    // or reset.
    if (received.bytes.isEmpty()) {
        takeEndOfInput(socket, received.state);
        return;
    }
    // The count is raised before the pass so that a nested closeOnceAnswered() does not close
    // while this pass runs. For example, if the client ends its input during a wait, the nested
    // call sees a count of 1 and waits; after the decrement to 0 below, the close happens here.
    const QPointer<QAbstractSocket> client(socket);
    socketBuffers[socket] += TextProtocol::decodeReceivedBytes(received.bytes);
    ++runningPasses[socket];
    processSocket(socket);
    // A client that left during the pass has had its records removed, so nothing here may touch
    // them.
    if (!isConnectedClient(client))
        return;
    --runningPasses[socket];
    // Checked only after the pass, so a buffer longer than the bound that still held whole
    // commands has had them taken first.
    dropTextBeyondBound(socket);
    closeOnceAnswered(socket);
}

void Server::takeEndOfInput(QAbstractSocket* socket, TcpInput::State input)
{
    switch (input) {
    case TcpInput::State::Open:
        return;
    case TcpInput::State::Ended:
        endedInputs.insert(socket);
        closeOnceAnswered(socket);
        return;
    case TcpInput::State::Reset:
        // abort drops the connection at once, without sending the answers still unsent.
        socket->abort();
        return;
    }
}

// Text that forms no whole command by then never will; the answers still
// unsent go out before the connection closes.
void Server::closeOnceAnswered(QAbstractSocket* socket)
{
    // disconnectFromHost first writes any pending data, so every answer already written still
    // reaches the client.
    if (endedInputs.contains(socket) && runningPasses.value(socket) == 0)
        socket->disconnectFromHost();
}

void Server::processSocket(QAbstractSocket* socket)
{
    // processSocket is a public slot, so it may be called for a socket that is no longer a client.
    if (!socketSlaveIds.contains(socket))
        return;
    // Read once per pass: a SET SID later in this pass applies from the next pass on, not to the
    // commands after it here.
    const int slaveId = socketSlaveIds.value(socket);
    const QPointer<QAbstractSocket> client(socket);
    while (isConnectedClient(client)) {
        // The buffer is looked up anew on every command because nested passes in waits may have
        // taken from it or appended to it.
        const std::optional<TextProtocol::Command> command = TextProtocol::takeNextCommand(socketBuffers[socket]);
        if (!command)
            return;
        if (command->kind == TextProtocol::Command::Kind::Set)
            decodeSetVariables(socket, command->match, slaveId);
        else
            decodeGetVariables(socket, command->match, slaveId);
    }
}

void Server::decodeSetVariables(QAbstractSocket* socket, const QRegularExpressionMatch& match, int slaveId)
{
    const QPointer<QAbstractSocket> client(socket);
    const QString command = match.captured();
    QByteArray answer = __acknowledge;
    bool unhandledLogged = false;
    // The answer is that of the last pair that sets one. For example, with SET SID naming an
    // undiscovered id followed by a pair whose outcome is Acknowledge, the answer is ack;
    // Unchanged and the two not-found exceptions keep whatever answer stood before.
    for (const TextProtocol::SetPair& pair : TextProtocol::parseSetPairs(command)) {
        qInfo() << "SET COMMAND: " << logging::LogText::quoted(pair.variable) << ": " << static_cast<int>(pair.byte);
        // SID changes the client's own record rather than a gripper, so it never reaches
        // TextVariables.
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
                // Once per command: a command of many unknown variables would
                // otherwise write itself into the log as many times.
                if (!unhandledLogged)
                    qInfo() << "SET UNHANDLED REQUEST :" << logging::LogText::quoted(command);
                unhandledLogged = true;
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
    // The service calls may wait in a nested event loop, during which the client may have left.
    if (isConnectedClient(client))
        socket->write(answer);
}

void Server::decodeGetVariables(QAbstractSocket* socket, const QRegularExpressionMatch& match, int slaveId)
{
    const QPointer<QAbstractSocket> client(socket);
    const TextProtocol::GetQuery query = TextProtocol::parseGetQuery(match.captured());
    QString value;
    try {
        // Only GripperNotFoundException turns into "?"; any other exception leaves this method.
        value = TextVariables::readGet(*gripperService, query.variable, query.argument, slaveId);
    } catch (const GripperNotFoundException&) {
        value = QStringLiteral("?");
    }
    if (!isConnectedClient(client)) {
        qInfo() << "Could not return the answer because the socket is closed.";
        return;
    }
    socket->write(TextProtocol::formatGetAnswer(query, value));
    // flush pushes the answer out now instead of waiting for the event loop.
    socket->flush();
}

bool Server::selectSlaveId(const QPointer<QAbstractSocket>& socket, int slaveId)
{
    if (isConnectedClient(socket))
        socketSlaveIds[socket.data()] = slaveId;
    return gripperService->getDiscoveredSlaveIds().contains(static_cast<quint8>(slaveId));
}

QAbstractSocket* Server::clientOf(const QObject* sender) const
{
    // Only pointer values are compared and sender is never dereferenced, so a signal from a socket
    // that is gone yields null.
    const auto client = std::find(clientSockets.cbegin(), clientSockets.cend(), sender);
    return client == clientSockets.cend() ? nullptr : *client;
}

bool Server::isConnectedClient(const QPointer<QAbstractSocket>& socket) const
{
    // The QPointer catches a deleted socket; the list catches one that is removed but whose
    // deleteLater has not run yet.
    return !socket.isNull() && clientSockets.contains(socket.data());
}

void Server::dropTextBeyondBound(QAbstractSocket* socket)
{
    const auto buffer = socketBuffers.find(socket);
    // Text up to the bound is kept, since the rest of a command may still arrive; text over it is
    // cleared whole.
    if (buffer == socketBuffers.end() || buffer->size() <= TextProtocol::maxBufferedCharacters)
        return;
    buffer->clear();
    qWarning() << "Dropped the text of TCP client" << peerOf(socket) << "as it formed no command within"
               << TextProtocol::maxBufferedCharacters << "characters";
}

} // namespace Gripper
