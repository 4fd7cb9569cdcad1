#pragma once

#include <chrono>
#include <functional>
#include <set>
#include <unordered_map>
#include <utility>

namespace HttpCommunication {

// Connections that may be waiting for a request, in the order they began
// waiting, oldest first: the one that has waited longest is found at the
// front, however many connections are open.
//
// Whether a connection still waits may take a question to the system, and
// it changes without the queue hearing of it: it is asked only of the
// connection at the front, and one that does not wait leaves the queue.
// Whenever a connection may have begun waiting (again, or anew), its owner
// puts it back; a connection that never leaves costs one question per time
// it was put back, whatever the number of connections.
template <typename Connection>
class WaitingQueue
{
public:
    using Time = std::chrono::steady_clock::time_point;

    // The connection may be waiting, since the time given: it takes its place
    // by that time, or moves there when it began waiting anew.
    void put(Connection* connection, Time since)
    {
        const auto found = places.find(connection);
        if (found != places.end()) {
            if (found->second == since)
                return;
            order.erase({found->second, connection});
        }
        places[connection] = since;
        order.insert({since, connection});
    }

    void remove(Connection* connection)
    {
        const auto found = places.find(connection);
        if (found == places.end())
            return;
        order.erase({found->second, connection});
        places.erase(found);
    }

    // The connection that has waited longest of those that wait, as
    // isWaiting tells; null when none does. Those found not waiting leave
    // the queue on the way.
    Connection* longestWaiting(const std::function<bool(Connection*)>& isWaiting)
    {
        while (!order.empty()) {
            Connection* front = order.begin()->second;
            if (isWaiting(front))
                return front;
            places.erase(front);
            order.erase(order.begin());
        }
        return nullptr;
    }

private:
    using Place = std::pair<Time, Connection*>;

    // By time; connections that began waiting at the same time in an order
    // of their own, as std::less gives pointers one.
    struct Earlier
    {
        bool operator()(const Place& a, const Place& b) const
        {
            return a.first != b.first ? a.first < b.first : std::less<Connection*>()(a.second, b.second);
        }
    };

    std::set<Place, Earlier> order;
    std::unordered_map<Connection*, Time> places;
};

} // namespace HttpCommunication
