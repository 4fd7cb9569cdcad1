/*
 * Tests the two-finger gripper device class on a simulated bus. Construction reads the gripper's
 * identity and copies the echoed output registers into the pending output. Setters mark new output
 * only when a value changes, and updateOutput writes the three output words at register 1000.
 * updateInput reads the status and emits the activation and deactivation signals after the lock is
 * released. Further tests cover the 32-bit counters, the speed limit, failures that must leave
 * state untouched or fail construction, slave-id changes, and which product codes count as
 * grippers.
 */
#include "SimulatedBus.h"
#include "device/VK2FingerGripper.h"

#include <QSignalSpy>

using namespace Gripper;

namespace {

// Register 1000 words: activation bit 8, goto bit 11.
constexpr quint16 activated = 0x0100;
// 0x0100 for activation plus 0x0800 for goto.
constexpr quint16 activatedGoTo = 0x0900;

class VK2FingerGripperTest : public SimulatedBus
{
protected:
    explicit VK2FingerGripperTest(const QList<int>& slaveIds = {9}) : SimulatedBus(slaveIds) {}

    std::unique_ptr<VK2FingerGripper> makeGripper(quint16 slaveId = 9)
    {
        return std::make_unique<VK2FingerGripper>(modbus, slaveId);
    }

    // Has the simulated gripper activated before the object is made, as a
    // gripper left running by an earlier session of the driver.
    void activateBeforehand()
    {
        ASSERT_TRUE(modbus->writeRegisters(9, 1000, {activated, 0, 0}));
        // Waits until bits 12 and 13 of register 2000 read 3, the status the tests treat as
        // activated.
        ASSERT_TRUE(eventually([this] { return (modbus->readRegisters(9, 2000, 1).value(0) >> 12 & 3) == 3; }));
        // Empties the frame record so later checks see only the test's own traffic.
        simulator.receivedFrames();
    }

