#include "WebSocketPeer.h"

#include "WaitUntil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

WebSocketPeer::WebSocketPeer(const QStringList& arguments)
{
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{WEBSOCKET_PEER} + arguments);
}

WebSocketPeer::~WebSocketPeer()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool WebSocketPeer::waitForLine(const QByteArray& line, int timeoutMs)
{
    const auto seen = [&] { return output.split('\n').contains(line); };
    waitUntil(
        [&] {
            output += process.readAllStandardOutput();
            return seen() || process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return seen();
}

QJsonObject WebSocketPeer::result(int timeoutMs)
{
    waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    output += process.readAllStandardOutput();
    const QJsonObject object = QJsonDocument::fromJson(output.trimmed().split('\n').last()).object();
    if (object.isEmpty())
        ADD_FAILURE() << "The peer printed: " << output.toStdString() << process.readAllStandardError().toStdString();
    return object;
}

QStringList WebSocketPeer::texts(const QJsonObject& result)
{
    QStringList list;
    for (const QJsonValue& text : result.value("texts").toArray())
        list.append(text.toString());
    return list;
}

QStringList WebSocketPeer::received(const QJsonObject& result, int client)
{
    const QStringList distinct = texts(result);
    QStringList list;
    for (const QJsonValue& receipt : result.value("clients").toArray()[client].toObject().value("receipts").toArray())
        list.append(distinct.value(receipt.toArray()[1].toInt()));
    return list;
}

void WebSocketPeer::expectRhythm(const QJsonObject& result, int minimumTexts, int periodMs, int toleranceMs)
{
    const QJsonArray clients = result.value("clients").toArray();
    for (int client = 0; client < clients.size(); ++client) {
        const QJsonArray receipts = clients[client].toObject().value("receipts").toArray();
        EXPECT_GE(receipts.size(), minimumTexts) << "client " << client;
        // From the second interval on: the first one may hold the other
        // clients' handshakes, in the daemon and in the peer alike.
        for (int i = 2; i < receipts.size(); ++i) {
            const double intervalMs =
                1000 * (receipts[i].toArray()[0].toDouble() - receipts[i - 1].toArray()[0].toDouble());
            EXPECT_NEAR(intervalMs, periodMs, toleranceMs) << "client " << client << " text " << i;
        }
    }
}
