#include "GripperNotFoundException.h"
#include "ServiceOnSimulatedBus.h"

using namespace Gripper;

namespace {

class GripperServiceUpgradeTest : public ServiceOnSimulatedBus
{
protected:
    GripperServiceUpgradeTest() : ServiceOnSimulatedBus({9, 2}, "/dev/" + UpgradeToolStandIn::devicePortName()) {}
};

} // namespace

TEST_F(GripperServiceUpgradeTest, UpgradesAGripperAndBringsTheGrippersBack)
{
    // Reading the frames empties the record, so the check below sees only what the jump sent.
    simulator.receivedFrames();
    ASSERT_TRUE(service->jumpToBootloader(9));
    EXPECT_TRUE(service->isGripperDisconnectedAndPaused());
    EXPECT_TRUE(service->getDiscoveredSlaveIds().isEmpty());
    EXPECT_EQ(simulator.mode(), QStringLiteral("bootloader"));
    const QStringList frames = simulator.receivedFrames();
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(),
                            [](const QString& frame) { return frame.startsWith(QLatin1String("091001900001022a00")); }))
        << frames.join(QLatin1Char(' ')).toStdString();

    // Slave 5 was never discovered, so the upgrade is refused by exception.
    EXPECT_THROW(service->upgradeFirmware(5), GripperNotFoundException);
    ASSERT_TRUE(service->upgradeFirmware(9));
    EXPECT_TRUE(service->isFirmwareUpgrading());
    const QStringList arguments = {"-p", "/dev/" + UpgradeToolStandIn::devicePortName(), "-b", "19200", "-f", "firmware/KA7-1.6.15.bin", "-d", "-g"};
    EXPECT_EQ(tool.starts(), QList<QStringList>{arguments});
    EXPECT_TRUE(log.contains(QStringLiteral("Info: Bifor upgrade started :  true"))) << logText().toStdString();
    EXPECT_TRUE(logEventuallyContains(QStringLiteral("Info: \"%1\\n\"").arg(UpgradeToolStandIn::standardOutputLine)));
    EXPECT_TRUE(logEventuallyContains(QStringLiteral("Info: \"%1\\n\"").arg(UpgradeToolStandIn::standardErrorLine)));

    // The list stays off the port while the tool runs.
    const int resumes = resumptions();
    // Clearing the pause alone does not let the reconnection through, and the resume count staying
    // put shows the list was not told to resume.
    service->setPauseAllInteractions(false);
    EXPECT_FALSE(service->reconnectAndResume({}));
    EXPECT_EQ(resumptions(), resumes);
    EXPECT_TRUE(log.contains(QStringLiteral(
        "Warning: Reconnection request rejected as a bootloader jump or a firmware upgrade is in progress")));

    tool.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !service->isFirmwareUpgrading(); }, waitMs));
    // The simulated gripper is taken out of its bootloader mode before the reconnection.
    simulator.command(QStringLiteral("run"));
    EXPECT_TRUE(service->reconnectAndResume({}));
    EXPECT_EQ(resumptions(), resumes + 1);
    EXPECT_FALSE(service->isGripperDisconnectedAndPaused());
    EXPECT_EQ(service->getDiscoveredSlaveIds(), (QVector<quint8>{2, 9}));
    EXPECT_TRUE(service->isActivated(9));
    EXPECT_TRUE(service->isActivated(2));
}
