#pragma once

#include <QByteArray>
#include <QModbusDataUnit>
#include <QModbusDevice>
#include <QModbusPdu>
#include <QModbusReply>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <deque>

// A Modbus TCP client that takes only the answers of its own requests. One
// request is on the wire at a time, the others wait their turn. An answer
// must carry the request's transaction id, protocol id 0, the unit id and
// function code asked and the byte count the request calls for; an answer
// to an earlier, given-up transaction is dropped. Each try has the time-out,
// and a request is sent again up to numberOfRetries() times.
//
// Bytes left over when the next request is due (an answer cut short when
// its try timed out, bytes that no answer begins with, bytes beyond an
// answer's length) leave the connection out of step: it is reopened, unseen
// by the caller, before the request goes out. Waiting requests are kept
// meanwhile; a reopening that fails within the time-out ends the connection.
//
// The address and port are the NetworkAddressParameter and
// NetworkPortParameter of the connection parameters.
class ModbusTcpClient : public QModbusDevice
{
    Q_OBJECT

public:
    explicit ModbusTcpClient(QObject* parent = nullptr);
    ~ModbusTcpClient() override;

    int timeout() const;
    void setTimeout(int milliseconds);
    int numberOfRetries() const;

    // A reply that finishes with the answer or an error; nullptr, with the
    // error set, when the client is not connected or the data units make no
    // request. The reply is a child of the client; the caller may delete it.
    QModbusReply* sendReadRequest(const QModbusDataUnit& read, int serverAddress);
    // Holding registers only.
    QModbusReply* sendWriteRequest(const QModbusDataUnit& write, int serverAddress);
    QModbusReply* sendReadWriteRequest(const QModbusDataUnit& read, const QModbusDataUnit& write, int serverAddress);

protected:
    bool open() override;
    void close() override;

private:
    struct Transaction
    {
        QPointer<QModbusReply> reply;
        QModbusRequest request;
        // What the reply's result carries: the unit read, or the unit written.
        QModbusDataUnit unit;
        QByteArray adu;
        int retriesLeft;
    };

    QModbusReply* send(const QModbusRequest& request, const QModbusDataUnit& unit, int serverAddress);
    // Puts the first waiting request on the wire, unless one is there or the connection is being reopened.
    void sendNext();
    void onConnected();
    void onDisconnected();
    void onSocketError();
    void onReadyRead();
    void onReplyTimeout();
    void take(const QByteArray& adu);
    // Ends the request on the wire with what came as its answer, and sends the next.
    void finishFirst(const QModbusResponse& response, QModbusDevice::Error error, const QString& text);
    void failAll(QModbusDevice::Error error, const QString& text);
    void reopen();
    void giveUpReopening();

    QTcpSocket socket;
    QByteArray received;
    std::deque<Transaction> transactions;
    quint16 nextTransactionId = 0;
    int tryTimeoutMs = 1000;
    QTimer replyTimer;
    bool reopening = false;
    QTimer reopenTimer;
};
