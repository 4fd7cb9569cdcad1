#pragma once

#include "qt/TcpInput.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVector>
#include <memory>

class QAbstractSocket;
class QRegularExpressionMatch;
class TcpListener;

namespace Gripper {

class GripperService;

// The line-oriented text protocol on TCP: SET commands change request values
// of the client's selected gripper or trigger list operations and are answered
// "ack" or "nak"; GET commands read values and are answered with the value, or
// "?". Every client has its own buffer and selected slave id (9 at connection).
//
// Several service calls wait in a nested event loop, during which these slots
// run again for any client. A client's buffer and selection are therefore
// looked up by its socket whenever they are used, and a client that left
// during a command gets no answer and no new record.
//
// A client that shuts down its sending side after its commands (as nc -N
// does) still reads: every command that arrived whole is carried out and
// answered, and then the connection is closed. Only a client that resets the
// connection has left.
class Server : public QObject
{
    Q_OBJECT

public:
    // Listens on every interface; a port that cannot be listened on ends the process with a fatal log.
    Server(int port, const std::shared_ptr<GripperService>& service);
    ~Server() override;

    static const QString __activateRequest;
    static const QString __gripperMode;
    static const QString __goto;
    static const QString __status;
    static const QString __vacuumStatus;
    static const QString __printableState;
    static const QString __objectDetected;
    static const QString __fault;
    static const QString __automaticReleaseRoutine;
    static const QString __autoreleaseDirection;
    static const QString __positionRequest;
    static const QString __positionRequestEcho;
    static const QString __motorCurrent;
    static const QString __serialNumber;
    static const QString __productionYear;
    static const QString __numberOfCycles;
    static const QString __numberOfSecondsPumpIsOn;
    static const QString __blueLed;
    static const QString __maxPeakSupplyCurrent;
    static const QString __bootloaderMode;
    static const QString __numberOfPumpActivations;
    static const QString __firmwareVersion;
    static const QString __modelNumber;
    static const QString __driverVersion;
    static const QString __speedRequest;
    static const QString __forceRequest;
    static const QString __blockingScanRequest;
    static const QString __scanRequest;
    static const QString __autoScanEnabled;
    static const QString __scanPort;
    static const QString __updateGripperSlaveId;
    static const QString __socketSlaveId;
    static const QString __muteSerialPort;
    static const QString __considerToolPort;
    static const QString __commandLoopThrottleSpeed;
    static const QString __greenLed;
    static const QString __redLed;
    static const QString __ledBypass;
    static const QString __upgradeFirmware;

    static const QByteArray __acknowledge;
    static const QByteArray __notAcknowledge;

public slots:
    void onClientSocketConnection();
    void onClientSocketDisconnect();
    void onClientSocketReadData();
    // One processing pass: executes every command in the client's buffer.
    void processSocket(QAbstractSocket* socket);

private slots:
    // Goes on reading a client that was held back while its answers piled up.
    void onClientSocketBytesWritten();

private:
    // Reads what the client sent and processes it, unless its answers are piling up.
    void receive(QAbstractSocket* socket);
    // Nothing to read: the client may have ended its input, or left.
    void takeEndOfInput(QAbstractSocket* socket, TcpInput::State input);
    // Closes a client whose input has ended once none of its passes runs.
    void closeOnceAnswered(QAbstractSocket* socket);
    // Execute the SET or GET command of the match and write its answer.
    void decodeSetVariables(QAbstractSocket* socket, const QRegularExpressionMatch& match, int slaveId);
    void decodeGetVariables(QAbstractSocket* socket, const QRegularExpressionMatch& match, int slaveId);
    // Stores the selection of a client that is still connected; false when no gripper has that id.
    bool selectSlaveId(const QPointer<QAbstractSocket>& socket, int slaveId);
    // The connected client that sent a signal, found by address only: a queued
    // signal may name a socket that has gone meanwhile.
    QAbstractSocket* clientOf(const QObject* sender) const;
    bool isConnectedClient(const QPointer<QAbstractSocket>& socket) const;
    void dropTextBeyondBound(QAbstractSocket* socket);

    TcpListener* tcpServer;
    QVector<QAbstractSocket*> clientSockets;
    QMap<QAbstractSocket*, QString> socketBuffers;
    QMap<QAbstractSocket*, int> socketSlaveIds;
    // Passes under way per client, nested in waits or not.
    QMap<QAbstractSocket*, int> runningPasses;
    QSet<QAbstractSocket*> endedInputs;
    std::shared_ptr<GripperService> gripperService;
};

} // namespace Gripper
