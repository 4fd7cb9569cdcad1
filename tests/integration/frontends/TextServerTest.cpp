#include "DaemonOnToolPortTest.h"
#include "Eventually.h"
#include "QtPrinters.h"

#include <QDeadlineTimer>
#include <QMap>
#include <QRandomGenerator>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace {

const QByteArray driverVersionAnswer = "VER KMB-2.0.0\n";
// Commands that wait for the bus (a slave-id change, a bootloader jump, a blocking scan) are answered at their end.
constexpr int longCommandMs = 15000;
constexpr int slaveIdRegister = 434;
// The number part of the serial number, which setIdentities makes each gripper's first id.
constexpr int serialNumberRegister = 512;

// Daemon and simulated grippers, found and listed before each test.
class TextServerTest : public DaemonOnToolPortTest
{
protected:
    explicit TextServerTest(const QList<int>& slaveIds = {9},
                            const std::function<void(GripperSimulator&)>& prepare = {})
        : DaemonOnToolPortTest(slaveIds, prepare)
    {
    }

    std::unique_ptr<TextClient> connect()
    {
        return std::make_unique<TextClient>(bus.textPort());
    }

    // After the gripper left its bootloader: a resumed bus and a blocking scan find every gripper again.
    void expectGrippersBackAfterResumeAndScan(TextClient& client)
    {
        EXPECT_EQ(client.set("MUTE 0"), "ack");
        client.send("SET SCN_BLOCK\n");
        EXPECT_EQ(client.read(3, longCommandMs), "ack");
        EXPECT_EQ(client.getUntil("SID", DaemonOnToolPort::slaveIdList(slaveIds)), DaemonOnToolPort::slaveIdList(slaveIds));
    }
};

// Identity and counter registers that tell the grippers and the variables apart.
void setIdentities(GripperSimulator& simulator)
{
    for (int id : {9, 2}) {
        simulator.setRegister(id, serialNumberRegister, id);
        simulator.setRegister(id, 514, 2020 + id); // production year
        simulator.setRegister(id, 600, 7);         // cycles, low word
        simulator.setRegister(id, 602, 8);         // seconds the pump was on, low word
        simulator.setRegister(id, 604, 9);         // pump activations, low word
    }
}

class TwoGrippersTest : public TextServerTest
{
protected:
    TwoGrippersTest()
        : TextServerTest({9, 2}, setIdentities)
    {
    }
};

// One step of a conversation: what the client sends and the whole answer it
// gets (a pattern); an empty answer means that nothing arrives.
struct Step
{
    QByteArray send;
    QString answer;
};

struct Conversation
{
    const char* name;
    QVector<Step> steps;
};

constexpr int silenceMs = 300;

