#include "GripperInBootloaderNotFoundException.h"
#include "GripperSimulator.h"
#include "LogCapture.h"
#include "UpgradeToolStandIn.h"
#include "upgrade/GripperFirmwareUpgradeService.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace Gripper;
using namespace std::chrono_literals;

namespace {

// The same port name gives the simulator's path under /dev, the port passed to the jump and the
// tool's -p argument.
const QString portName = UpgradeToolStandIn::devicePortName();
constexpr int slaveId = 9;
constexpr int firmwareCodeRegister = 500;
// One bound in milliseconds for waiting on the log, on the process and on the end of an upgrade.
constexpr int waitMs = 5000;

// One row per gripper model: its name as logged, the letter written to register 500, the prefix
// the jump frame must start with, and the baud rate and firmware file the tool must be given.
struct ModelCase
{
    const char* name;
    char letter;
    const char* jumpFrame;
    const char* baudRate;
    const char* firmwareFile;

    QStringList arguments() const
    {
        // The exact argument list in order; it is compared whole with the tool's recorded starts
        // and joined into the expected log lines.
        return {"-p", "/dev/" + portName, "-b", baudRate, "-f", firmwareFile, "-d", "-g"};
    }
};

// The simulated gripper on the tool port, the stand-in upgrade tool in the
// working directory, and the service between them.
class FirmwareUpgradeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(simulator.isReady());
        ASSERT_TRUE(tool.isReady());
    }

    void TearDown() override
    {
        // Releasing the tool before waiting lets a run that is still going end, so no process
        // outlives the fixture.
        tool.release();
        process.waitForFinished(std::chrono::milliseconds(waitMs));
    }

    bool logEventuallyContains(const QString& entry)
    {
        // QTest::qWaitFor keeps processing events while it waits, so the process's output can
        // reach the log in the meantime.
        return QTest::qWaitFor([&] { return log.contains(entry); }, waitMs);
    }

    QString logText() const
    {
        return log.messages().join(QLatin1Char('\n'));
    }

    // The simulator sits on the tool's device port, so the jump and the tool address the same
    // gripper.
    GripperSimulator simulator{{slaveId}, "/dev/" + portName};
    UpgradeToolStandIn tool{0, true};
    QProcessWrapper process;
    GripperFirmwareUpgradeService service{&process, std::make_shared<VKModbusCustomFactory>(),
                                          std::make_shared<VK2FingerGripperFactory>()};
    LogCapture log;
};

class FirmwareUpgradeRoadTest : public FirmwareUpgradeTest, public ::testing::WithParamInterface<ModelCase>
{
};

bool hasFrameStartingWith(const QStringList& frames, const QString& start)
{
    return std::any_of(frames.begin(), frames.end(), [&](const QString& frame) { return frame.startsWith(start); });
}

} // namespace

TEST_P(FirmwareUpgradeRoadTest, JumpsIntoTheBootloaderAndRunsTheToolForTheModel)
{
    const ModelCase& model = GetParam();
    // The high byte is 'K' and the low byte the model letter; for Bifor the register holds 'K' <<
    // 8 | 'A'.
    simulator.setRegister(slaveId, firmwareCodeRegister, 'K' << 8 | model.letter);
    // The result is dropped; the call is made so the frames checked after the jump start from this
    // point.
    simulator.receivedFrames();

    ASSERT_TRUE(service.jumpGripperToBootloader(slaveId, portName));
    EXPECT_EQ(simulator.mode(), QStringLiteral("bootloader"));
    EXPECT_TRUE(hasFrameStartingWith(simulator.receivedFrames(), QLatin1String(model.jumpFrame)));
    // Jumping alone does not count as upgrading.
    EXPECT_FALSE(service.isUpgrading());

    ASSERT_TRUE(service.upgradeGripperFirmware(slaveId));
    EXPECT_TRUE(service.isUpgrading());
    // The expected line is rebuilt from model.arguments(), so the model's baud rate and firmware
    // file must appear in exactly that order.
    EXPECT_TRUE(log.contains(QStringLiteral("Info: command :  \"./bootflux\" (\"") +
                             model.arguments().join(QStringLiteral("\", \"")) + QStringLiteral("\")")))
        << logText().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Info: %1 upgrade started :  true").arg(QLatin1String(model.name))));
    // Both lines the tool writes, on standard output and on standard error, must be forwarded to
    // the log.
    EXPECT_TRUE(logEventuallyContains(QStringLiteral("Info: \"%1\\n\"").arg(UpgradeToolStandIn::standardOutputLine)));
    EXPECT_TRUE(logEventuallyContains(QStringLiteral("Info: \"%1\\n\"").arg(UpgradeToolStandIn::standardErrorLine)));
    EXPECT_EQ(tool.starts(), QList<QStringList>{model.arguments()});

    // A second upgrade while the tool runs starts nothing; another id is still refused.
    EXPECT_FALSE(service.upgradeGripperFirmware(slaveId));
    // Another id throws instead of returning false, because only the gripper that jumped is known
    // to be in its bootloader.
    EXPECT_THROW(service.upgradeGripperFirmware(slaveId + 1), GripperInBootloaderNotFoundException);
    EXPECT_EQ(tool.starts().size(), 1);

    tool.release();
    // Once the tool is released, the process ends and isUpgrading must turn false within the
    // bound.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !service.isUpgrading(); }, waitMs));
    EXPECT_TRUE(logEventuallyContains(
        QStringLiteral("Info: QProcessWrapper: process (%1) completed with exit code 0 which is normal")
            .arg(model.arguments().join(QStringLiteral(", ")))));
}

