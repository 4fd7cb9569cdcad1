#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWebSocketServer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QHostAddress;
class QTcpSocket;
class QWebSocket;
class TcpListener;
struct UpgradeRequestCheck;

// How the application treats the WebSocket connections, on every path.
struct WebSocketBehavior
{
    // An incoming message larger than this closes its connection.
    quint64 maxPayloadLength = 16384;
    // A connection that sent nothing for most of this time is pinged, and
    // closed when nothing arrives from it in the rest either.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(120);
    // A text published to a connection whose unsent bytes are over this is dropped for that connection.
    qint64 maxBackpressure = 65536;
    // The header bytes of an upgrade request; a larger request is refused with 431.
    int maxHeaderBytes = 4096;

    std::function<void(QWebSocket*)> open;
    // Text and binary messages alike; nothing is answered unless the handler does.
    std::function<void(QWebSocket*, const QByteArray&)> message;
    std::function<void(QWebSocket*)> close;
};

// A WebSocket server with publish and subscribe, run by the event loop of the
// thread that creates it. Every method but defer() is called on that thread.
// Upgrade requests are checked, and answered when refused, before
// QWebSocketServer does the handshake; the frames of established connections
// are checked before QWebSocket reads them (CheckedClientSocket). Idle
// connections are pinged and then closed, and a connection that does not
// take its texts stops getting new ones instead of making everyone wait.
class WebSocketApplication : public QObject
{
    Q_OBJECT

public:
    WebSocketApplication();
    ~WebSocketApplication() override;

    // Before listening.
    void setBehavior(const WebSocketBehavior& behavior);
    // The listening socket, or null when the address cannot be listened on.
    const TcpListener* listen(const QHostAddress& host, quint16 port);
    void subscribe(QWebSocket* connection, const QString& topic);
    void publish(const QString& topic, const QString& text);
    // Stops listening and closes every connection (with a close frame where
    // the peer takes it in time), then emits closed().
    void close();

    // From any thread: runs the task on the application's thread, after the
    // tasks deferred before it. The task crosses threads under a lock of
    // our own, which ThreadSanitizer sees, unlike Qt's event queue.
    void defer(std::function<void()> task);

signals:
    void closed();

private slots:
    void runDeferredTasks();

private:
    using Clock = std::chrono::steady_clock;

    struct Connection
    {
        Clock::time_point lastReceived;
        bool pingSent = false;
        bool closeSent = false;
    };

    void acceptTcpConnections();
    void acceptTcpConnection(int descriptor);
    void readUpgradeRequest(QTcpSocket* socket);
    void handOver(QTcpSocket* socket, const UpgradeRequestCheck& check);
    void refuse(QTcpSocket* socket, int status);
    void dropUpgradeRequest(QTcpSocket* socket);
    void acceptWebSockets();
    void open(QWebSocket* connection);
    void markReceived(QWebSocket* connection);
    void onDisconnected(QWebSocket* connection);
    void sweepIdle();
    void abortRemaining();
    void finishClosing();

    WebSocketBehavior behavior;
    std::unique_ptr<TcpListener> listener;
    QWebSocketServer webSocketServer;
    // Connections whose upgrade request is still arriving, with the time they came.
    QHash<QTcpSocket*, Clock::time_point> upgradeRequests;
    QHash<QWebSocket*, Connection> connections;
    QHash<QString, QList<QWebSocket*>> topics;
    QTimer idleSweep;
    QTimer closeDeadline;
    bool closing = false;
    std::mutex deferredMutex;
    std::deque<std::function<void()>> deferredTasks;
};
