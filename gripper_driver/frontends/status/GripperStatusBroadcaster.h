#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class DriverGripperWebSocketServer;

namespace Gripper {

class GrippersStatusDtoFactory;

// Once a period, on a thread of its own, turns the status of every gripper
// into JSON and hands it to the WebSocket server, whether or not a client
// listens. A period in which a gripper left the list sends nothing.
class GripperStatusBroadcaster : public QObject
{
    Q_OBJECT

public:
    GripperStatusBroadcaster(std::shared_ptr<GrippersStatusDtoFactory> const& grippersStatusDtoFactory,
                             std::shared_ptr<DriverGripperWebSocketServer> const& webSocketServer, int periodMs);
    ~GripperStatusBroadcaster() override;

    void startBroadCast();
    // Returns once the broadcast in progress, if any, has ended.
    void stopBroadCast();

public slots:
    void broadcastStatus();

private:
    void runBroadcastLoop();

    std::shared_ptr<GrippersStatusDtoFactory> grippersStatusDtoFactory;
    std::shared_ptr<DriverGripperWebSocketServer> webSocketServer;
    int periodMs;
    std::atomic<bool> running{false};
    std::thread broadcastThread;
    // Wakes the loop from its pause when it is to stop.
    std::mutex pauseMutex;
    std::condition_variable pauseEnded;
};

} // namespace Gripper
