/*
 * Runs Modbus TCP requests one at a time over a QTcpSocket. send builds the ADU and queues a
 * Transaction, sendNext writes the front one and starts replyTimer, and onReadyRead cuts the
 * received bytes into ADUs that take matches against that front request. finishFirst and failAll
 * end replies, and finishFirst calls sendNext so the queue keeps moving. An active replyTimer
 * marks a request as on the wire. The reopening flag, with reopenTimer, marks a reconnection that
 * sendNext starts when stale bytes sit in received; during it the device stays in ConnectedState
 * unless the reconnection fails.
 */
#include "ModbusTcpClient.h"

#include "ModbusTcpFrame.h"

#include <QDebug>

namespace {

// As Qt's own Modbus clients: three more tries after the first.
constexpr int retries = 3;

} // namespace

ModbusTcpClient::ModbusTcpClient(QObject* parent) : QModbusDevice(parent)
{
    // Both timers are single-shot because each try and each reopening arms its timer anew.
    for (QTimer* timer : {&replyTimer, &reopenTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&replyTimer, &QTimer::timeout, this, &ModbusTcpClient::onReplyTimeout);
    connect(&reopenTimer, &QTimer::timeout, this, &ModbusTcpClient::giveUpReopening);
    connect(&socket, &QTcpSocket::connected, this, &ModbusTcpClient::onConnected);
    connect(&socket, &QTcpSocket::disconnected, this, &ModbusTcpClient::onDisconnected);
    connect(&socket, &QAbstractSocket::errorOccurred, this, &ModbusTcpClient::onSocketError);
    connect(&socket, &QIODevice::readyRead, this, &ModbusTcpClient::onReadyRead);
}

ModbusTcpClient::~ModbusTcpClient()
{
    // The socket reports its own end to nobody: this object is going.
    socket.disconnect(this);
    // Waiting replies end with ReplyAbortedError before the client, their parent, deletes them.
    failAll(ReplyAbortedError, tr("The client was destroyed."));
}

int ModbusTcpClient::timeout() const
{
    // This is the time-out of one try, not of the whole request: with the default 1000 ms and 3
    // retries, a request can wait about 4000 ms before TimeoutError.
    return tryTimeoutMs;
}

void ModbusTcpClient::setTimeout(int milliseconds)
{
    tryTimeoutMs = milliseconds;
}

int ModbusTcpClient::numberOfRetries() const
{
    return retries;
}

QModbusReply* ModbusTcpClient::sendReadRequest(const QModbusDataUnit& read, int serverAddress)
{
    return send(ModbusTcpFrame::readRequest(read), read, serverAddress);
}

QModbusReply* ModbusTcpClient::sendWriteRequest(const QModbusDataUnit& write, int serverAddress)
{
    return send(ModbusTcpFrame::writeRequest(write), write, serverAddress);
}

QModbusReply* ModbusTcpClient::sendReadWriteRequest(const QModbusDataUnit& read, const QModbusDataUnit& write,
                                                     int serverAddress)
{
    // The read unit is the one kept, so the reply's result carries the values read, not those
    // written.
    return send(ModbusTcpFrame::readWriteRequest(read, write), read, serverAddress);
}

QModbusReply* ModbusTcpClient::send(const QModbusRequest& request, const QModbusDataUnit& unit, int serverAddress)
{
    // Both checks come before anything is queued, so a refused request makes no reply and uses no
    // transaction id.
    if (state() != ConnectedState) {
        setError(tr("Device not connected."), ConnectionError);
        return nullptr;
    }
    if (!request.isValid()) {
        setError(tr("Invalid Modbus request."), ProtocolError);
        return nullptr;
    }
    auto* reply = new QModbusReply(QModbusReply::Common, serverAddress, this);
    // The transaction id wraps from 65535 to 0, and only the low byte of serverAddress reaches the
    // frame's unit id.
    const QByteArray adu = ModbusTcpFrame::adu(nextTransactionId++, static_cast<quint8>(serverAddress), request);
    // Each transaction starts with the full retries. Its ADU is kept so that a retry writes the
    // very same bytes, transaction id included.
    transactions.push_back({reply, request, unit, adu, retries});
    // If another request is on the wire this only queues; the reply is returned either way and
    // ends later through finishFirst or failAll.
    sendNext();
    return reply;
}

bool ModbusTcpClient::open()
{
    // Stale bytes from an earlier connection would otherwise make the first send reopen the
    // connection.
    received.clear();
    socket.connectToHost(connectionParameter(NetworkAddressParameter).toString(),
                         static_cast<quint16>(connectionParameter(NetworkPortParameter).toUInt()));
    // The connection is made asynchronously: ConnectedState comes from onConnected, and a failure
    // comes from onSocketError.
    return true;
}

void ModbusTcpClient::close()
{
    // Cleared first so that onDisconnected does not take the coming disconnection for part of a
    // reopening.
    reopening = false;
    reopenTimer.stop();
    replyTimer.stop();
    if (socket.state() == QAbstractSocket::ConnectedState) {
        // The disconnection ends the requests and the state.
        socket.disconnectFromHost();
        return;
    }
    // When not connected (connecting, or mid-reopening), the pending connection is dropped at once
    // and the requests are ended here.
    socket.abort();
    failAll(ReplyAbortedError, tr("The connection was closed."));
    setState(UnconnectedState);
}

void ModbusTcpClient::sendNext()
{
    // A request is on the wire while its try runs.
    if (reopening || replyTimer.isActive())
        return;
    // Requests whose reply the caller has deleted are not sent.
    while (!transactions.empty() && !transactions.front().reply)
        transactions.pop_front();
    if (transactions.empty())
        return;
    // Bytes left over from earlier answers (one cut short, bytes that no
    // answer begins with or that follow an answer's length) would be read as
    // the start of this one's.
    if (!received.isEmpty()) {
        // The front request stays queued and goes out from onConnected once the new connection is
        // up.
        reopen();
        return;
    }
    socket.write(transactions.front().adu);
    // Restarted on each retry, so every try gets the full tryTimeoutMs.
    replyTimer.start(tryTimeoutMs);
}

void ModbusTcpClient::onConnected()
{
    // A first connection only changes the state; no request can be queued before it, since send
    // requires ConnectedState.
    if (!reopening) {
        setState(ConnectedState);
        return;
    }
    // After a reopening the state never left ConnectedState, so only the waiting queue is resumed.
    reopening = false;
    reopenTimer.stop();
    sendNext();
}

void ModbusTcpClient::onDisconnected()
{
    // The end of a connection that is being reopened is no loss.
    if (reopening)
        return;
    failAll(ReplyAbortedError, tr("The connection was closed."));
    setState(UnconnectedState);
}

void ModbusTcpClient::onSocketError()
{
    // Any error while reopening, a refused connection included, ends every request at once instead
    // of waiting for reopenTimer.
    if (reopening) {
        giveUpReopening();
        return;
    }
    // An error that leaves the socket connected keeps the requests going; only a socket that has
    // dropped ends them.
    if (socket.state() == QAbstractSocket::UnconnectedState) {
        failAll(ReplyAbortedError, tr("The connection was closed."));
        setState(UnconnectedState);
    }
    setError(tr("TCP socket error (%1).").arg(socket.errorString()), ConnectionError);
}

void ModbusTcpClient::onReadyRead()
{
    received += socket.readAll();
    // Loops because one read may bring several answers, and a header whose ADU is not fully here
    // yet waits for the next readyRead. Example: an answer to a read of 2 holding registers has
    // length 7 (unit id, function code, byte count, 4 data bytes), so 13 bytes are cut off.
    while (received.size() >= ModbusTcpFrame::headerSize) {
        const ModbusTcpFrame::Header header = ModbusTcpFrame::headerOf(received);
        if (!ModbusTcpFrame::isPlausible(header)) {
            // The implausible bytes stay in received, so the sendNext that finishFirst calls
            // reopens the connection before the next request. With no request on the wire, they
            // wait for the next send to do the same.
            if (replyTimer.isActive()) {
                replyTimer.stop();
                finishFirst({}, ProtocolError, tr("An answer out of step with the requests."));
            }
            return;
        }
        const int size = ModbusTcpFrame::aduSize(header);
        if (received.size() < size)
            return;
        const QByteArray adu = received.left(size);
        received.remove(0, size);
        take(adu);
    }
}

void ModbusTcpClient::take(const QByteArray& adu)
{
    // An answer that arrives with no request on the wire, such as one after its try timed out, is
    // dropped.
    if (!replyTimer.isActive())
        return;
    const Transaction& first = transactions.front();
    const ModbusTcpFrame::Header asked = ModbusTcpFrame::headerOf(first.adu);
    const ModbusTcpFrame::Header header = ModbusTcpFrame::headerOf(adu);
    // An answer to a transaction given up earlier.
    if (header.transactionId != asked.transactionId)
        return;
    // From here the answer ends the request whatever it holds; a mismatch is not retried.
    replyTimer.stop();
    const QModbusResponse response = ModbusTcpFrame::responseOf(adu);
    if (header.unitId != asked.unitId || !ModbusTcpFrame::answers(response, first.request))
        finishFirst(response, ProtocolError, tr("An answer that does not match the request."));
    else if (response.isException())
        finishFirst(response, ProtocolError, tr("Modbus Exception Response."));
    else
        finishFirst(response, NoError, {});
}

void ModbusTcpClient::onReplyTimeout()
{
    Transaction& first = transactions.front();
    // retriesLeft counts down from 3, so a request is written up to 4 times. A retry goes through
    // sendNext, which reopens first if part of a late answer sits in received.
    if (first.retriesLeft > 0) {
        --first.retriesLeft;
        sendNext();
        return;
    }
    finishFirst({}, TimeoutError, tr("Request timeout."));
}

void ModbusTcpClient::finishFirst(const QModbusResponse& response, QModbusDevice::Error error, const QString& text)
{
    // Copied because pop_front destroys the element; the QPointer is null when the caller has
    // deleted the reply.
    const Transaction first = transactions.front();
    transactions.pop_front();
    if (first.reply) {
        // The raw response is set even on error, so an exception answer reaches the caller; on a
        // time-out it is empty.
        first.reply->setRawResult(response);
        if (error == NoError) {
            first.reply->setResult(ModbusTcpFrame::resultOf(response, first.unit));
            first.reply->setFinished(true);
        } else {
            first.reply->setError(error, text);
        }
    }
    // Moves on to the next waiting request after an answer or a final time-out.
    sendNext();
}

void ModbusTcpClient::failAll(QModbusDevice::Error error, const QString& text)
{
    replyTimer.stop();
    // The queue is swapped out first because setError on a reply emits its signals. Requests
    // queued by their handlers then land in the emptied queue, not in this loop.
    std::deque<Transaction> ended;
    ended.swap(transactions);
    for (const Transaction& transaction : ended) {
        if (transaction.reply)
            transaction.reply->setError(error, text);
    }
}

void ModbusTcpClient::reopen()
{
    qWarning() << "ModbusTcpClient: answers out of step with the requests, reopening the connection";
    // Set before abort so that onDisconnected ignores the disconnection this causes.
    reopening = true;
    socket.abort();
    // open() clears received, which is what lets the next sendNext write.
    open();
    // The reconnection gets one try's time-out; if it has not connected by then, giveUpReopening
    // ends everything.
    reopenTimer.start(tryTimeoutMs);
}

void ModbusTcpClient::giveUpReopening()
{
    // This aborts while reopening is still set, so onDisconnected ignores the resulting
    // disconnection and the requests are ended once, here.
    socket.abort();
    reopening = false;
    reopenTimer.stop();
    failAll(ConnectionError, tr("The connection could not be reopened."));
    setState(UnconnectedState);
    setError(tr("The connection could not be reopened."), ConnectionError);
}