    // Output frames written to slave 9, as the words of register 1000.
    QStringList outputWordsWritten()
    {
        QStringList words;
        for (const QString& frame : simulator.receivedFrames()) {
            if (frame.startsWith(QLatin1String("091003e8")))
                words.append(frame.mid(14, 12));
        }
        return words;
    }
};

TEST_F(VK2FingerGripperTest, ConstructionReadsTheIdentityAndTakesOverTheEchoes)
{
    // Seeds echoes of activation with goto in 1000 and 0x40 in 1001; they must come out in the
    // first write.
    simulator.setRegister(9, 1000, activatedGoTo);
    simulator.setRegister(9, 1001, 0x0040);
    const auto gripper = makeGripper();
    ASSERT_EQ(gripper->error(), VKDeviceBase::NoError);
    EXPECT_EQ(gripper->getFirmwareVersion(), QStringLiteral("KA7-1.6.15"));
    EXPECT_EQ(gripper->getSerialNumber(), QStringLiteral("GRP-0042"));
    EXPECT_EQ(gripper->getProductionYear(), 2024);
    EXPECT_EQ(gripper->getModelNumber(), 1);
    // Taking over the echoes counts as new output, so the first updateOutput writes them.
    EXPECT_TRUE(gripper->isNewOutput());
    EXPECT_EQ(gripper->getPositionRequest(), 0x40);
    simulator.receivedFrames();

    EXPECT_TRUE(gripper->updateOutput());
    EXPECT_FALSE(gripper->isNewOutput());
    // Activation, goto and position request as the gripper reported them; all else 0.
    EXPECT_EQ(outputWordsWritten(), QStringList{QStringLiteral("090000400000")});
}

TEST_F(VK2FingerGripperTest, SettersMarkNewOutputOnlyWhenAValueChanges)
{
    const auto gripper = makeGripper();
    ASSERT_TRUE(gripper->updateOutput());
    // Each of these sets a value it already holds, so none of them marks new output.
    gripper->setPositionRequest(gripper->getPositionRequest());
    gripper->clearLedRed();
    gripper->setGripperModeManual();
    EXPECT_FALSE(gripper->isNewOutput());

    gripper->setSpeedRequest(200);
    EXPECT_TRUE(gripper->isNewOutput());
    ASSERT_TRUE(gripper->updateOutput());

    // The gripper was not active, so requesting activation is a change.
    gripper->setActivateRequest();
    EXPECT_TRUE(gripper->isNewOutput());
}

TEST_F(VK2FingerGripperTest, RequestsAreWrittenInTheirBits)
{
    const auto gripper = makeGripper();
    gripper->setLedGreen();
    gripper->setLedBypass();
    gripper->setGripperModeAutomatic();
    gripper->setGoToRequest();
    gripper->setAutoReleaseRequest();
    gripper->setAutoReleaseDirectionRequest();
    gripper->setMaxPeakSupplyCurrent(0x12);
    gripper->setPositionRequest(0x34);
    gripper->setSpeedRequest(0x56);
    gripper->setForceRequest(0x78);
    simulator.receivedFrames();
    // Word two carries the max peak current in its high byte and the position in its low byte;
    // word three carries speed, then force.
    ASSERT_TRUE(gripper->updateOutput());
    // Activation stays as the gripper reported it (0 here).
    EXPECT_EQ(outputWordsWritten(), QStringList{QStringLiteral("3a9012345678")});
}

TEST_F(VK2FingerGripperTest, ActivationOfAnActiveGripperWritesAFallingThenARisingEdge)
{
    activateBeforehand();
    const auto gripper = makeGripper();
    ASSERT_EQ(gripper->error(), VKDeviceBase::NoError);
    // The gripper already reports activation, so simply writing the bit again would make no edge.
    ASSERT_TRUE(gripper->getActivateEcho());
    QSignalSpy activatedSpy(gripper.get(), &VK2FingerGripper::gripperActivated);
    simulator.receivedFrames();

    gripper->setActivateRequest();
    // This first write clears activation, the falling edge, and the output stays pending.
    ASSERT_TRUE(gripper->updateOutput());
    EXPECT_TRUE(gripper->isNewOutput());
    ASSERT_TRUE(gripper->updateInput());
    // Once status reads 0, the next write sets the bit again; the write after it repeats the same
    // word and clears the pending flag.
    EXPECT_EQ(gripper->getStatus(), 0);
    ASSERT_TRUE(gripper->updateOutput());
    EXPECT_TRUE(gripper->isNewOutput());
    ASSERT_TRUE(gripper->updateOutput());
    EXPECT_FALSE(gripper->isNewOutput());
    EXPECT_EQ(outputWordsWritten(),
              (QStringList{QStringLiteral("000000000000"), QStringLiteral("010000000000"),
                           QStringLiteral("010000000000")}));

    ASSERT_TRUE(eventually([&] { return gripper->updateInput() && gripper->getStatus() == 3; }));
    // The signal comes once when status reaches 3, and not again while it stays there.
    EXPECT_EQ(activatedSpy.count(), 1);
    ASSERT_TRUE(gripper->updateInput());
    EXPECT_EQ(activatedSpy.count(), 1);
    EXPECT_TRUE(gripper->getActivateEcho());
}

TEST_F(VK2FingerGripperTest, SignalsAreEmittedAfterTheLockIsReleased)
{
    const auto gripper = makeGripper();
    quint8 statusSeen = 0;
    // A handler that reads the gripper would deadlock if the signal came under the lock.
    QObject::connect(gripper.get(), &VK2FingerGripper::gripperActivated, [&] { statusSeen = gripper->getStatus(); });
    gripper->setActivateRequest();
    ASSERT_TRUE(gripper->updateOutput());
    ASSERT_TRUE(eventually([&] { return gripper->updateInput() && gripper->getStatus() == 3; }));
    // The handler ran and read status 3 from inside the signal without blocking.
    EXPECT_EQ(statusSeen, 3);
}

TEST_F(VK2FingerGripperTest, DeactivationIsSignalledAtTheFirstStatusBelowActivated)
{
    activateBeforehand();
    const auto gripper = makeGripper();
    QSignalSpy deactivatedSpy(gripper.get(), &VK2FingerGripper::gripperDeactivated);
    gripper->clearActivateRequest();
    // Clearing the request of an active gripper is a change.
    EXPECT_TRUE(gripper->isNewOutput());
    ASSERT_TRUE(gripper->updateOutput());
    ASSERT_TRUE(gripper->updateInput());
    // The first read that shows a status below activated signals once; the next read does not.
    EXPECT_EQ(deactivatedSpy.count(), 1);
    ASSERT_TRUE(gripper->updateInput());
    EXPECT_EQ(deactivatedSpy.count(), 1);
}

TEST_F(VK2FingerGripperTest, DeactivationIsSignalledEvenIfTheGripperNeverWasActive)
{
    const auto gripper = makeGripper();
    QSignalSpy deactivatedSpy(gripper.get(), &VK2FingerGripper::gripperDeactivated);
    gripper->clearActivateRequest();
    ASSERT_TRUE(gripper->updateInput());
    // The first read after the request is cleared signals deactivation, although the gripper was
    // never active.
    EXPECT_EQ(deactivatedSpy.count(), 1);
}

TEST_F(VK2FingerGripperTest, PositionMovesTowardTheRequestAndCountsTheCycle)
{
    const auto gripper = makeGripper();
    gripper->setActivateRequest();
    gripper->setGoToRequest();
    gripper->setPositionRequest(200);
    gripper->setSpeedRequest(255);
    ASSERT_TRUE(gripper->updateOutput());
    // Asks for position 200 at full speed and polls until the simulated fingers get there.
    ASSERT_TRUE(eventually([&] { return gripper->updateInput() && gripper->getPosition() == 200; }));
    EXPECT_EQ(gripper->getPositionRequestEcho(), 200);
    EXPECT_EQ(gripper->getGoToEcho(), 1);
    EXPECT_EQ(gripper->getObjectFlag(), 3);
    // One completed move counts as one cycle.
    EXPECT_EQ(gripper->getNumberOfCycles(), 1u);
}

TEST_F(VK2FingerGripperTest, CountersAreTwoRegistersLowWordFirst)
{
    const auto gripper = makeGripper();
    const QList<int> values = {0x0005, 0x0001, 0x0102, 0x0000, 0xFFFF, 0x0010};
    for (int i = 0; i < values.size(); ++i)
        simulator.setRegister(9, 600 + i, values[i]);
    ASSERT_TRUE(gripper->updateInput());
    // Registers 600 and 601 give 0x0001 << 16 | 0x0005, 602 and 603 give 0x0102, and 604 and 605
    // give 0x0010FFFF.
    EXPECT_EQ(gripper->getNumberOfCycles(), 0x00010005u);
    EXPECT_EQ(gripper->getNumberOfSecondsPumpIsOn(), 0x0102u);
    EXPECT_EQ(gripper->getNumberOfPumpActivations(), 0x0010FFFFu);
    // Here the odometer reads the same value as the pump seconds, and the activation count range
    // reads the low word of the pump activations.
    EXPECT_EQ(gripper->getOdometer(), 0x0102u);
    EXPECT_EQ(gripper->getActivationCountRange(), 0xFFFF);
}

TEST_F(VK2FingerGripperTest, SpeedLimitIsWrittenWithItsKeyAndReadBack)
{
    const auto gripper = makeGripper();
    EXPECT_TRUE(gripper->set200NSpeedLimit(77));
    // The stored register value differs from the limit passed in, yet the getter returns 77.
    EXPECT_EQ(simulator.registerValue(9, 438), 130);
    EXPECT_EQ(gripper->get200NSpeedLimit(), 77);
}

TEST_F(VK2FingerGripperTest, FailedInputReadChangesNothing)
{
    simulator.setRegister(9, 1001, 0x0033);
    const auto gripper = makeGripper();
    // The register changes after construction, but the read that would fetch it fails on the CRC,
    // so the echo keeps 0x33.
    simulator.setRegister(9, 1001, 0x0044);
    simulator.setFault(9, QStringLiteral("badcrc"));
    EXPECT_FALSE(gripper->updateInput());
    EXPECT_EQ(gripper->getPositionRequestEcho(), 0x33);
    EXPECT_EQ(gripper->error(), VKDeviceBase::CommunicationError);
}

TEST_F(VK2FingerGripperTest, VanishedBusFailsTheExchangesAndClosesThePort)
{
    const auto gripper = makeGripper();
    ASSERT_EQ(gripper->error(), VKDeviceBase::NoError);
    simulator.vanish();
    // Up to three failed exchanges, until the transport notices the bus is gone and closes.
    for (int exchange = 0; exchange < 3 && modbus->isConnected(); ++exchange)
        EXPECT_FALSE(gripper->updateInput());
    EXPECT_FALSE(modbus->isConnected());
    // With the port closed, output fails too; the device reports a communication error and the
    // transport reports not connected.
    EXPECT_FALSE(gripper->updateOutput());
    EXPECT_EQ(gripper->error(), VKDeviceBase::CommunicationError);
    EXPECT_EQ(modbus->error(), VKModbusAbstract::NotConnectedError);
}

// The id register before the change: as the gripper keeps it, and as a
// change cut short before the restart leaves it, with the new id stored while
// the gripper still answers at its old one. Either way the change is carried out.
class SlaveIdChangeTest : public VK2FingerGripperTest, public testing::WithParamInterface<int>
{
};

TEST_P(SlaveIdChangeTest, MakesTheGripperAnswerAtItsNewId)
{
    // Seeds the id register with the parameter, 0x0209 or 0x0205.
    simulator.setRegister(9, 434, GetParam());
    const auto gripper = makeGripper();
    QSignalSpy changed(gripper.get(), &VK2FingerGripper::gripperSlaveIdChanged);
    EXPECT_TRUE(gripper->updateSlaveId(5));
    EXPECT_EQ(gripper->getSlaveId(), 5);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(gripper->updateInput());
    // The high byte of the id register stays as it was.
    EXPECT_EQ(simulator.registerValue(5, 434), 0x0205);
    // Nothing answers at the old id 9 any more.
    EXPECT_TRUE(modbus->readRegisters(9, 2000, 3).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(IdRegister, SlaveIdChangeTest, testing::Values(0x0209, 0x0205));

// Another device answers at the new id: the gripper keeps its own id as it
// restarts, and the change fails although the id register took the new id.
class VK2FingerGripperBesideAnotherDeviceTest : public VK2FingerGripperTest
{
protected:
    VK2FingerGripperBesideAnotherDeviceTest() : VK2FingerGripperTest({9, 5}) {}
};

TEST_F(VK2FingerGripperBesideAnotherDeviceTest, SlaveIdChangeOntoTheIdOfAnotherDeviceFails)
{
    simulator.setRegister(5, 512, 5); // a serial number of its own
    const auto gripper = makeGripper();
    QSignalSpy changed(gripper.get(), &VK2FingerGripper::gripperSlaveIdChanged);
    // The change fails, and the object keeps id 9 without signalling.
    EXPECT_FALSE(gripper->updateSlaveId(5));
    EXPECT_EQ(gripper->getSlaveId(), 9);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(gripper->updateInput());
    // The gripper still answers at 9, with its id register at 0x0209.
    EXPECT_EQ(simulator.registerValue(9, 434), 0x0209);
}

TEST_F(VK2FingerGripperTest, SlaveIdChangeToTheSameIdSucceedsWithoutAWrite)
{
    const auto gripper = makeGripper();
    simulator.receivedFrames();
    EXPECT_TRUE(gripper->updateSlaveId(9));
    // A single request goes out and no write follows.
    EXPECT_EQ(simulator.receivedFrames(), QStringList{QStringLiteral("090301ae0005e49c")});
}

TEST_F(VK2FingerGripperTest, UnconnectedTransportFailsConstructionWithoutTraffic)
{
    modbus->disconnectFromDevice();
    // A closed transport fails construction before any request is sent.
    EXPECT_EQ(makeGripper()->error(), VKDeviceBase::InitilizationError);
    EXPECT_EQ(simulator.requestCount(9), 0);
}

TEST_F(VK2FingerGripperTest, SilentSlaveFailsConstruction)
{
    // No simulated slave answers at 4.
    EXPECT_EQ(makeGripper(4)->error(), VKDeviceBase::InitilizationError);
}

TEST_F(VK2FingerGripperTest, ProductionYearZeroFailsConstructionAfterTenAttempts)
{
    simulator.setRegister(9, 514, 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(makeGripper()->error(), VKDeviceBase::InitilizationError);
    // 200 ms settling, then 9 pauses of 50 ms between the 10 year reads.
    EXPECT_GE(clock.elapsed(), 200 + 450);
}

struct ProductCodeRow
{
    const char* code;
    bool kept;
};

class ProductCodeTest : public VK2FingerGripperTest, public testing::WithParamInterface<ProductCodeRow>
{
};

TEST_P(ProductCodeTest, OnlyKnownFamiliesAreGrippers)
{
    const QByteArray code(GetParam().code);
    // Register 500 gets the two characters as its high and low bytes; only KA, KB, KF and KR pass,
    // and only in capitals.
    simulator.setRegister(9, 500, static_cast<quint8>(code[0]) << 8 | static_cast<quint8>(code[1]));
    EXPECT_EQ(makeGripper()->error() == VKDeviceBase::NoError, GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Codes, ProductCodeTest,
                         testing::Values(ProductCodeRow{"KA", true}, ProductCodeRow{"KB", true},
                                         ProductCodeRow{"KF", true}, ProductCodeRow{"KR", true},
                                         ProductCodeRow{"KC", false}, ProductCodeRow{"ka", false},
                                         ProductCodeRow{"XA", false}),
                         [](const testing::TestParamInfo<ProductCodeRow>& info) {
                             return std::string(info.param.code);
                         });

} // namespace