// The edge cases of the protocol, each on a fresh client with gripper 9 selected;
// gripper 2 has speed 17 and gripper 9 speed 33 when they start.
const Conversation conversations[] = {
    {"lower case", {{"get pos\n", "POS \\d+\n"}, {"set pos 100\n", "ack"}}},
    {"bare answer without line end", {{"GET POS", "\\d+"}}},
    {"fault with two digits", {{"GET FLT\r\n", "FLT 00\n"}}},
    {"unknown variables", {{"GET XYZ\n", "XYZ \\?\n"}, {"SET XYZ 1\n", "ack"}}},
    {"constants", {{"GET VER\nGET DST\nGET PCO\n", "VER KMB-2\\.0\\.0\nDST 0\nPCO 0\n"}}},
    {"all grippers", {{"GET SID\n", "SID \\[2, 9\\]\n"}}},
    {"value bytes", {{"SET SPE -1\nGET SPE\n", "ackSPE 255\n"}, {"SET SPE 256\nGET SPE\n", "ackSPE 0\n"},
                     {"SET SPE 1000\nGET SPE\n", "ackSPE 100\n"}, {"SET SPE 33\n", "ack"}}},
    {"two pairs, one answer", {{"SET LGN 1 LRD 1\nGET LGN\nGET LRD\n", "ackLGN 1\nLRD 1\n"},
                               {"SET LGN 0 LRD 0\n", "ack"}}},
    {"refused mode", {{"SET MOD 2\n", "nak"}, {"SET MOD 2 FOR 50\nGET FOR\n", "nakFOR 50\n"}}},
    {"absent selection", {{"SET SID 5\n", "nak"}, {"GET POS\n", "POS \\?\n"}, {"SET POS 100\n", "ack"},
                          {"SET NID 4\n", "nak"}, {"SET SID 9\n", "ack"}, {"GET SPE\n", "SPE 33\n"}}},
    {"selection from the next read", {{"SET SID 2\nGET SPE\n", "ackSPE 33\n"}, {"GET SPE\n", "SPE 17\n"}}},
    {"argument after the variable", {{"GET ACT POS\n", "ACT [01]\n"}}},
    {"port scans", {{"GET SCN_PORT ttyVirtualTool\n", "SCN_PORT 0\n"}, {"GET SCN_PORT ttyUSB9\n", "SCN_PORT 1\n"}}},
    {"text in front", {{"xxSET LGN 1\nGET LGN\n", "ackLGN 1\n"}, {"RESET LGN 0\nGET LGN\n", "ackLGN 0\n"}}},
    {"set waits for its line end", {{"SET LGN 1", ""}, {"\nGET LGN\n", "ackLGN 1\n"}, {"SET LGN 0\n", "ack"}}},
    {"NUL drops the rest of the read", {{QByteArray("GET STA\n\0GET POS\n", 17), "STA \\d\n"},
                                        {"GET VER\n", "VER KMB-2\\.0\\.0\n"}}},
    {"identity and counters", {{"GET SNU\nGET PYE\nGET MDL_NUM\nGET FWV\nGET NCY\nGET PON\nGET NPA\n",
                                "SNU GRP-009\nPYE 2029\nMDL_NUM 1\nFWV KA7-1\\.6\\.15\nNCY 7\nPON 8\nNPA 9\n"},
                               {"SET SID 2\n", "ack"}, {"GET SNU\nGET PYE\n", "SNU GRP-002\nPYE 2022\n"}}},
    {"echo fields", {{"GET MOD\nGET VST\nGET OBJ\nGET COU\nGET GTO\n", "MOD 0\nVST 0\nOBJ 0\nCOU 0\nGTO 0\n"}}},
    {"request fields", {{"SET LBP 1 LBL 1 MSC 60\nGET LBP\nGET LBL\nGET MSC\n", "ackLBP 1\nLBL 1\nMSC 60\n"},
                        {"SET LBP 0 LBL 0 MSC 0\n", "ack"}}},
    {"upgrade without a bootloader jump", {{"SET UPG 1\n", "ack"}, {"GET UPG\n", "UPG 0\n"}}},
    {"paused bus, last as it restarts discovery", {{"SET MUTE 1\nGET DRI\n", "ackDRI SCANNING\n"},
                                                   {"SET MUTE 0\n", "ack"}}},
};

} // namespace

TEST_F(TwoGrippersTest, AnswersTheProtocolsEdgeCases)
{
    auto setup = connect();
    // A selection takes effect from the next command read.
    for (const char* pairs : {"SID 2", "SPE 17", "SID 9", "SPE 33"})
        ASSERT_EQ(setup->set(pairs), "ack");
    for (const Conversation& conversation : conversations) {
        SCOPED_TRACE(conversation.name);
        auto client = connect();
        for (const Step& step : conversation.steps) {
            client->send(step.send);
            if (step.answer.isEmpty()) {
                EXPECT_EQ(client->read(1, silenceMs), QByteArray()) << step.send.toStdString();
                continue;
            }
            const QRegularExpression answer(step.answer);
            const QByteArray received = client->readUntilMatch(answer);
            EXPECT_TRUE(answer.match(QString::fromLatin1(received)).hasMatch())
                << step.send.toStdString() << " answered " << received.toStdString();
        }
    }
}

TEST_F(TwoGrippersTest, KeepsSeparateBuffersAndSelectionsPerClient)
{
    auto first = connect();
    auto second = connect();
    ASSERT_EQ(first->set("SID 2"), "ack");
    first->send("SET LGN");
    ASSERT_EQ(second->set("LGN 0"), "ack");
    first->send(" 1\n");
    EXPECT_EQ(first->read(3), "ack");
    EXPECT_EQ(first->get("LGN"), "1");
    EXPECT_EQ(second->get("LGN"), "0");
    EXPECT_EQ(connect()->get("LGN"), "0");
}

