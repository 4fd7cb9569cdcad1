/*
 * Serves WebSocket clients on the thread that owns it, and screens each raw TCP upgrade request
 * itself before QWebSocketServer sees it. A connection from the TcpListener waits in
 * upgradeRequests until checkUpgradeRequest decides. An accepted request is wrapped in a
 * CheckedClientSocket and handed to the server; a refused one gets an HTTP error answer. Upgraded
 * sockets live in connections with their idle state, join topics through subscribe() and receive
 * publish() texts, while sweepIdle pings quiet clients and closes idle ones. Other threads reach
 * it only through defer(), and close() shuts down in stages, emitting closed once every connection
 * is gone.
 */
#include "WebSocketApplication.h"

#include "CheckedClientSocket.h"
#include "UpgradeRequestCheck.h"
#include "http/HttpServer.h"
#include "qt/TcpListener.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QWebSocket>
#include <unistd.h>

namespace {

// As long as QWebSocketServer gives the rest of the handshake.
constexpr std::chrono::seconds upgradeRequestTimeout(10);
// How long close() waits for the peers to take their close frames.
constexpr std::chrono::milliseconds closeFrameTimeout(500);
// The kernel's send buffer of a connection: with the texts waiting in the
// application (up to maxBackpressure and one text more), what a client that
// stops reading holds stays near 128 KiB; the kernel doubles the figure for
// its own bookkeeping.
constexpr int sendBufferBytes = 16 * 1024;
const QString idleCloseReason = QStringLiteral("Idle time-out");

} // namespace

WebSocketApplication::WebSocketApplication()
    : webSocketServer(QString(), QWebSocketServer::NonSecureMode)
{
    connect(&webSocketServer, &QWebSocketServer::newConnection, this, &WebSocketApplication::acceptWebSockets);
    connect(&idleSweep, &QTimer::timeout, this, &WebSocketApplication::sweepIdle);
    // Fires once, closeFrameTimeout after close() sent its close frames, to abort the clients that
    // never answered.
    closeDeadline.setSingleShot(true);
    connect(&closeDeadline, &QTimer::timeout, this, &WebSocketApplication::abortRemaining);
}

WebSocketApplication::~WebSocketApplication()
{
    // Connections and upgrade requests go before the servers that made them.
    qDeleteAll(children());
}

void WebSocketApplication::setBehavior(const WebSocketBehavior& newBehavior)
{
    behavior = newBehavior;
}

// With the HTTP server's backlog (QTcpServer's own of 50 holds a burst of
// clients in SYN retries), and TcpListener's pause before accepting again
// after a failure.
const TcpListener* WebSocketApplication::listen(const QHostAddress& host, quint16 port)
{
    auto candidate = std::make_unique<TcpListener>();
    if (!candidate->listen(host, port, HttpCommunication::HttpServer::__listenBacklog))
        return nullptr;
    // The listener is kept only once listen succeeded, so a failed call leaves any earlier
    // listener in place.
    listener = std::move(candidate);
    connect(listener.get(), &TcpListener::newConnection, this, &WebSocketApplication::acceptTcpConnections);
    // Idleness is checked at a thirtieth of the time-out: every 4 s for 120 s.
    idleSweep.start(std::max(behavior.idleTimeout / 30, std::chrono::milliseconds(10)));
    return listener.get();
}

void WebSocketApplication::subscribe(QWebSocket* connection, const QString& topic)
{
    QList<QWebSocket*>& subscribers = topics[topic];
    // Subscribing twice has no effect, so a client receives each published text once.
    if (!subscribers.contains(connection))
        subscribers.append(connection);
}

void WebSocketApplication::publish(const QString& topic, const QString& text)
{
    for (QWebSocket* connection : topics.value(topic)) {
        // A client whose unsent bytes exceed maxBackpressure skips this text rather than queueing
        // more; the text is not sent to it later.
        if (connection->bytesToWrite() <= behavior.maxBackpressure)
            connection->sendTextMessage(text);
    }
}

