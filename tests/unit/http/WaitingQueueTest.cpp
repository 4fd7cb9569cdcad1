// The queue of connections waiting for a request against a model: over
// seeded random sequences of what happens to connections, the connection it
// finds to make room is always the model's, the one that has waited longest
// of those that wait.
#include "http/WaitingQueue.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

using namespace HttpCommunication;

namespace {

using Time = std::chrono::steady_clock::time_point;

// What a connection tells the server of its wait: when it began, and, asked,
// whether it still waits. Becoming busy (a request arriving in the system, an
// answer not yet taken) tells the queue nothing.
struct ModelConnection
{
    Time since;
    bool waiting = true;
    bool open = true;
};

class WaitingQueueModel
{
public:
    explicit WaitingQueueModel(unsigned seed) : random(seed) {}

    void step()
    {
        ModelConnection* connection = anyOpen();
        switch (pick(8)) {
        case 0:
            connect();
            break;
        case 1:
            // Busy: a request, or part of one, arrived and waits in the
            // system; or the request is in hand.
            if (connection)
                connection->waiting = false;
            break;
        case 2:
            // Its bytes have been read and the rest of the request is to come,
            // or its answer has gone: it waits again, since the same time.
            if (connection)
                told(*connection, true);
            break;
        case 3:
            // A turn that leaves it busy (a request in hand, an answer unsent).
            if (connection)
                told(*connection, connection->waiting);
            break;
        case 4:
            // Answered: the wait begins anew, unless the answer is still to go.
            if (connection) {
                connection->since = tick();
                told(*connection, pick(2) == 0);
            }
            break;
        case 5:
            if (connection) {
                connection->open = false;
                queue.remove(connection);
            }
            break;
        default:
            makeRoom();
            break;
        }
    }

private:
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }

    Time tick()
    {
        now += std::chrono::milliseconds(1);
        return now;
    }

    void connect()
    {
        connections.push_back(std::make_unique<ModelConnection>());
        connections.back()->since = tick();
        queue.put(connections.back().get(), connections.back()->since);
    }

    ModelConnection* anyOpen()
    {
        if (connections.empty())
            return nullptr;
        ModelConnection* connection = connections[pick(static_cast<int>(connections.size()))].get();
        return connection->open ? connection : nullptr;
    }

    // The connection's signal that it may wait: the server puts it back.
    void told(ModelConnection& connection, bool waiting)
    {
        connection.waiting = waiting;
        queue.put(&connection, connection.since);
    }

    ModelConnection* longestWaiting() const
    {
        ModelConnection* longest = nullptr;
        for (const auto& connection : connections) {
            if (connection->open && connection->waiting && (!longest || connection->since < longest->since))
                longest = connection.get();
        }
        return longest;
    }

    // A newcomer takes the place of the one found, unless it left before it
    // was accepted.
    void makeRoom()
    {
        ModelConnection* expected = longestWaiting();
        ModelConnection* found = queue.longestWaiting([](ModelConnection* connection) { return connection->waiting; });
        ASSERT_EQ(found, expected);
        if (found && pick(4) != 0) {
            found->open = false;
            queue.remove(found);
        }
    }

    std::mt19937 random;
    Time now;
    std::vector<std::unique_ptr<ModelConnection>> connections;
    WaitingQueue<ModelConnection> queue;
};

} // namespace

TEST(WaitingQueueTest, FindsTheConnectionThatHasWaitedLongestAsTheModelDoesOverRandomEvents)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        WaitingQueueModel model(seed);
        for (int step = 0; step < 400; ++step) {
            model.step();
            ASSERT_FALSE(::testing::Test::HasFatalFailure()) << "seed " << seed << ", step " << step;
        }
    }
}
