// The listener's unbuffered sockets: a client's end of input is seen without
// losing the connection, a reset is told apart from it, and a write to a
// connection its client has reset ends it.
#include "RawClient.h"
#include "WaitUntil.h"
#include "qt/TcpInput.h"
#include "qt/TcpListener.h"

#include <QAbstractSocket>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace {

class TcpListenerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0, 8)); }

    // Connects a client and takes its connection.
    void accept()
    {
        client = std::make_unique<RawClient>(listener.serverPort());
        ASSERT_TRUE(waitUntil([&] { return (socket = listener.nextPendingConnection()) != nullptr; }));
    }

    // Reads what has arrived, until the input is no longer open.
    TcpInput::State readUntilNotOpen()
    {
        TcpInput::State state = TcpInput::State::Open;
        waitUntil([&] {
            const TcpInput::Received received = TcpInput::read(*socket, 1024);
            read += received.bytes;
            state = received.state;
            return received.bytes.isEmpty() && state != TcpInput::State::Open;
        });
        return state;
    }

    TcpListener listener;
    std::unique_ptr<RawClient> client;
    QAbstractSocket* socket = nullptr;
    QByteArray read;
};

} // namespace

TEST_F(TcpListenerTest, AClientThatHalfClosesIsReadToItsEndAndStillGetsTheAnswer)
{
    accept();
    client->send("request");
    client->shutdownWrite();
    EXPECT_EQ(readUntilNotOpen(), TcpInput::State::Ended);
    EXPECT_EQ(read, "request");
    EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState);
    socket->write("answer");
    socket->disconnectFromHost();
    EXPECT_TRUE(waitUntil([&] { return client->isClosedByServer(); }));
    EXPECT_EQ(client->received, "answer");
}

TEST_F(TcpListenerTest, AResetIsToldFromAnEndOfInput)
{
    accept();
    client->send("gone");
    client->resetConnection();
    EXPECT_EQ(readUntilNotOpen(), TcpInput::State::Reset);
}

TEST_F(TcpListenerTest, AWriteToAConnectionItsClientResetEndsTheConnection)
{
    accept();
    QSignalSpy disconnected(socket, &QAbstractSocket::disconnected);
    client->resetConnection();
    EXPECT_TRUE(waitUntil([&] {
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->write("answer");
        return disconnected.count() == 1;
    }));
}