TEST_F(TextServerTest, ActivatesAndMovesTheSimulatedGripperWithTheRegisterLayout)
{
    auto client = connect();
    ASSERT_EQ(client->set("SPE 255 FOR 0"), "ack");
    ASSERT_EQ(client->set("ACT 1"), "ack");
    EXPECT_EQ(client->getUntil("STA", "3"), "3");
    EXPECT_EQ(client->get("ACT"), "1");

    // Value bytes: the low 8 bits of the number, at most three characters of it.
    ASSERT_EQ(client->set("POS -1"), "ack");
    EXPECT_EQ(client->getUntil("PRE", "255"), "255");
    ASSERT_EQ(client->set("POS 256"), "ack");
    EXPECT_EQ(client->getUntil("PRE", "000"), "000");
    ASSERT_EQ(client->set("POS 1000 GTO 1"), "ack");
    EXPECT_EQ(client->getUntil("PRE", "100"), "100");
    EXPECT_EQ(client->getUntil("POS", "100"), "100");
    EXPECT_EQ(client->get("GTO"), "1");

    // Registers 1000-1002 written at once: activation bit 8 and goto bit 11,
    // then the position request in the low byte, then speed high and force low.
    EXPECT_TRUE(bus.simulator->receivedFrames().join(' ').contains("091003e8000306" "0900" "0064" "ff00"));
}

TEST_F(TextServerTest, ChangesTheGrippersSlaveId)
{
    auto client = connect();
    client->send("SET NID 3\n");
    ASSERT_EQ(client->read(3, DaemonOnToolPort::discoveryTimeoutMs), "ack");
    EXPECT_EQ(client->getUntil("SID", "[3]"), "[3]");
    EXPECT_EQ(client->get("POS"), "?");
    ASSERT_EQ(client->set("SID 3"), "ack");
    EXPECT_EQ(client->get("SNU"), "GRP-0042");
}

TEST_F(TextServerTest, ForgetsAnUnpluggedGripperAndFindsItAgain)
{
    auto client = connect();
    ASSERT_EQ(client->set("ACT 1"), "ack");
    ASSERT_EQ(client->getUntil("STA", "3"), "3");

    bus.simulator->vanish();
    EXPECT_EQ(client->getUntil("SID", "[]"), "[]");
    const QByteArray state = client->get("DRI");
    EXPECT_TRUE(state == "ERR_TIMEOUT" || state == "ERR_SCANNING (EIO)") << state.toStdString();
    EXPECT_EQ(client->get("POS"), "?");
    EXPECT_EQ(client->set("POS 50"), "ack");

    bus.simulator->reappear();
    EXPECT_EQ(client->getUntil("SID", "[9]"), "[9]");
    EXPECT_EQ(client->get("DRI"), "RUNNING");
    ASSERT_EQ(client->set("ACT 1"), "ack");
    EXPECT_EQ(client->getUntil("STA", "3"), "3");
}

TEST_F(TextServerTest, KeepsServingThroughGarbageFloodsAndManyClients)
{
    [[maybe_unused]] const qint64 residentBefore = bus.daemon.residentKilobytes();
    QRandomGenerator random(1214);

    auto garbage = connect();
    QByteArray text;
    for (int i = 0; i < 2000; ++i)
        text += QByteArray("SET ?? GET ! RESET x 1 GET\r\nSET 111 111 111 111 -- 9\n").mid(random.bounded(40));
    garbage->send(text + "GET VER\n");
    EXPECT_TRUE(garbage->readUntilMatch(QRegularExpression("(.|\\n)*VER KMB-2\\.0\\.0\\n")).endsWith(driverVersionAnswer));

    auto binary = connect();
    QByteArray bytes(256 * 1024, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random.bounded(256));
    binary->send(bytes);

    auto longLine = connect();
    longLine->send(QByteArray(1024 * 1024, 'A'));
    longLine->send("\nGET VER\n");
    EXPECT_EQ(longLine->readLine(), driverVersionAnswer);
    EXPECT_TRUE(bus.daemon.waitForLog("Warning: Dropped the text of TCP client \"::ffff:127.0.0.1\""));

    for (int i = 0; i < 200; ++i) {
        auto visitor = connect();
        ASSERT_TRUE(visitor->isConnected()) << i;
        if (i % 2 == 0)
            visitor->send("GET VER\n");
    }

    auto probe = connect();
    EXPECT_EQ(probe->get("VER"), "KMB-2.0.0");
    EXPECT_EQ(probe->get("SID"), "[9]");
    binary->send("\nGET VER\n");
    EXPECT_TRUE(binary->readUntilMatch(QRegularExpression("(.|\\n)*VER KMB-2\\.0\\.0\\n")).endsWith(driverVersionAnswer));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) // quarantine and shadow memory stay resident
    EXPECT_LT(bus.daemon.residentKilobytes() - residentBefore, 16 * 1024);
