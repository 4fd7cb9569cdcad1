#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

// python3-websockets clients (websocket_peer.py) run as a child process.
class WebSocketPeer
{
public:
    explicit WebSocketPeer(const QStringList& arguments);
    ~WebSocketPeer();

    // Waits for a line the peer prints while it runs ("connected", "received").
    bool waitForLine(const QByteArray& line, int timeoutMs = 15000);
    // The JSON line the peer ends with; empty, with a test failure, when there is none.
    QJsonObject result(int timeoutMs = 30000);

    // The distinct texts of a listen result, and the texts one client received, in order.
    static QStringList texts(const QJsonObject& result);
    static QStringList received(const QJsonObject& result, int client);
    // Adds a test failure unless every client received minimumTexts texts or
    // more and, after the first, missed none (no two intervals in a row span
    // three periods) and got them periodMs apart on average, give or take 10 %.
    static void expectRhythm(const QJsonObject& result, int minimumTexts, int periodMs);

private:
    QProcess process;
    QByteArray output;
};
