#include "GripperSimulator.h"
#include "device/VK2FingerGripper.h"
#include "device/VKModbusCustomFactory.h"
#include "qt/EventLoopWaits.h"

#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using namespace Gripper;
using namespace std::chrono_literals;

namespace {

// A bus thread that owns the transport and the gripper and exchanges its
// registers in a loop, as the gripper list does, while the test's thread
// changes requests, reads echoes and waits for the gripper's signals.
class BusThread
{
public:
    explicit BusThread(const QString& portPath)
        : thread(QThread::create([this, portPath] { run(portPath); }))
    {
        thread->start();
        created.acquire();
    }

    ~BusThread()
    {
        stop = true;
        thread->wait();
    }

    VK2FingerGripper* gripper = nullptr;

private:
    void run(const QString& portPath)
    {
        const auto modbus = VKModbusCustomFactory().createModbus(portPath, QSerialPort::Baud115200);
        modbus->connectToDevice();
        const auto owned = std::make_unique<VK2FingerGripper>(modbus, 9);
        if (owned->error() == VKDeviceBase::NoError)
            gripper = owned.get();
        created.release();
        while (!stop && gripper) {
            gripper->updateInput();
            if (gripper->isNewOutput())
                gripper->updateOutput();
        }
    }

    std::atomic<bool> stop{false};
    QSemaphore created;
    std::unique_ptr<QThread> thread;
};

TEST(GripperConcurrencyTest, RequestsAndEchoesCrossThreadsWhileTheBusRuns)
{
    GripperSimulator simulator;
    ASSERT_TRUE(simulator.isReady());
    BusThread bus(simulator.portPath());
    VK2FingerGripper* gripper = bus.gripper;
    ASSERT_NE(gripper, nullptr);

    gripper->setSpeedRequest(255);
    gripper->setPositionRequest(120);
    gripper->setGoToRequest();
    gripper->setActivateRequest();
    EXPECT_FALSE(qWaitForSignalWhileProcessingEvents(gripper, &VK2FingerGripper::gripperActivated, 5000ms));

    QDeadlineTimer deadline(5000);
    while (gripper->getPosition() != 120 && !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_EQ(gripper->getPosition(), 120);
    EXPECT_EQ(gripper->getPositionRequestEcho(), 120);

    gripper->clearActivateRequest();
    EXPECT_FALSE(qWaitForSignalWhileProcessingEvents(gripper, &VK2FingerGripper::gripperDeactivated, 5000ms));
    EXPECT_FALSE(gripper->getActivateEcho());
}

} // namespace
