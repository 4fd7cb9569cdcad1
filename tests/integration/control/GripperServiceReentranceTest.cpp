#include "Eventually.h"
#include "ServiceOnSimulatedBus.h"

#include <QElapsedTimer>
#include <atomic>
#include <functional>

using namespace Gripper;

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
