// What clients send, in the real daemon's log: over the text protocol,
// XML-RPC and the WebSocket, line ends, zero bytes and a mebibyte of text
// each make one line of bounded length, and no client starts a line of its own.
#include "DaemonProcess.h"
#include "TextClient.h"
#include "WaitUntil.h"
#include "WebSocketListener.h"
#include "logging/LogText.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>

namespace {

// A line the daemon never writes: there is no hour 99.
const QByteArray forgedLine = "99:99:99:999999> Critical: Websocket server failed to start listening on port 1!";
const QByteArray withForgedLine = "hi\r\n" + forgedLine;
const QByteArray forgedLineEscaped = "hi\\r\\n" + forgedLine;
constexpr int oneMebibyte = 1 << 20;
// At most two client texts in a line, beside the daemon's own words.
constexpr int maxLineLength = 2 * logging::LogText::maxCharacters + 200;
constexpr int logTimeoutMs = 10000;

// size times the character, as a log line shows it: cut at the bound, the size noted.
QByteArray cutAtTheBound(char character, int size, bool quoted = false)
{
    const QByteArray kept(logging::LogText::maxCharacters, character);
    return (quoted ? '"' + kept + '"' : kept) + "...(" + QByteArray::number(size) + " bytes)";
}

// One XML-RPC call as an HTTP request; the texts are XML already.
QByteArray xmlRpcCall(const QByteArray& methodName, const QByteArray& stringParameter = {})
{
    const QByteArray params =
        stringParameter.isNull() ? "" : "<param><value><string>" + stringParameter + "</string></value></param>";
    const QByteArray body = "<?xml version=\"1.0\"?><methodCall><methodName>" + methodName + "</methodName><params>" +
                            params + "</params></methodCall>";
    return "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

class ClientTextLogTest : public ::testing::Test
{
protected:
    ClientTextLogTest()
        : ports(freeTcpPorts(3))
        , daemon({"-p", QString::number(ports[0]), "--xp", QString::number(ports[1]), "--wp",
                  QString::number(ports[2])})
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(daemon.waitForLog("Info: Websocket server listening on port " + QByteArray::number(ports[2])));
        ASSERT_TRUE(daemon.waitForLog("Info: Starting DriverGripperXmlRpcServer..."));
    }

    void TearDown() override
    {
        daemon.sendSignal(SIGTERM);
        EXPECT_TRUE(daemon.waitForExit(logTimeoutMs));
        expectOnlyItsOwnBoundedLines();
        if (HasFailure())
            std::cerr << "Daemon log:\n" << daemon.standardError().left(64 * 1024).toStdString();
    }

    // The whole log: each line in the daemon's format, within the bound.
    void expectOnlyItsOwnBoundedLines()
    {
        static const QRegularExpression ownLine(
            QStringLiteral("^([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d:\\d{6}> (Debug|Info|Warning|Critical): [^\r\n]*$"));
        QStringList lines = QString::fromUtf8(daemon.standardError()).split(QStringLiteral("\r\n"));
        EXPECT_TRUE(lines.takeLast().isEmpty()) << "the log ends in the middle of a line";
        QStringList foreign;
        for (const QString& line : lines) {
            if (!ownLine.match(line).hasMatch() || line.size() > maxLineLength)
                foreign.append(line.left(maxLineLength));
        }
        EXPECT_TRUE(foreign.isEmpty()) << foreign.size() << " lines, the first: " << foreign.value(0).toStdString();
    }

    bool waitForLine(const QByteArray& line)
    {
        return waitUntil([&] { return daemon.standardError().contains(line + "\r\n"); }, logTimeoutMs);
    }

    // Sends the request on a connection of its own; the status line of the answer.
    QByteArray httpExchange(const QByteArray& request)
    {
        TextClient client(ports[1]);
        client.send(request);
        return client.readLine().trimmed();
    }

    QList<int> ports;
    DaemonProcess daemon;
};

} // namespace

