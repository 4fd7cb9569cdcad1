/*
 * Drives GripperScanner over simulated serial ports to check how grippers are found. The tests
 * cover the probe order, which devices are kept, which port wins when several are listed, and what
 * the results hold with no port or an unopenable one. scannerOf builds a scanner from fixed
 * factories and a port provider. ListedPorts stands in for the system's port listing, so each test
 * chooses exactly which paths scan() sees. Results are read through their grippers map, keyed by
 * slave id, and their modbus transport. firstFrameTo and isOpenHere inspect the simulator's
 * received frames and this process's open descriptors to confirm probe order and port closing.
 */
#include "GripperSimulator.h"
#include "LogCapture.h"
#include "discovery/GripperScanner.h"
#include "discovery/VK2FingerGripperFactory.h"
#include "device/VKModbusCustomFactory.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Gripper;

namespace {

// A port provider that lists given ports, as the system would list USB ports.
class ListedPorts : public SerialPortProvider
{
public:
    explicit ListedPorts(const QStringList& ports) : ports(ports) {}

    // The bool argument is ignored; every call returns the list given at construction.
    QStringList getAvailableSerialPorts(bool) const override { return ports; }

private:
    QStringList ports;
};

GripperScanner scannerOf(const std::shared_ptr<const SerialPortProvider>& provider)
{
    return GripperScanner(std::make_shared<ModbusConstraintsFactory>(), std::make_shared<GripperScanResultsFactory>(),
                          std::make_shared<VK2FingerGripperFinder>(), provider);
}

GripperScanner scannerOf(const QStringList& ports)
{
    // An empty list gives a scanner with no candidate port, used by tests that call scanPort or
    // scanOpenedPort directly.
    return scannerOf(std::make_shared<ListedPorts>(ports));
}

// Whether this process still has the device open.
bool isOpenHere(const QString& devicePath)
{
    // Lists the entries under /proc/self/fd, a Linux path, and compares each symlink target with
    // the device path; a match means a descriptor of this process still refers to the device.
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System)) {
        if (fd.symLinkTarget() == devicePath)
            return true;
    }
    return false;
}

int firstFrameTo(const QStringList& frames, int slaveId)
{
    // Frames are hex text whose first two digits are the slave address, so id 9 gives "09" and id
    // 10 gives "0a"; returns -1 when no frame went to that id.
    const QString prefix = QStringLiteral("%1").arg(slaveId, 2, 16, QLatin1Char('0'));
    for (int i = 0; i < frames.size(); ++i) {
        if (frames[i].startsWith(prefix))
            return i;
    }
    return -1;
}

TEST(DiscoveryTest, GrippersAreProbedNineFirstAndKeyedBySlaveId)
{
    GripperSimulator simulator({3, 9});
    ASSERT_TRUE(simulator.isReady());
    LogCapture log;
    const auto results = scannerOf(QStringList()).scanPort(simulator.portPath());
    // QMap keys come back in ascending order, so {3, 9} holds whichever gripper was found first.
    EXPECT_EQ(results->grippers.keys(), (QList<quint8>{3, 9}));
    EXPECT_EQ(results->grippers.value(3)->getSlaveId(), 3);
    EXPECT_TRUE(results->modbus->isConnected());
    const QStringList frames = simulator.receivedFrames();
    // Compares the index of the first frame sent to each id: slave 9 must be probed before 3, even
    // though the simulator is built with 3 listed first.
    EXPECT_LT(firstFrameTo(frames, 9), firstFrameTo(frames, 3));
    EXPECT_TRUE(log.contains(QStringLiteral("Info: GripperScanner::scanPort: Modbus connection success:  true")));
    EXPECT_TRUE(log.contains(QStringLiteral("Info: Detected slave IDs on serial port  \"%1\" :  (3, 9)")
                                 .arg(simulator.portPath())))
        << log.messages().join(QLatin1Char('\n')).toStdString();
}

TEST(DiscoveryTest, DevicesThatAreNotGrippersAreNotKept)
{
    GripperSimulator simulator({9, 2, 3});
    ASSERT_TRUE(simulator.isReady());
    simulator.setRegister(9, 500, 0x5841); // "XA"
    simulator.setRegister(2, 514, 0);      // production year never written
    // With register 500 changed on slave 9 and register 514 zeroed on slave 2, only slave 3 is
    // expected to pass as a gripper.
    const auto results = scannerOf(QStringList()).scanPort(simulator.portPath());
    EXPECT_EQ(results->grippers.keys(), QList<quint8>{3});
}

