/*
 * Drives a periodic status broadcast on a thread of its own. startBroadCast() sets running and
 * starts runBroadcastLoop, which builds the JSON for every gripper, hands it to the WebSocket
 * server, then sleeps on pauseEnded for periodMs. stopBroadCast() clears running under pauseMutex
 * and notifies, so a sleeping loop wakes early and exits, and then joins it. The destructor stops
 * the thread before releasing the shared factory and server that the thread uses.
 */
#include "GripperStatusBroadcaster.h"

#include "DriverGripperWebSocketServer.h"
#include "GripperNotFoundException.h"
#include "GrippersStatusDtoFactory.h"
#include "dto/dto/oatpp_object_mappers/Dto.h"

#include <QDebug>
#include <chrono>

namespace Gripper {

GripperStatusBroadcaster::GripperStatusBroadcaster(
    std::shared_ptr<GrippersStatusDtoFactory> const& grippersStatusDtoFactory,
    std::shared_ptr<DriverGripperWebSocketServer> const& webSocketServer, int periodMs)
    : grippersStatusDtoFactory(grippersStatusDtoFactory), webSocketServer(webSocketServer), periodMs(periodMs)
{
}

GripperStatusBroadcaster::~GripperStatusBroadcaster()
{
    qInfo("Destroying GripperStatusBroadcaster...");
    stopBroadCast();
    webSocketServer.reset();
    grippersStatusDtoFactory.reset();
}

void GripperStatusBroadcaster::startBroadCast()
{
    if (broadcastThread.joinable()) {
        qWarning("Cannot start the broadcast thread as it is already running");
        return;
    }
    qInfo("Starting the broadcast thread...");
    // Set before the thread starts, so the loop's first test of running sees true.
    running = true;
    broadcastThread = std::thread([this] { runBroadcastLoop(); });
}

void GripperStatusBroadcaster::stopBroadCast()
{
    qInfo("Stopping GripperStatusBroadcaster");
    if (!broadcastThread.joinable()) {
        qInfo("Broadcast thread will not be stopped as it already is stopped");
        return;
    }
    qInfo("Requesting the broadcast thread to stop");
    {
        std::lock_guard<std::mutex> lock(pauseMutex);
        // Changed under pauseMutex so the loop cannot test its predicate, miss the change and then
        // sleep through the notify.
        running = false;
    }
    pauseEnded.notify_all();
    broadcastThread.join();
    qInfo("Broadcast thread has been stopped.");
}

void GripperStatusBroadcaster::broadcastStatus()
{
    try {
        const std::string text = Dto::toJsonString(grippersStatusDtoFactory->getCurrentGrippersStatus());
        webSocketServer->broadcastMessage(text);
    } catch (const GripperNotFoundException& e) {
        qWarning() << "One of the gripper that was present during status broadcast was removed (" << e.what()
                   << "). Message will not be broadcasted.";
    }
}

void GripperStatusBroadcaster::runBroadcastLoop()
{
    qInfo("Broadcast thread running!");
    while (running) {
        try {
            broadcastStatus();
        } catch (const std::exception& e) {
            // Not expected from the service's getters; the next period tries again.
            qWarning() << "Status broadcast failed:" << e.what();
        }
        std::unique_lock<std::mutex> lock(pauseMutex);
        // The predicate ends the wait at once when running was cleared and rides out spurious
        // wakeups; with periodMs of 1000 a text goes out about every second plus the time to build
        // it.
        pauseEnded.wait_for(lock, std::chrono::milliseconds(periodMs), [this] { return !running; });
    }
    qInfo("Broadcast thread is exiting...");
}

} // namespace Gripper