TEST_F(ClientTextLogTest, TextCommandsAreLoggedEscapedAndOnceEach)
{
    TextClient client(ports[0]);
    EXPECT_EQ(client.set("XYZ 1 ABC 2\r"), "ack");
    EXPECT_TRUE(waitForLine("Info: SET UNHANDLED REQUEST : \"SET XYZ 1 ABC 2\\r\\n\""));

    // 900 unknown variables in one command of about 7 KB.
    QByteArray pairs = "U000 1";
    for (int i = 1; i < 900; ++i)
        pairs += " U" + QByteArray::number(i).rightJustified(3, '0') + " 1";
    const int before = daemon.standardError().size();
    // The log read while the command runs: a daemon whose log is not read stops once the pipe is full.
    client.send("SET " + pairs + "\n");
    ASSERT_TRUE(waitForLine("Info: SET COMMAND:  \"U899\" :  1"));
    EXPECT_EQ(client.read(3), "ack");
    const QByteArray written = daemon.standardError().mid(before);
    EXPECT_EQ(written.count("SET UNHANDLED REQUEST"), 1);
    EXPECT_EQ(written.count("SET COMMAND"), 900);
    EXPECT_LT(written.size(), 64 * 1024);

    // Text that forms no command: dropped at the bound, never logged.
    client.send(QByteArray(oneMebibyte, 'x') + "\0" + withForgedLine);
    EXPECT_TRUE(waitForLine("Warning: Dropped the text of TCP client \"::ffff:127.0.0.1\" as it formed no command "
                            "within 65536 characters"));
    EXPECT_EQ(client.set("POS 1"), "ack");
}

TEST_F(ClientTextLogTest, XmlRpcMethodNamesAndValuesAreLoggedEscapedAndBounded)
{
    // Line ends as character references, which the XML parser keeps as they are.
    const QByteArray lineEnds = "hi&#13;&#10;" + QByteArray(forgedLine).replace(">", "&gt;");
    EXPECT_EQ(httpExchange(xmlRpcCall(lineEnds)), "HTTP/1.1 200 OK");
    EXPECT_TRUE(waitForLine("Info: Processing unknown Xml Rpc request:  \"" + forgedLineEscaped + "\""));
    EXPECT_EQ(httpExchange(xmlRpcCall("getFault", lineEnds)), "HTTP/1.1 200 OK");
    EXPECT_TRUE(waitForLine("Info: xmlrpc request \"getFault\" failed validation for parameter 0 with value \"" +
                            forgedLineEscaped + "\""));

    EXPECT_EQ(httpExchange(xmlRpcCall(QByteArray(oneMebibyte, 'x'))), "HTTP/1.1 200 OK");
    EXPECT_TRUE(waitForLine("Info: Processing unknown Xml Rpc request:  " + cutAtTheBound('x', oneMebibyte, true)));
    EXPECT_EQ(httpExchange(xmlRpcCall("getFault", QByteArray(oneMebibyte, 'y'))), "HTTP/1.1 200 OK");
    EXPECT_TRUE(waitForLine("Info: xmlrpc request \"getFault\" failed validation for parameter 0 with value " +
                            cutAtTheBound('y', oneMebibyte, true)));

    // XML holds no zero character: no call, nothing logged.
    EXPECT_EQ(httpExchange(xmlRpcCall("a&#0;b")), "HTTP/1.1 404 Not Found");
}

TEST_F(ClientTextLogTest, WebSocketMessagesAreLoggedEscapedAndBounded)
{
    WebSocketListener listener(ports[2]);
    ASSERT_TRUE(listener.waitForOpen());
    const QByteArray received = "Info: Message received on websocket from:  127.0.0.1 :  ";

    listener.socket.sendTextMessage(QString::fromLatin1(withForgedLine));
    EXPECT_TRUE(waitForLine(received + forgedLineEscaped));
    // Taken as text up to its first zero byte.
    listener.socket.sendTextMessage(QString::fromLatin1(QByteArray("zero\0", 5) + withForgedLine));
    EXPECT_TRUE(waitForLine(received + "zero"));
    // The largest message the server takes.
    listener.socket.sendTextMessage(QString(16000, QLatin1Char('w')));
    EXPECT_TRUE(waitForLine(received + cutAtTheBound('w', 16000)));
    // Beyond it the connection is closed, and the message not logged.
    listener.socket.sendTextMessage(QString(oneMebibyte, QLatin1Char('m')));
    EXPECT_TRUE(waitForLine("Info: Connection closed on websocket from:  127.0.0.1"));
}