void WebSocketApplication::close()
{
    if (closing)
        return;
    // Set first so that a handshake finishing during shutdown is aborted in acceptWebSockets, and
    // so that a second call returns early.
    closing = true;
    // Resetting the listener stops new TCP connections; pending upgrade requests are aborted,
    // since they never became WebSockets.
    listener.reset();
    idleSweep.stop();
    for (QTcpSocket* socket : upgradeRequests.keys())
        dropUpgradeRequest(socket);
    // With no WebSocket open, closed is emitted at once. Otherwise onDisconnected emits it after
    // the last connection goes, or abortRemaining forces that at the deadline.
    if (connections.isEmpty()) {
        finishClosing();
        return;
    }
    closeDeadline.start(closeFrameTimeout);
    for (QWebSocket* connection : connections.keys())
        connection->close(QWebSocketProtocol::CloseCodeGoingAway);
}

void WebSocketApplication::defer(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(deferredMutex);
    deferredTasks.push_back(std::move(task));
    // Only the first task of a batch posts runDeferredTasks; later ones join the queue that this
    // call will drain. Tasks therefore run in the order queued, with one queued call per batch.
    if (deferredTasks.size() == 1)
        QMetaObject::invokeMethod(this, "runDeferredTasks", Qt::QueuedConnection);
}

void WebSocketApplication::runDeferredTasks()
{
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(deferredMutex);
        // Swapping under the lock and running outside it lets a task call defer() without
        // deadlocking; such a task runs in a later call.
        tasks.swap(deferredTasks);
    }
    for (const auto& task : tasks)
        task();
}

// --- upgrade requests --------------------------------------------------------------

void WebSocketApplication::acceptTcpConnections()
{
    for (int descriptor = listener->nextPendingDescriptor(); descriptor >= 0;
         descriptor = listener->nextPendingDescriptor())
        acceptTcpConnection(descriptor);
}

void WebSocketApplication::acceptTcpConnection(int descriptor)
{
    auto* socket = new QTcpSocket(this);
    // On failure the descriptor is closed here, because no socket took it over.
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        delete socket;
        return;
    }
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, sendBufferBytes);
    // The accept time starts the upgradeRequestTimeout that sweepIdle enforces.
    upgradeRequests.insert(socket, Clock::now());
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readUpgradeRequest(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { dropUpgradeRequest(socket); });
}

void WebSocketApplication::readUpgradeRequest(QTcpSocket* socket)
{
    // peek leaves the bytes in the socket so that the handed-over socket still delivers them. At
    // most upgradeRequestBytesToCheck bytes are copied, however much the client has sent.
    const QByteArray received =
        socket->peek(std::min<qint64>(socket->bytesAvailable(), upgradeRequestBytesToCheck(behavior.maxHeaderBytes)));
    const UpgradeRequestCheck check = checkUpgradeRequest(received, behavior.maxHeaderBytes);
    switch (check.outcome) {
    case UpgradeRequestCheck::Incomplete:
        // The socket waits for its next readyRead, or for the sweep's time-out.
        break;
    case UpgradeRequestCheck::Upgrade:
        handOver(socket, check);
        break;
    case UpgradeRequestCheck::Refuse:
        refuse(socket, check.status);
        break;
    }
}

void WebSocketApplication::handOver(QTcpSocket* socket, const UpgradeRequestCheck& check)
{
    upgradeRequests.remove(socket);
    // Removing this object's connections stops readUpgradeRequest and dropUpgradeRequest from
    // acting on a socket that the server now owns.
    socket->disconnect(this);
    auto* checkedSocket = new CheckedClientSocket(socket, check.headerBytes, check.head, this);
    // It sees that the request is buffered already and reads it.
    webSocketServer.handleConnection(checkedSocket);
}

void WebSocketApplication::refuse(QTcpSocket* socket, int status)
{
    upgradeRequests.remove(socket);
    socket->disconnect(this);
    // The socket deletes itself once the peer is gone. readAll throws the request away, and
    // disconnectFromHost closes only after the refusal has been written.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->readAll();
    socket->write(upgradeRefusal(status));
    socket->disconnectFromHost();
}