#endif
}

TEST_F(TextServerTest, ServesOtherCommandsWhileABlockingScanWaits)
{
    auto scanning = connect();
    auto other = connect();
    scanning->send("SET SCN_BLOCK\n");
    ASSERT_TRUE(bus.daemon.waitForLog("Blocking scan requested..."));
    // Calls that read the list's bus, and an uninvolved client, are served at once.
    other->send("GET SCN_PORT ttyVirtualTool\n");
    EXPECT_EQ(other->readLine(), "SCN_PORT 0\n");
    EXPECT_LT(uninvolvedAnswerMs(), promptAnswerMs);
    scanning->send("GET VER\n");
    other->send("GET SID\n");
    EXPECT_EQ(other->readLine(), "SID [9]\n");
    // The later command of the same client is answered first, the scan's "ack" when it completes.
    EXPECT_EQ(scanning->readLine(), driverVersionAnswer);
    EXPECT_FALSE(bus.daemon.standardError().contains("Blocking scan completed!"));
    EXPECT_EQ(scanning->read(3, DaemonOnToolPort::discoveryTimeoutMs), "ack");
    EXPECT_TRUE(bus.daemon.waitForLog("Blocking scan completed!"));
}

TEST_F(TextServerTest, WritesNothingToAClientThatLeftDuringABlockingScan)
{
    auto leaving = connect();
    leaving->send("SET SCN_BLOCK\n");
    ASSERT_TRUE(bus.daemon.waitForLog("Blocking scan requested..."));
    leaving->resetConnection();
    EXPECT_TRUE(bus.daemon.waitForLog("Info: TCP Client disconnected from gripper:"));
    EXPECT_TRUE(bus.daemon.waitForLog("Blocking scan completed!", DaemonOnToolPort::discoveryTimeoutMs));
    EXPECT_EQ(connect()->get("VER"), "KMB-2.0.0");
}

// A client that shuts down its sending side right after its commands, as
// nc -N does, still reads: every command that arrived whole is carried out
// and answered before the connection closes, the quick ones and those that
// wait for the bus meanwhile.
TEST_F(TextServerTest, AnswersAClientThatHalfClosesAfterItsCommands)
{
    const struct
    {
        QByteArray commands;
        QByteArray answers;
    } rounds[] = {
        {"SET LGN 1\nGET VER\n", "ack" + driverVersionAnswer},
        {"GET SCN_PORT ttyVirtualTool\n", "SCN_PORT 0\n"},
    };
    for (const auto& round : rounds) {
        for (int i = 0; i < 20; ++i) {
            auto client = connect();
            client->send(round.commands);
            client->shutdownWrite();
            EXPECT_EQ(client->read(round.answers.size(), longCommandMs), round.answers) << round.commands.constData() << i;
            EXPECT_TRUE(client->waitForDisconnected()) << round.commands.constData() << i;
        }
    }
    auto blockingScan = connect();
    blockingScan->send("SET SCN_BLOCK\n");
    ASSERT_TRUE(bus.daemon.waitForLog("Blocking scan requested..."));
    blockingScan->shutdownWrite();
    EXPECT_EQ(blockingScan->read(3, longCommandMs), "ack");
    EXPECT_TRUE(blockingScan->waitForDisconnected());
}

TEST_F(TextServerTest, EndsWithStatusZeroOnSigtermDuringABlockingScan)
{
    auto client = connect();
    client->send("SET SCN_BLOCK\n");
    ASSERT_TRUE(bus.daemon.waitForLog("Blocking scan requested..."));
    bus.daemon.sendSignal(SIGTERM);
    ASSERT_TRUE(bus.daemon.waitForExit(DaemonOnToolPort::discoveryTimeoutMs));
    EXPECT_EQ(bus.daemon.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bus.daemon.exitCode(), 0);
    EXPECT_TRUE(bus.daemon.standardError().contains("Info: Exiting GripperList main thread loop"));
}

