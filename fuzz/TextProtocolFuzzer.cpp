// Feeds arbitrary bytes to the text server as a client sends them: over a
// real loopback connection, so that the bytes take the server's own way from
// its socket into the client's buffer and through its processing pass. The
// gripper service is FakeGripperService.cpp, linked in place of the real one.
//
// The connection is kept from one input to the next, for speed; after each
// input a closing sequence executes whatever the input left unfinished and
// selects slave id 9 again, so that every input starts with an empty buffer,
// the first selection and fresh grippers. An input whose last byte is 0x04
// (end of transmission) leaves instead: the client closes its connection
// right after sending it, and the next input connects anew.
#include "FakeGripperService.h"
#include "Server.h"
#include "qt/TcpListener.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QPointer>
#include <QTcpSocket>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sys/ioctl.h>

namespace {

const QByteArray closingSequence = "\r\nSET SID 9\r\nGET VER\r\n";
constexpr uint8_t leaveMark = 0x04;

void ignoreMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// Runs the event loop until done() holds; a run that never ends is a finding.
template <typename Condition>
void processEventsUntil(Condition done)
{
    for (int round = 0; !done(); ++round) {
        if (round > 1000000)
            abort();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

int bytesQueuedInTheSystem(const QAbstractSocket& socket)
{
    int count = 0;
    ioctl(static_cast<int>(socket.socketDescriptor()), FIONREAD, &count);
    return count;
}

class Harness
{
public:
    Harness() : server(0, FakeGripperService::create()), listener(server.findChild<TcpListener*>()) {}

    void run(const QByteArray& input, bool leave)
    {
        FakeGripperService::reset();
        if (!accepted)
            connect();
        send(input);
        if (!leave) {
            send(closingSequence);
            return;
        }
        client.disconnectFromHost();
        processEventsUntil([&] { return accepted.isNull(); });
        client.abort();
    }

private:
    void connect()
    {
        client.connectToHost(QHostAddress::LocalHost, listener->serverPort());
        processEventsUntil([&] {
            accepted = listener->findChild<QAbstractSocket*>();
            return accepted && client.state() == QAbstractSocket::ConnectedState;
        });
        // Bytes leave at once, so that none the system holds means the server has them all.
        client.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }

    // Returns once the server has taken every byte: neither the system nor its socket holds any.
    void send(const QByteArray& bytes)
    {
        client.write(bytes);
        client.waitForBytesWritten(1000);
        processEventsUntil([&] {
            client.readAll();
            return !accepted || (bytesQueuedInTheSystem(*accepted) == 0 && accepted->bytesAvailable() == 0);
        });
    }

    int argc = 1;
    char name[5] = "fuzz";
    char* argv[1] = {name};
    QCoreApplication application{argc, argv};
    Gripper::Server server;
    TcpListener* listener;
    QTcpSocket client;
    QPointer<QAbstractSocket> accepted;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Harness* harness = [] {
        qInstallMessageHandler(ignoreMessages);
        return new Harness;
    }();
    const bool leave = size > 0 && data[size - 1] == leaveMark;
    harness->run(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)), leave);
    return 0;
}