void WebSocketApplication::dropUpgradeRequest(QTcpSocket* socket)
{
    // Removal from upgradeRequests is also the guard: a socket that was already handed over,
    // refused or dropped returns here.
    if (!upgradeRequests.remove(socket))
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

// --- connections -------------------------------------------------------------------

void WebSocketApplication::acceptWebSockets()
{
    while (QWebSocket* connection = webSocketServer.nextPendingConnection()) {
        // Reparented to this application so that the destructor's qDeleteAll removes any
        // connection still alive.
        connection->setParent(this);
        if (closing) {
            connection->abort();
            connection->deleteLater();
            continue;
        }
        open(connection);
    }
}

void WebSocketApplication::open(QWebSocket* connection)
{
    // Both limits use maxPayloadLength, so neither a single frame nor a reassembled message can
    // exceed it.
    connection->setMaxAllowedIncomingMessageSize(behavior.maxPayloadLength);
    connection->setMaxAllowedIncomingFrameSize(behavior.maxPayloadLength);
    connections.insert(connection, Connection{Clock::now()});
    // Any received frame or pong counts as activity and clears pingSent, so a later quiet spell
    // earns a new ping.
    connect(connection, &QWebSocket::textFrameReceived, this, [this, connection] { markReceived(connection); });
    connect(connection, &QWebSocket::binaryFrameReceived, this, [this, connection] { markReceived(connection); });
    connect(connection, &QWebSocket::pong, this, [this, connection] { markReceived(connection); });
    connect(connection, &QWebSocket::textMessageReceived, this,
            [this, connection](const QString& message) { behavior.message(connection, message.toUtf8()); });
    connect(connection, &QWebSocket::binaryMessageReceived, this,
            [this, connection](const QByteArray& message) { behavior.message(connection, message); });
    connect(connection, &QWebSocket::disconnected, this, [this, connection] { onDisconnected(connection); });
    behavior.open(connection);
}

void WebSocketApplication::markReceived(QWebSocket* connection)
{
    const auto found = connections.find(connection);
    if (found == connections.end())
        return;
    found->lastReceived = Clock::now();
    found->pingSent = false;
}

void WebSocketApplication::onDisconnected(QWebSocket* connection)
{
    // Returns for a connection that is already gone, so the explicit call in abortRemaining after
    // a disconnected signal does nothing twice.
    if (!connections.remove(connection))
        return;
    for (QList<QWebSocket*>& subscribers : topics)
        subscribers.removeOne(connection);
    connection->disconnect(this);
    // behavior.close runs before deleteLater, so the callback can still read the socket's peer
    // address.
    behavior.close(connection);
    connection->deleteLater();
    if (closing && connections.isEmpty())
        finishClosing();
}

void WebSocketApplication::sweepIdle()
{
    const Clock::time_point now = Clock::now();
    // keys() is a copy, so dropping entries while iterating over it is allowed.
    for (QTcpSocket* socket : upgradeRequests.keys()) {
        if (now - upgradeRequests.value(socket) >= upgradeRequestTimeout)
            dropUpgradeRequest(socket);
    }
    // With an idleTimeout of 120 s, a ping goes out after 105 s of silence and the close after 120
    // s, which leaves 15 s for the pong.
    const auto pingAfter = behavior.idleTimeout * 7 / 8;
    for (auto state = connections.begin(); state != connections.end(); ++state) {
        const auto idle = now - state->lastReceived;
        if (idle >= pingAfter && !state->pingSent) {
            state->pingSent = true;
            state.key()->ping();
        }
    }
    // With a close frame first; the socket cuts off a client that does not take it.
    for (QWebSocket* connection : connections.keys()) {
        Connection& state = connections[connection];
        if (now - state.lastReceived >= behavior.idleTimeout && !state.closeSent) {
            state.closeSent = true;
            connection->close(QWebSocketProtocol::CloseCodeGoingAway, idleCloseReason);
        }
    }
}

void WebSocketApplication::abortRemaining()
{
    // Iterates a copy of the keys, because onDisconnected removes each entry.
    for (QWebSocket* connection : connections.keys()) {
        connection->abort();
        // In case abort() had nothing left to report a disconnection of.
        onDisconnected(connection);
    }
}

void WebSocketApplication::finishClosing()
{
    // Stopping the deadline keeps abortRemaining from running after the application has reported
    // closed.
    closeDeadline.stop();
    emit closed();
}