TEST_F(TextServerTest, RefusesABootloaderJumpOfAnAbsentGripperAndReconnectsTheOthers)
{
    auto client = connect();
    ASSERT_EQ(client->set("SID 5"), "nak");
    client->send("SET BLD 1\n");
    EXPECT_EQ(client->read(3, DaemonOnToolPort::discoveryTimeoutMs), "nak");
    EXPECT_EQ(client->get("SID"), "[9]");
    EXPECT_EQ(client->get("DRI"), "RUNNING");
}

TEST_F(TextServerTest, RefusesASecondSlaveIdChangeOfAGripperAndServesEveryoneMeanwhile)
{
    auto first = connect();
    auto second = connect();
    auto other = connect();
    first->send("SET NID 5\n");
    // The change runs in one step of the list for seconds, from its write of the new id on.
    ASSERT_TRUE(eventually([&] { return (bus.simulator->registerValue(9, slaveIdRegister) & 0xFF) == 5; }));

    // Nobody waits for that step: they are answered while it goes on.
    EXPECT_EQ(other->set("MUTE 0"), "ack");
    other->send("GET SCN_PORT ttyVirtualTool\n");
    EXPECT_EQ(other->readLine(), "SCN_PORT 0\n");
    EXPECT_LT(uninvolvedAnswerMs(), promptAnswerMs);
    EXPECT_EQ(first->read(3, 0), QByteArray()) << "the change has not ended yet";

    second->send("SET NID 6\n");
    EXPECT_EQ(second->read(3, longCommandMs), "nak");
    EXPECT_EQ(first->read(3, longCommandMs), "ack");
    EXPECT_EQ(other->getUntil("SID", "[5]"), "[5]");
    EXPECT_TRUE(bus.daemon.waitForLog("updateGripperSlaveId: update slave id from  9  to  5"));
    EXPECT_FALSE(bus.daemon.standardError().contains("updateGripperSlaveId: update slave id from  9  to  6"));
}

namespace {

// A slave-id change that a client of its own asks for, and the answer it gets.
struct IdChange
{
    IdChange(int oldId, int newId) : oldId(oldId), newId(newId) {}

    int oldId;
    int newId;
    std::unique_ptr<TextClient> client;
    QByteArray answer;
};

// Gripper 2 a Palmek (KB4) beside the Bifor (KA7) at 9, each with an identity
// of its own: what each id answers tells which gripper is there.
void setModels(GripperSimulator& simulator)
{
    setIdentities(simulator);
    simulator.setRegister(2, 500, 0x4B42); // "KB"
    simulator.setRegister(2, 501, 0x3401); // "4", major 1
    simulator.setRegister(2, 502, 0x0406); // minor 4, patch 6
}

const QMap<int, QByteArray> firmwareOfGripper = {{9, "KA7-1.6.15"}, {2, "KB4-1.4.6"}};

// Several clients change the ids of several grippers at once; each change
// holds the list for seconds, so that the later ones wait for their turn.
class SlaveIdChangesTest : public TextServerTest
{
protected:
    explicit SlaveIdChangesTest(const QList<int>& slaveIds,
                                const std::function<void(GripperSimulator&)>& prepare = {})
        : TextServerTest(slaveIds, prepare)
    {
    }

    // The firmware that the daemon answers for the gripper filed under the id.
    QByteArray firmwareAt(int slaveId)
    {
        auto client = connect();
        EXPECT_EQ(client->set("SID " + QByteArray::number(slaveId)), "ack") << slaveId;
        return client->get("FWV");
    }

    // The answer to a change of the gripper at oldId, whether or not the list holds one there.
    QByteArray change(int oldId, int newId)
    {
        auto client = connect();
        client->set("SID " + QByteArray::number(oldId));
        client->send("SET NID " + QByteArray::number(newId) + "\n");
        return client->read(3, longCommandMs);
    }

    // Selects the gripper and asks for the change; the answer is read later.
    void request(IdChange& change)
    {
        change.client = connect();
        if (change.oldId != 9) {
            ASSERT_EQ(change.client->set("SID " + QByteArray::number(change.oldId)), "ack");
        }
        change.client->send("SET NID " + QByteArray::number(change.newId) + "\n");
    }