TEST(DiscoveryTest, FirstPortWithGrippersWinsAndEmptyPortsAreClosed)
{
    GripperSimulator empty({}, {}, QStringLiteral("tnt0"));
    GripperSimulator full({9}, {}, QStringLiteral("tnt1"));
    ASSERT_TRUE(empty.isReady() && full.isReady());
    // The empty port is listed first, so ending up on the full one shows the scan moves on when a
    // port yields no grippers.
    const auto results = scannerOf({empty.portPath(), full.portPath()}).scan(false);
    EXPECT_EQ(results->grippers.keys(), QList<quint8>{9});
    EXPECT_EQ(results->modbus->getPortName(), full.portPath());
    EXPECT_TRUE(results->modbus->isConnected());
    // Each of the ids 9, 2, 3 and 4 must have been probed at least once on the empty port before
    // the scan left it.
    for (int id : {9, 2, 3, 4})
        EXPECT_GE(empty.requestCount(id), 1) << "slave " << id << " was not probed";
    // The port that gave nothing must be closed, while the winning port stays open for the
    // returned transport.
    EXPECT_FALSE(isOpenHere(empty.devicePath()));
    EXPECT_TRUE(isOpenHere(full.devicePath()));
}

TEST(DiscoveryTest, NoCandidatePortGivesEmptyResults)
{
    // With no port listed, the results still carry a modbus object, not connected and with an
    // empty port name.
    const auto results = scannerOf(QStringList()).scan(false);
    EXPECT_TRUE(results->grippers.isEmpty());
    EXPECT_FALSE(results->modbus->isConnected());
    EXPECT_TRUE(results->modbus->getPortName().isEmpty());
}

TEST(DiscoveryTest, PortThatCannotBeOpenedContributesNothing)
{
    QTemporaryDir directory;
    LogCapture log;
    // The temporary directory exists but the file in it is never created, so opening this path
    // fails.
    const auto results = scannerOf(QStringList()).scanPort(directory.filePath(QStringLiteral("tnt5")));
    EXPECT_TRUE(results->grippers.isEmpty());
    EXPECT_FALSE(results->modbus->isConnected());
    // Exact equality means these two lines are the only log output for an unopenable port.
    EXPECT_EQ(log.messages(),
              (QStringList{QStringLiteral("Info: GripperScanner::scanPort: Modbus connection success:  false"),
                           QStringLiteral("Info: Modbus device is not connected. Cannot scan for grippers on it.")}));
}

TEST(DiscoveryTest, ScanOfAnOpenPortKeepsItsTransport)
{
    GripperSimulator simulator({2});
    ASSERT_TRUE(simulator.isReady());
    const auto modbus = VKModbusCustomFactory().createModbus(simulator.portPath(), QSerialPort::Baud115200);
    ASSERT_TRUE(modbus->connectToDevice());
    // scanOpenedPort must hand back the same transport object, checked by pointer equality.
    const auto results = scannerOf(QStringList()).scanOpenedPort(modbus);
    EXPECT_EQ(results->modbus, modbus);
    EXPECT_EQ(results->grippers.keys(), QList<quint8>{2});
}

TEST(DiscoveryTest, LaterGripperWithTheSameIdReplacesTheEarlier)
{
    GripperSimulator simulator({9});
    ASSERT_TRUE(simulator.isReady());
    const auto modbus = VKModbusCustomFactory().createModbus(simulator.portPath(), QSerialPort::Baud115200);
    ASSERT_TRUE(modbus->connectToDevice());
    const VK2FingerGripperFactory factory;
    std::shared_ptr<VK2FingerGripper> first = factory.createGripper(modbus, 9);
    std::shared_ptr<VK2FingerGripper> second = factory.createGripper(modbus, 9);
    // The second gripper for id 9 must be valid, so the map below chooses between two usable
    // grippers.
    EXPECT_EQ(second->error(), VKDeviceBase::NoError);
    QMap<quint8, std::shared_ptr<VK2FingerGripper>> map;
    // Both entries share id 9, so the map ends up with a single entry, and it must be the later
    // gripper.
    GripperScanner::gripperVectorToSlaveIdMap({first, second}, map);
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(map.value(9), second);
}

} // namespace
