#include "GripperSimulator.h"
#include "device/VK2FingerGripper.h"
#include "device/VKModbusCustomFactory.h"

#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <functional>
#include <future>
#include <gtest/gtest.h>

using namespace Gripper;

namespace {

// A bus thread that owns the transport and the gripper and exchanges its
// registers in a loop, as the gripper list does, while the test's thread
// changes requests and reads echoes.
class BusThread
{
public:
    // A QThread, as the transport's socket notifiers need one.
    explicit BusThread(const QString& portPath) : thread(QThread::create([this, portPath] { run(portPath); }))
    {
        thread->start();
        gripper = created.get_future().get();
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
        VK2FingerGripper* const usable = owned->error() == VKDeviceBase::NoError ? owned.get() : nullptr;
        created.set_value(usable);
        while (!stop && usable) {
            usable->updateInput();
            if (usable->isNewOutput())
                usable->updateOutput();
        }
    }

    std::atomic<bool> stop{false};
    std::promise<VK2FingerGripper*> created;
    std::unique_ptr<QThread> thread;
};

bool eventually(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired())
        QThread::msleep(5);
    return condition();
}

TEST(GripperConcurrencyTest, RequestsAndEchoesCrossThreadsWhileTheBusRuns)
{
    GripperSimulator simulator;
    ASSERT_TRUE(simulator.isReady());
    BusThread bus(simulator.portPath());
    VK2FingerGripper* gripper = bus.gripper;
    ASSERT_NE(gripper, nullptr);

    // Handlers run on the bus thread and read the gripper, which they could not
    // if the signals came under the gripper's lock.
    std::atomic<int> activations{0};
    std::atomic<int> deactivations{0};
    std::atomic<int> statusWhenActivated{0};
    QObject::connect(gripper, &VK2FingerGripper::gripperActivated, [&] {
        statusWhenActivated = gripper->getStatus();
        ++activations;
    });
    QObject::connect(gripper, &VK2FingerGripper::gripperDeactivated, [&] { ++deactivations; });

    gripper->setSpeedRequest(255);
    gripper->setPositionRequest(120);
    gripper->setGoToRequest();
    gripper->setActivateRequest();
    ASSERT_TRUE(eventually([&] { return activations == 1; }));
    EXPECT_EQ(statusWhenActivated, 3);
    EXPECT_TRUE(eventually([&] { return gripper->getPosition() == 120; }));
    EXPECT_EQ(gripper->getPositionRequestEcho(), 120);

    gripper->clearActivateRequest();
    ASSERT_TRUE(eventually([&] { return deactivations == 1; }));
    EXPECT_FALSE(gripper->getActivateEcho());
    EXPECT_EQ(activations, 1);
}

} // namespace