    void readAnswers(std::vector<IdChange>& changes)
    {
        for (IdChange& change : changes) {
            change.answer = change.client->read(3, longCommandMs);
            EXPECT_TRUE(change.answer == "ack" || change.answer == "nak") << change.answer.toStdString();
        }
    }

    // Once the daemon has ended every change (applied, failed or withdrawn),
    // each gripper answers at the id that its client's answer implies: the
    // new one after "ack", the old one after "nak".
    void expectEachGripperWhereItsAnswerSays(const std::vector<IdChange>& changes)
    {
        const QList<QByteArray> ends = {"Info: gripper slave ID changed from", "Critical: Failed  to change gripper",
                                        "Warning: updateGripperSlaveId: Withdrew the change",
                                        "Warning: updateGripperSlaveId: Refused"};
        EXPECT_TRUE(eventually([&] {
            bus.daemon.collectLogFor(10);
            const QByteArray log = bus.daemon.standardError();
            return std::accumulate(ends.begin(), ends.end(), 0, [&](int sum, const QByteArray& end) {
                       return sum + log.count(end);
                   }) >= int(changes.size());
        }, 2 * longCommandMs));
        QList<int> ids;
        for (const IdChange& change : changes) {
            const int id = change.answer == "ack" ? change.newId : change.oldId;
            EXPECT_EQ(bus.simulator->registerValue(id, slaveIdRegister) & 0xFF, id)
                << change.oldId << " to " << change.newId << " answered " << change.answer.toStdString();
            ids.append(id);
        }
        const QByteArray expected = DaemonOnToolPort::slaveIdList(ids);
        EXPECT_EQ(connect()->getUntil("SID", expected, DaemonOnToolPort::discoveryTimeoutMs), expected);
    }
};

class ThreeGrippersIdChangesTest : public SlaveIdChangesTest
{
protected:
    ThreeGrippersIdChangesTest() : SlaveIdChangesTest({9, 2, 3}) {}
};

class TwoGrippersIdChangesTest : public SlaveIdChangesTest
{
protected:
    TwoGrippersIdChangesTest() : SlaveIdChangesTest({9, 2}, setModels) {}

    // Under each id (key) the list holds the gripper first found at the id
    // of its value, answering as itself, and the bus has that gripper there.
    void expectListAndBusAt(const QMap<int, int>& grippersById)
    {
        const QList<int> ids = grippersById.keys();
        EXPECT_EQ(connect()->getUntil("SID", DaemonOnToolPort::slaveIdList(ids), DaemonOnToolPort::discoveryTimeoutMs),
                  DaemonOnToolPort::slaveIdList(ids));
        for (auto gripper = grippersById.cbegin(); gripper != grippersById.cend(); ++gripper) {
            EXPECT_EQ(firmwareAt(gripper.key()), firmwareOfGripper.value(gripper.value())) << gripper.key();
            EXPECT_EQ(bus.simulator->registerValue(gripper.key(), serialNumberRegister), gripper.value()) << gripper.key();
        }
    }
};

} // namespace

// The first change runs at once and the second starts while its client waits:
// both are answered by their end. The third has not started when its wait
// ends: it is withdrawn, and its gripper keeps its id.
TEST_F(ThreeGrippersIdChangesTest, ChangesOfThreeClientsAtOnceEndWhereTheirAnswersSay)
{
    std::vector<IdChange> changes;
    changes.emplace_back(9, 5);
    changes.emplace_back(2, 6);
    changes.emplace_back(3, 7);
    for (IdChange& change : changes)
        request(change);
    readAnswers(changes);
    QList<QByteArray> answers;
    for (const IdChange& change : changes)
        answers.append(change.answer);
    EXPECT_EQ(answers.count("ack"), 2);
    expectEachGripperWhereItsAnswerSays(changes);
}

