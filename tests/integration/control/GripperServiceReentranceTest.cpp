#include "Eventually.h"
#include "ServiceOnSimulatedBus.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>

using namespace Gripper;

namespace {

// A second client's call, made from inside the wait in progress.
using SecondCall = std::function<bool(GripperService&)>;

struct SecondProcedure
{
    const char* name;
    SecondCall call;
};

class BootloaderProcedureTest : public ServiceOnSimulatedBus, public ::testing::WithParamInterface<SecondProcedure>
{
protected:
    BootloaderProcedureTest() : ServiceOnSimulatedBus({9, 2}, "/dev/" + UpgradeToolStandIn::devicePortName()) {}

    // Runs call from the event loop of whatever wait is in progress once the
    // simulator has received a frame that starts with frameStart.
    void callOnceReceived(const QString& frameStart, const std::function<void()>& call)
    {
        auto* poll = new QTimer(list.get());
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, frameStart, call] {
            const QStringList frames = simulator.receivedFrames();
            if (std::none_of(frames.begin(), frames.end(), [&](const QString& f) { return f.startsWith(frameStart); }))
                return;
            poll->stop();
            poll->deleteLater();
            call();
        });
        poll->start(1);
    }
};

} // namespace

// The second call lands while the jump command waits for its reply, which the
// simulator delays a little.
TEST_P(BootloaderProcedureTest, ASecondProcedureDuringABootloaderJumpIsRefused)
{
    simulator.setDelay(9, 60);
    const int resumes = resumptions();
    bool secondResult = true;
    bool secondCalled = false;
    callOnceReceived(QStringLiteral("091001900001022a00"), [&] {
        secondResult = GetParam().call(*service);
        secondCalled = true;
    });
    EXPECT_TRUE(service->jumpToBootloader(9));
    simulator.setDelay(9, 0);
    ASSERT_TRUE(secondCalled);
    EXPECT_FALSE(secondResult);
    EXPECT_EQ(simulator.mode(), QStringLiteral("bootloader"));
    EXPECT_TRUE(tool.starts().isEmpty());
    EXPECT_EQ(resumptions(), resumes) << "the list stays paused and off the port";

    // The refused call freed nothing that the jump used, and the grippers come back.
    simulator.command(QStringLiteral("run"));
    EXPECT_TRUE(service->reconnectAndResume({}));
    EXPECT_EQ(service->getDiscoveredSlaveIds(), (QVector<quint8>{2, 9}));
}

INSTANTIATE_TEST_SUITE_P(
    SecondProcedures, BootloaderProcedureTest,
    ::testing::Values(SecondProcedure{"JumpOfTheSameGripper", [](GripperService& s) { return s.jumpToBootloader(9); }},
                      SecondProcedure{"JumpOfAnotherGripper", [](GripperService& s) { return s.jumpToBootloader(2); }},
                      SecondProcedure{"Upgrade", [](GripperService& s) { return s.upgradeFirmware(9); }},
                      SecondProcedure{"Reconnection", [](GripperService& s) { return s.reconnectAndResume({}); }}),
    [](const ::testing::TestParamInfo<SecondProcedure>& info) { return std::string(info.param.name); });

namespace {

// Lets the list thread read the gripper between the service's request and the
// start of the wait, as a main thread that is slow for a moment would: the
// gripper's answer comes before the wait listens.
class SlowToListenWaiter : public GripperSignalWaiter
{
public:
    bool waitForGripperSignalWhileProcessingEvents(const VK2FingerGripper* gripper, GripperSignal signal,
                                                   std::chrono::milliseconds timeout,
                                                   const std::function<void()>& request) override
    {
        const auto requestAndLetTheGripperAnswer = [&] {
            std::atomic<bool> emitted{false};
            const auto spy = QObject::connect(gripper, signal, [&emitted] { emitted = true; });
            request();
            eventually([&emitted] { return emitted.load(); }, 3000);
            QObject::disconnect(spy);
        };
        return GripperSignalWaiter::waitForGripperSignalWhileProcessingEvents(gripper, signal, timeout,
                                                                             requestAndLetTheGripperAnswer);
    }
};

class OneGripperReentranceTest : public ServiceOnSimulatedBus
{
protected:
    OneGripperReentranceTest() : ServiceOnSimulatedBus({9}) { waiter = std::make_shared<SlowToListenWaiter>(); }
};

} // namespace

TEST_F(OneGripperReentranceTest, AnActivationConfirmedBeforeTheWaitListensIsSeen)
{
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(service->activateAndWait({9}, true));
    EXPECT_LT(elapsed.elapsed(), 3000) << "no activation time-out";
    EXPECT_TRUE(service->isActivated(9));
}
