#pragma once

#include <QByteArray>
#include <QHash>
#include <QVector>

namespace Gripper {

// The replies that requests are still owed, slave by slave in the order the
// requests went out. Modbus RTU replies carry no transaction number: a reply
// is known by its head (ModbusRtuFrame::replyHead), which it shares with the
// replies to every request that reads as many registers of the same slave, or
// writes as many at the same address. What makes the book exact is that a
// slave answers its requests in order: once a reply has come, no reply owed
// to an earlier request of that slave can still come. A frame of a head is
// therefore taken for the earliest request of its slave that owes that head,
// and settles every request before it. A request goes out only when no reply
// of its head is owed (mustSettle), so that the frame of its head that comes
// next is its own. Otherwise a short request of another head (settleRequest)
// goes first: once its reply has come, nothing owed before it can come.
class OwedReplies
{
public:
    // Once a slave owes the replies of as many runs of requests, each of its
    // requests must settle them first: the book stays small while a slave is
    // silent.
    static constexpr int maxOwedPerSlave = 16;

    // request went out.
    void sent(const QByteArray& request);
    // The transaction of request is over. No slave answers a broadcast: a
    // reply to one, from a device that answers at the broadcast id all the
    // same, is owed only while its transaction waits for it, so that no later
    // request goes after a settle request that nobody answers either.
    void ended(const QByteArray& request);
    // A whole frame with a valid CRC came, a reply or an exception reply:
    // settles the earliest request of its slave that it can answer and every
    // request of that slave before it. False when no request owed it: no reply
    // of ours.
    bool came(const QByteArray& frame);
    // Whether bytes can be the beginning of a reply owed, as far as they go.
    bool mayBegin(const QByteArray& bytes) const;
    // Whether request must wait for settleRequest's reply before it goes.
    bool mustSettle(const QByteArray& request) const;
    // A read of the same slave at request's address, of as few registers as
    // give a head other than request's that the slave owes to no request but
    // the last run (settle requests gone unanswered): once a reply of that
    // head has come, every reply owed before that run has come or cannot come.
    QByteArray settleRequest(const QByteArray& request) const;

private:
    // Requests of one head sent one after the other, without another
    // request of the slave between them.
    struct Owed
    {
        QByteArray head;
        int replies = 0;
    };
    using Requests = QVector<Owed>;

    // Whether one of the first end requests owes a reply of that head.
    static bool holdsHead(const Requests& slaveRequests, int end, const QByteArray& head);

    QHash<quint8, Requests> owed;
};

} // namespace Gripper