// Changes asked for on a paused bus that is then unplugged: they never start,
// and the grippers found again after the replug keep their ids.
TEST_F(TwoGrippersIdChangesTest, ChangesWaitingForAPausedAndUnpluggedBusAreWithdrawn)
{
    auto other = connect();
    ASSERT_EQ(other->set("MUTE 1"), "ack");
    std::vector<IdChange> changes;
    changes.emplace_back(9, 5);
    changes.emplace_back(2, 3);
    for (IdChange& change : changes)
        request(change);
    bus.simulator->vanish();
    EXPECT_EQ(other->set("MUTE 0"), "ack");
    EXPECT_EQ(other->getUntil("SID", "[]"), "[]");
    readAnswers(changes);
    EXPECT_EQ(changes[0].answer, "nak");
    EXPECT_EQ(changes[1].answer, "nak");
    bus.simulator->reappear();
    expectEachGripperWhereItsAnswerSays(changes);
}

// Gripper 2 is in the list: the change is refused before anything is written,
// and each gripper stays where it was, answering as itself.
TEST_F(TwoGrippersIdChangesTest, AChangeOntoTheIdOfAnotherGripperIsRefusedBeforeAnyWrite)
{
    bus.simulator->receivedFrames();
    EXPECT_EQ(change(9, 2), "nak");
    EXPECT_TRUE(bus.daemon.waitForLog("Warning: updateGripperSlaveId: Refused to update slave id from  9  to  2"));
    expectListAndBusAt({{9, 9}, {2, 2}});
    EXPECT_EQ(bus.simulator->registerValue(9, slaveIdRegister), 0x0209);
    for (const QString& frame : bus.simulator->receivedFrames())
        EXPECT_FALSE(frame.startsWith("091001ae")) << "a write of the slave-id block: " << frame.toStdString();
}

// Both changes pass the check when they are asked for; the one that starts
// second finds the id taken by then, and is refused.
TEST_F(TwoGrippersIdChangesTest, TwoChangesOntoTheSameIdAtOnceEndWithOneRefused)
{
    std::vector<IdChange> changes;
    changes.emplace_back(9, 3);
    changes.emplace_back(2, 3);
    for (IdChange& change : changes)
        request(change);
    readAnswers(changes);
    EXPECT_NE(changes[0].answer, changes[1].answer);
    expectEachGripperWhereItsAnswerSays(changes);
    const int moved = changes[0].answer == "ack" ? 9 : 2;
    const int stayed = moved == 9 ? 2 : 9;
    expectListAndBusAt({{3, moved}, {stayed, stayed}});
}

// An unplug cuts a change short before its write, between its write and the
// restart that makes the gripper take its new id, and during that restart.
// Each is answered "nak"; the list, once it has found the grippers again,
// holds them where the bus has them, and a repeated change is answered by
// what it makes the bus do.
TEST_F(TwoGrippersIdChangesTest, ChangesCutShortByAnUnplugAndRepeatedEndWhereTheBusSays)
{
    const auto cutShort = [&](int oldId, int newId, const char* request, int address) {
        bus.simulator->vanishOn(oldId, request, address);
        EXPECT_EQ(change(oldId, newId), "nak") << request << " " << address;
        EXPECT_EQ(connect()->getUntil("SID", "[]"), "[]");
        bus.simulator->reappear();
    };

    cutShort(9, 3, "read", 430);
    expectListAndBusAt({{9, 9}, {2, 2}});
    EXPECT_EQ(bus.simulator->registerValue(9, slaveIdRegister), 0x0209);

    // The new id is stored, but taken only at a restart: the gripper still answers at 9.
    cutShort(9, 3, "write", 430);
    expectListAndBusAt({{9, 9}, {2, 2}});
    EXPECT_EQ(bus.simulator->registerValue(9, slaveIdRegister), 0x0203);
    EXPECT_EQ(change(9, 3), "ack");
    expectListAndBusAt({{3, 9}, {2, 2}});

    // The gripper took its new id as it restarted: there is no gripper 3 any more.
    cutShort(3, 4, "write", 400);
    expectListAndBusAt({{4, 9}, {2, 2}});
    EXPECT_EQ(change(3, 4), "nak");
    expectListAndBusAt({{4, 9}, {2, 2}});
}

