#pragma once

#include <QByteArray>
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>

class QWebSocket;
class TcpListener;
class WebSocketApplication;

// The WebSocket server of the status broadcast: an application on a thread of
// its own, with its own event loop, that accepts clients on every path,
// subscribes each to the topic "broadcast" and publishes there what other
// threads hand it. Clients only listen: what they send is logged, never
// answered.
class DriverGripperWebSocketServer
{
public:
    explicit DriverGripperWebSocketServer(int port);
    // Ends the event loop (closing the listening socket and every connection
    // from within it) and joins the server thread.
    virtual ~DriverGripperWebSocketServer();

    DriverGripperWebSocketServer(const DriverGripperWebSocketServer&) = delete;
    DriverGripperWebSocketServer& operator=(const DriverGripperWebSocketServer&) = delete;

    // Starts the server thread and returns once it has tried to listen, whether that worked or not.
    void startServer();
    // From any thread once startServer() has returned; texts for a server
    // that is not listening are dropped.
    void broadcastMessage(std::string text);

private:
    void runServerThread(std::promise<bool>& listenResult);
    void configureWebSocketBehavior(WebSocketApplication& application);
    void configureWebSocketListen(WebSocketApplication& application, std::promise<bool>& listenResult);
    bool onServerStartCompleted(const TcpListener* listenSocket);
    void onWebsocketOpen(QWebSocket* webSocket);
    void onWebsocketMessageReceived(QWebSocket* webSocket, const QByteArray& message);
    void onWebsocketClose(QWebSocket* webSocket);

    std::thread serverThread;
    // The server thread's application while its event loop takes texts; it
    // lives on that thread, which alone touches its sockets.
    WebSocketApplication* app = nullptr;
    std::mutex appMutex;
    int port;
    std::atomic<int> listeningPort{0};
};
