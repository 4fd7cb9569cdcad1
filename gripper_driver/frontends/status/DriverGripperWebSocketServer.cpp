/*
 * Runs the status WebSocket server on a thread of its own, and lets other threads reach it only
 * through the application's deferred-task queue. startServer() spawns the thread and blocks on a
 * promise until listening has been tried. The thread builds the event loop and the application,
 * publishes the application's address under appMutex, wires the callbacks, and runs the loop only
 * if a port was bound. broadcastMessage() and the destructor take the same mutex to read that
 * address and queue work onto the server thread. The thread clears the address under the mutex
 * before the application goes out of scope.
 */
#include "DriverGripperWebSocketServer.h"

#include "PeerAddress.h"
#include "UpgradeRequestCheck.h"
#include "logging/LogText.h"
#include "WebSocketApplication.h"
#include "qt/TcpListener.h"

#include <QDebug>
#include <QEventLoop>
#include <QHostAddress>
#include <QWebSocket>

namespace {

const QString broadcastTopic = QStringLiteral("broadcast");

// Gives the peer's address as UTF-8 so that the log lines can print it through constData(); it is
// empty for a socket with no IPv4 or IPv6 address.
QByteArray peerAddress(const QWebSocket* webSocket)
{
    return peerAddressText(webSocket->peerAddress()).toUtf8();
}

} // namespace

DriverGripperWebSocketServer::DriverGripperWebSocketServer(int port) : port(port) {}

DriverGripperWebSocketServer::~DriverGripperWebSocketServer()
{
    {
        // Holding appMutex while queueing close() keeps the server thread from clearing app and
        // destroying the application between the check and defer(). close() runs on the server
        // thread, and its closed signal quits the loop so that join() below can return.
        std::lock_guard<std::mutex> lock(appMutex);
        if (app) {
            WebSocketApplication* application = app;
            application->defer([application] { application->close(); });
        }
    }
    if (serverThread.joinable())
        serverThread.join();
}

void DriverGripperWebSocketServer::startServer()
{
    // Assigning to a std::thread that is still joinable calls std::terminate, so a second start is
    // refused here.
    if (serverThread.joinable()) {
        qWarning("Cannot start the web socket server thread as it is already started");
        return;
    }
    // The promise lives on this stack frame; the thread may capture it by reference because wait()
    // keeps the frame alive until the server thread has set its value.
    std::promise<bool> listenResult;
    std::future<bool> listened = listenResult.get_future();
    serverThread = std::thread([this, &listenResult] { runServerThread(listenResult); });
    listened.wait();
}

void DriverGripperWebSocketServer::broadcastMessage(std::string text)
{
    // The text is moved into the task so that the queued call owns it; publish then runs on the
    // server thread, which owns the sockets.
    std::lock_guard<std::mutex> lock(appMutex);
    if (!app)
        return;
    WebSocketApplication* application = app;
    application->defer([application, text = std::move(text)] {
        application->publish(broadcastTopic, QString::fromStdString(text));
    });
}

void DriverGripperWebSocketServer::runServerThread(std::promise<bool>& listenResult)
{
    qInfo("Starting WebSocket server thread");
    // The loop first: it gives this thread the event dispatcher that sockets and timers need.
    QEventLoop loop;
    WebSocketApplication application;
    QObject::connect(&application, &WebSocketApplication::closed, &loop, &QEventLoop::quit);
    {
        std::lock_guard<std::mutex> lock(appMutex);
        app = &application;
    }
    configureWebSocketBehavior(application);
    configureWebSocketListen(application, listenResult);
    qInfo("Started the WebSocket application event loop");
    // listeningPort is nonzero only after onServerStartCompleted saw a listener, so a failed
    // listen skips the loop and the thread ends at once.
    if (listeningPort != 0)
        loop.exec();
    {
        // Cleared before the application is destroyed at the end of this scope, so that a later
        // broadcastMessage() or the destructor finds null and queues nothing.
        std::lock_guard<std::mutex> lock(appMutex);
        app = nullptr;
    }
    qInfo("The WebSocket application event loop has exited");
}

void DriverGripperWebSocketServer::configureWebSocketBehavior(WebSocketApplication& application)
{
    WebSocketBehavior behavior;
    behavior.maxHeaderBytes = maxUpgradeRequestHeaderBytes();
    // The callbacks capture this and run only on the server thread, which the destructor joins
    // before the object goes.
    behavior.open = [this](QWebSocket* webSocket) { onWebsocketOpen(webSocket); };
    behavior.message = [this](QWebSocket* webSocket, const QByteArray& message) {
        onWebsocketMessageReceived(webSocket, message);
    };
    behavior.close = [this](QWebSocket* webSocket) { onWebsocketClose(webSocket); };
    application.setBehavior(behavior);
}

void DriverGripperWebSocketServer::configureWebSocketListen(WebSocketApplication& application,
                                                            std::promise<bool>& listenResult)
{
    const TcpListener* listenSocket = application.listen(QHostAddress::AnyIPv4, static_cast<quint16>(port));
    // The last use of the promise: startServer() returns, and it goes, once it holds a value.
    listenResult.set_value(onServerStartCompleted(listenSocket));
}

bool DriverGripperWebSocketServer::onServerStartCompleted(const TcpListener* listenSocket)
{
    if (!listenSocket) {
        qCritical().noquote() << QStringLiteral("Websocket server failed to start listening on port %1!").arg(port);
        return false;
    }
    // Atomic because runServerThread tests it on return from configureWebSocketListen; a nonzero
    // value is what lets the event loop run.
    listeningPort = listenSocket->serverPort();
    qInfo() << "Websocket server listening on port" << listeningPort.load() << "!";
    return true;
}

void DriverGripperWebSocketServer::onWebsocketOpen(QWebSocket* webSocket)
{
    qInfo() << "Connection open on websocket from: " << peerAddress(webSocket).constData();
    // Runs from the open callback on the server thread, so app points to the live application.
    // Joining the broadcast topic on open is the only way a client receives texts.
    app->subscribe(webSocket, broadcastTopic);
}

void DriverGripperWebSocketServer::onWebsocketMessageReceived(QWebSocket* webSocket, const QByteArray& message)
{
    // Logged as text up to its first zero byte.
    qInfo() << "Message received on websocket from: " << peerAddress(webSocket).constData() << ": "
            << logging::LogText::plain(QString::fromUtf8(message.constData()));
}

void DriverGripperWebSocketServer::onWebsocketClose(QWebSocket* webSocket)
{
    qInfo() << "Connection closed on websocket from: " << peerAddress(webSocket).constData();
}