TEST_P(FirmwareUpgradeRoadTest, OnlyThePredicateOfTheGrippersModelHolds)
{
    simulator.setRegister(slaveId, firmwareCodeRegister, 'K' << 8 | GetParam().letter);
    const auto modbus = VKModbusCustomFactory().createModbus(portName, QSerialPort::Baud115200);
    ASSERT_TRUE(modbus->connectToDevice());
    const auto gripper = VK2FingerGripperFactory().createGripper(modbus, slaveId);

    // getFirmwareMajorVersion must return the letter written to register 500.
    EXPECT_EQ(service.getFirmwareMajorVersion(*gripper), GetParam().letter);
    QStringList holding;
    for (const auto& [name, predicate] : {std::pair{"Palmek", &GripperFirmwareUpgradeService::isPalmek},
                                          std::pair{"Bifor", &GripperFirmwareUpgradeService::isBifor},
                                          std::pair{"Sukro", &GripperFirmwareUpgradeService::isSukro},
                                          std::pair{"Ventor", &GripperFirmwareUpgradeService::isVentor}}) {
        // Each model predicate is called through a member pointer; only the one named by the case
        // may hold.
        if ((service.*predicate)(*gripper))
            holding.append(QLatin1String(name));
    }
    EXPECT_EQ(holding, QStringList{QLatin1String(GetParam().name)});
}

// The lambda names each instance after its model, so a failing case shows as, for example,
// .../Bifor.
INSTANTIATE_TEST_SUITE_P(
    Models, FirmwareUpgradeRoadTest,
    ::testing::Values(ModelCase{"Bifor", 'A', "091001900001022a00", "19200", "firmware/KA7-1.6.15.bin"},
                      ModelCase{"Palmek", 'B', "0910019000010235", "115200", "firmware/KB4-1.4.6.bin"},
                      ModelCase{"Sukro", 'R', "0910019000010235", "115200", "firmware/KR6-2.0.2.bin"},
                      ModelCase{"Ventor", 'F', "0910019000010235", "115200", "firmware/KF4-2.0.2.bin"}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

TEST_F(FirmwareUpgradeTest, UpgradeNeedsAJumpOfThatGripper)
{
    // Before any jump the upgrade throws; after gripper 9 jumps, asking for gripper 10 still
    // throws.
    EXPECT_THROW(service.upgradeGripperFirmware(slaveId), GripperInBootloaderNotFoundException);
    ASSERT_TRUE(service.jumpGripperToBootloader(slaveId, portName));
    EXPECT_THROW(service.upgradeGripperFirmware(slaveId + 1), GripperInBootloaderNotFoundException);
    EXPECT_TRUE(tool.starts().isEmpty());
}

TEST_F(FirmwareUpgradeTest, AToolThatCannotStartIsLoggedAndTheUpgradeCountsAsAsked)
{
    tool.remove();
    ASSERT_TRUE(service.jumpGripperToBootloader(slaveId, portName));
    EXPECT_TRUE(service.upgradeGripperFirmware(slaveId));
    // With the tool removed, upgradeGripperFirmware still returns true but logs a failed start and
    // leaves nothing upgrading. Register 500 is not set here, and the expected message is the
    // Bifor one.
    EXPECT_TRUE(log.contains(QStringLiteral("Info: Bifor upgrade started :  false"))) << logText().toStdString();
    EXPECT_FALSE(service.isUpgrading());
}

TEST_F(FirmwareUpgradeTest, AGripperAlreadyInItsBootloaderCannotJumpAndThePortIsLeftFree)
{
    ASSERT_TRUE(service.jumpGripperToBootloader(slaveId, portName));
    // The second jump finds the gripper already in its bootloader and returns false.
    EXPECT_FALSE(service.jumpGripperToBootloader(slaveId, portName));
    // The failed jump must have closed its connection, so a fresh transport can open the port.
    EXPECT_TRUE(VKModbusCustomFactory().createModbus(portName, QSerialPort::Baud115200)->connectToDevice())
        << "the failed jump released the port";
    // Here the upgrade returns false without throwing and starts no tool.
    EXPECT_FALSE(service.upgradeGripperFirmware(slaveId));
    EXPECT_TRUE(tool.starts().isEmpty());
}

TEST_F(FirmwareUpgradeTest, AToolThatFailsEndsTheUpgradeWithItsExitStatusInTheLog)
{
    const UpgradeToolStandIn failingTool(22);
    ASSERT_TRUE(failingTool.isReady());
    ASSERT_TRUE(service.jumpGripperToBootloader(slaveId, portName));
    EXPECT_TRUE(service.upgradeGripperFirmware(slaveId));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !service.isUpgrading(); }, waitMs));
    // The start is logged as false here too, although the tool did run.
    EXPECT_TRUE(log.contains(QStringLiteral("Info: Bifor upgrade started :  false"))) << logText().toStdString();
    EXPECT_TRUE(logEventuallyContains(QStringLiteral("Info: \"%1\\n\"").arg(UpgradeToolStandIn::standardErrorLine)));
    const QStringList messages = log.messages();
    // The exit code and its classification as an error must reach the log.
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const QString& line) {
        return line.endsWith(QLatin1String("completed with exit code 22 which is an error"));
    })) << logText().toStdString();
    EXPECT_EQ(failingTool.starts().size(), 1);
}
