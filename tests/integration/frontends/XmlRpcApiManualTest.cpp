// The API manual that the api-docs target renders from the daemon's own
// method table, read back from the files the generator writes.
#include "ChildProgram.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The daemon's methods in set order: ascending names, no overloads.
const QStringList daemonMethods = {
    "activate",           "activateIfRequired",
    "allowToolComm",      "closeGripper",
    "configureVacuum",    "deactivate",
    "getCurrentPosition", "getFault",
    "getMaximumCurrent",  "getObjectDetectionFlag",
    "goto",               "isGripperActivated",
    "isGripperConnected", "isObjectDetected",
    "move",               "openGripper",
    "pauseAndDisconnect", "reconnectAndResume",
    "scanBlocking",       "setForce",
    "setMaximumCurrent",  "setMaximumCurrentOnAllGrippers",
    "setSpeed",           "stopGripper",
    "triggerAutoRelease", "updateSlaveId",
};

// Separates the plain-text blocks; each method gets two, so the 26 methods give 52 rules.
const QString rule(80, '/');

class XmlRpcApiManualTest : public ::testing::Test
{
protected:
    // Each test gets a fresh temporary directory and its own run of the generator. The ASSERTs
    // stop the test before either file is read if the run fails.
    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        const ChildProgramResult run = runChildProgram(XMLRPC_API_MANUAL, {directory.path()});
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        plainText = read("xmlrpc-api.txt");
        html = read("xmlrpc-api.html");
    }

    // If the file cannot be opened, the failure is recorded and the test goes on with empty text,
    // so later checks fail rather than crash.
    QString read(const QString& name) const
    {
        QFile file(QDir(directory.path()).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return QString::fromUtf8(file.readAll());
    }

    // Takes group 1 of every match, in text order, keeping duplicates. Comparing the list to
    // daemonMethods therefore checks order, count and names at once.
    static QStringList captures(const QString& text, const QString& pattern)
    {
        QStringList found;
        auto match = QRegularExpression(pattern).globalMatch(text);
        while (match.hasNext())
            found << match.next().captured(1);
        return found;
    }

    QTemporaryDir directory;
    QString plainText;
    QString html;
};

} // namespace

TEST_F(XmlRpcApiManualTest, PlainTextHasOneBlockPerMethodInSetOrder)
{
    // Each block opens with a rule and an empty line, then the synopsis.
    const QStringList names = captures(plainText, "(?:^|\\n)" + rule + "\\n\\n\\S+ (\\w+)\\(");
    EXPECT_EQ(names, daemonMethods);
    // A rule above the synopsis and one under the description.
    EXPECT_EQ(plainText.count(rule), 2 * daemonMethods.size());
    EXPECT_TRUE(plainText.contains("\nboolean activate(slaveIds, Unnamed)\n"));
    EXPECT_TRUE(plainText.contains("\nboolean reconnectAndResume([slaveIds])\n"));
    // The parameter list, with its type and range, follows the rule that closes the description.
    EXPECT_TRUE(plainText.contains("\ni4 getFault(slaveId)\n\nCheck if slave id is between range [1:9]\n\n"
                                   + rule + "\nint32 slaveId\nA value in: [1, 9]\n\n"));
    EXPECT_TRUE(plainText.contains("\ndouble getCurrentPosition(slaveId, unit, closedNorm, openedNorm, closedMm, "
                                   "openedMm)\n"));
}

TEST_F(XmlRpcApiManualTest, EveryIndexLinkLeadsToAnEntry)
{
    // Links and anchors are checked as separate lists, each exactly one per method in set order.
    // An extra, missing or reordered entry on either side fails.
    const QStringList links = captures(html, "<a href=\"#([^\"]+)\">");
    const QStringList anchors = captures(html, "<a id=\"([^\"]+)\">");
    QStringList expected;
    for (const QString& name : daemonMethods)
        expected << "XmlRpcMethodSet." + name;
    EXPECT_EQ(links, expected);
    EXPECT_EQ(anchors, expected);
    EXPECT_TRUE(html.contains("<a href=\"#XmlRpcMethodSet.move\">move</a>"));
    EXPECT_TRUE(html.contains("<a id=\"XmlRpcMethodSet.move\">Synopsis</a>"));
}

TEST_F(XmlRpcApiManualTest, RefusesADirectoryItCannotWriteTo)
{
    // The parent "missing" does not exist, so the generator cannot create its output there. It
    // must exit with 1 and name the problem on standard error.
    const ChildProgramResult run =
        runChildProgram(XMLRPC_API_MANUAL, {QDir(directory.path()).filePath("missing/directory")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.standardError.startsWith("Cannot write ")) << run.standardError.toStdString();
}