// Two clients ask for the jump of the same gripper, the second after a gap: one
// jump at a time, and a jump that fails leaves the port to the gripper list.
TEST_F(TwoGrippersTest, TwoBootloaderJumpsAtOnceAreTakenOneAtATime)
{
    for (int gapMs : {0, 20, 50, 100, 200, 400}) {
        SCOPED_TRACE(gapMs);
        auto first = connect();
        auto second = connect();
        first->send("SET BLD 1\n");
        QThread::msleep(static_cast<unsigned long>(gapMs));
        second->send("SET BLD 1\n");
        EXPECT_EQ(first->read(3, longCommandMs), "ack");
        EXPECT_EQ(second->read(3, longCommandMs), "nak");
        EXPECT_EQ(bus.simulator->mode(), QStringLiteral("bootloader"));
        bus.simulator->command(QStringLiteral("run"));
        expectGrippersBackAfterResumeAndScan(*first);
        if (HasFailure())
            return;
    }
}

// Many clients with mixed commands, each sent without waiting for the answers
// before it; every command is answered, and the daemon serves on.
TEST_F(TextServerTest, AnswersEveryOneOfManyMixedCommandsFromManyClients)
{
    const QByteArray commands[] = {"SET BLD 1\n", "SET MUTE 1\n",  "SET MUTE 0\n", "SET SCN_BLOCK\n",
                                   "SET NID 9\n", "SET NID 3\n",   "SET ACT 1\n",  "SET ACT 0\n"};
    constexpr int clientCount = 8;
    constexpr int commandCount = 200;
    QRandomGenerator random(1411);
    std::vector<std::unique_ptr<TextClient>> clients;
    for (int i = 0; i < clientCount; ++i)
        clients.push_back(connect());
    std::vector<int> sent(clientCount, 0);
    for (int i = 0; i < commandCount; ++i) {
        const int client = random.bounded(clientCount);
        clients[client]->send(commands[random.bounded(int(std::size(commands)))]);
        ++sent[client];
        QThread::msleep(random.bounded(20u));
        bus.daemon.standardError(); // keeps the daemon's log pipe from filling
    }
    const QDeadlineTimer deadline(60000);
    for (int i = 0; i < clientCount; ++i) {
        QByteArray answers;
        while (answers.size() < 3 * sent[i] && !deadline.hasExpired()) {
            answers += clients[i]->read(3 * sent[i] - answers.size(), 100);
            bus.daemon.standardError();
        }
        EXPECT_EQ(answers.size(), 3 * sent[i]) << "client " << i;
        EXPECT_TRUE(QRegularExpression("^((ack)|(nak))*$").match(QString::fromLatin1(answers)).hasMatch())
            << answers.toStdString();
        EXPECT_EQ(clients[i]->read(1, 0), QByteArray());
    }

    // The gripper answers under its old or its new id once it runs its firmware again.
    auto client = connect();
    if (bus.simulator->mode() == QStringLiteral("bootloader"))
        bus.simulator->command(QStringLiteral("run"));
    EXPECT_EQ(client->set("MUTE 0"), "ack");
    client->send("SET SCN_BLOCK\n");
    EXPECT_EQ(client->read(3, longCommandMs), "ack");
    QByteArray ids;
    EXPECT_TRUE(eventually([&] {
        ids = client->get("SID");
        return ids == "[9]" || ids == "[3]";
    }, DaemonOnToolPort::discoveryTimeoutMs)) << ids.toStdString();
    EXPECT_EQ(client->get("VER"), "KMB-2.0.0");
}

// Slave id 5 is never scanned for, so the tool port is scanned again by GET SCN_PORT.
TEST(TextServerPortScanTest, DropsTheAnswerOfAGetWhoseClientLeftWhileItWaited)
{
    DaemonOnToolPort bus({5});
    ASSERT_TRUE(bus.simulator->isReady());
    auto leaving = std::make_unique<TextClient>(bus.textPort());
    ASSERT_EQ(leaving->get("SID"), "[]");
    leaving->send("GET SCN_PORT ttyVirtualTool\n");
    ASSERT_TRUE(bus.daemon.waitForLog("Info: SCN_PORT value : \"ttyVirtualTool\""));
    leaving->resetConnection();
    EXPECT_TRUE(bus.daemon.waitForLog("Info: SCN_PORT answer : false", DaemonOnToolPort::discoveryTimeoutMs));
    EXPECT_TRUE(bus.daemon.waitForLog("Info: Could not return the answer because the socket is closed."));
    EXPECT_EQ(TextClient(bus.textPort()).get("VER"), "KMB-2.0.0");
}
