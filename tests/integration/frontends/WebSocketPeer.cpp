#include "WebSocketPeer.h"

#include "WaitUntil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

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

void WebSocketPeer::expectRhythm(const QJsonObject& result, int minimumTexts, int periodMs)
{
    const QJsonArray clients = result.value("clients").toArray();
    for (int client = 0; client < clients.size(); ++client) {
        const QJsonArray receipts = clients[client].toObject().value("receipts").toArray();
        ASSERT_GE(receipts.size(), minimumTexts) << "client " << client;
        const auto receivedMs = [&](int i) { return 1000 * receipts[i].toArray()[0].toDouble(); };
        QStringList times;
        for (int i = 0; i < receipts.size(); ++i)
            times.append(QString::number(qRound(receivedMs(i))));
        const std::string seen = "client " + std::to_string(client) + " received at " +
                                 times.join(QStringLiteral(", ")).toStdString() + " ms";
        // From the second text on: the first interval may hold the other
        // clients' handshakes, in the daemon and in the peer alike. A busy
        // machine makes a text late now and then, and the next one early:
        // the broadcast keeps its rhythm, and no single interval is judged.
        // What a client notices is a missing text, which makes two intervals
        // in a row span three periods, or too few or too many texts.
        double longestPairMs = 0;
        for (int i = 3; i < receipts.size(); ++i)
            longestPairMs = std::max(longestPairMs, receivedMs(i) - receivedMs(i - 2));
        EXPECT_LT(longestPairMs, 3 * periodMs) << seen;
        const double meanIntervalMs = (receivedMs(receipts.size() - 1) - receivedMs(1)) / (receipts.size() - 2);
        EXPECT_NEAR(meanIntervalMs, periodMs, periodMs / 10) << seen;
    }
}
