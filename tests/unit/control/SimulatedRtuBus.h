#pragma once

#include "modbus/ModbusConstraints.h"
#include "modbus/RtuLine.h"

#include <QByteArray>
#include <QVector>
#include <map>
#include <random>
#include <vector>

// A bus of Modbus RTU slaves on a clock of its own, as the line of a master's
// exchange: what a slave does with each request is drawn from a seeded
// generator. A slave answers its requests in order; a reply late or in parts
// holds back its later replies, not those of other slaves. Each register holds
// a value that tells its slave and address apart until it is written. Every
// slave that hears a request to the broadcast id carries it out, and none
// answers it, unless a slave was given that id (setFaults).
class SimulatedRtuBus : public Gripper::RtuLine
{
public:
    // Shares of the requests that a slave does not hear, that it answers late
    // (by up to five deadlines), whose reply is lost, comes in two parts (a gap
    // of up to two deadlines between them) or with a bad CRC; the others are
    // answered at once.
    struct Faults
    {
        double unheard = 0;
        double late = 0;
        double lost = 0;
        double split = 0;
        double badCrc = 0;
        // Answers every request with 1 to 12 random bytes.
        bool garbage = false;
    };

    // What a request found: whether its slave heard it, and what a read read.
    struct Handled
    {
        QByteArray request;
        bool heard = false;
        QVector<quint16> values;
    };

    SimulatedRtuBus(unsigned seed, const Gripper::ModbusConstraints& constraints);

    void setFaults(quint8 slaveId, const Faults& faults);
    // Spends one slice of a master's wait: up to 10 ms, less when bytes come sooner.
    bool waitSlice();
    // Lets time pass until every reply under way has come.
    void settleDown();
    const std::vector<Handled>& requests() const;

    bool isOpen() const override;
    bool send(const QByteArray& frame, int timeoutMs) override;
    QByteArray receive() override;
    QByteArray receiveAll() override;
    qint64 nowMs() const override;

private:
    struct Slave
    {
        Faults faults;
        std::map<quint16, quint16> registers;
        qint64 lastDueMs = 0;
    };

    struct Piece
    {
        qint64 dueMs;
        QByteArray bytes;
    };

    Handled handle(Slave& slave, const QByteArray& request);
    void carryOutBroadcast(const QByteArray& request);
    QByteArray replyTo(const QByteArray& request, Handled& handled, Slave& slave);
    void schedule(Slave& slave, const QByteArray& bytes);
    double draw();
    void deliverDue();

    std::mt19937 random;
    Gripper::ModbusConstraints constraints;
    std::map<quint8, Slave> slaves;
    std::vector<Handled> handled;
    std::vector<Piece> outgoing;
    QByteArray arrived;
    qint64 now = 0;
};
