#include "QtPrinters.h"
#include "TextProtocol.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>
#include <random>

using namespace Gripper::TextProtocol;

namespace {

// A command as one line of text, so that whole sequences compare at once:
// "SET POS=100 GTO=1", "GET SCN_PORT ttyUSB0 LF", "GET POS".
QString describe(const Command& command)
{
    QStringList words;
    if (command.kind == Command::Kind::Set) {
        words.append(QStringLiteral("SET"));
        for (const SetPair& pair : parseSetPairs(command.text()))
            words.append(pair.variable + QLatin1Char('=') + QString::number(pair.byte));
    } else {
        const GetQuery query = parseGetQuery(command.text());
        words << QStringLiteral("GET") << query.variable;
        if (!query.argument.isEmpty())
            words.append(query.argument);
        if (query.hasLineEnd)
            words.append(QStringLiteral("LF"));
    }
    return words.join(QLatin1Char(' '));
}

// Feeds the reads one after the other into one client's buffer, as the server
// does, and describes every command taken from it.
QStringList commandsFromReads(const QList<QByteArray>& reads)
{
    QString buffer;
    QStringList commands;
    for (const QByteArray& read : reads) {
        buffer += decodeReceivedBytes(read);
        while (const std::optional<Command> command = takeNextCommand(buffer))
            commands.append(describe(*command));
    }
    return commands;
}

QStringList commandsFrom(const QByteArray& text)
{
    return commandsFromReads({text});
}

const QRegularExpression lineEndMark(QStringLiteral(" LF$"));

QStringList withoutLineEnds(QStringList commands)
{
    return commands.replaceInStrings(lineEndMark, QString());
}

// The pairs of a SET command as the protocol describes taking them: match the
// pair pattern, remove the match from the command, search again from its start.
QStringList pairsByRemoval(QString command)
{
    const QRegularExpression pair(QStringLiteral("[ ]+(?<variable>[\\w_]{3,9})([ ]+(?<value>[-\\d]{1,3}))?"),
                                  QRegularExpression::CaseInsensitiveOption);
    QStringList pairs;
    for (QRegularExpressionMatch match = pair.match(command); match.hasMatch(); match = pair.match(command)) {
        pairs.append(match.captured(QStringLiteral("variable")).toUpper() + QLatin1Char('=') +
                     QString::number(match.captured(QStringLiteral("value")).toInt() & 0xFF));
        command.remove(match.capturedStart(), match.capturedLength());
    }
    return pairs;
}

QStringList pairsOf(const QString& command)
{
    QStringList pairs;
    for (const SetPair& pair : parseSetPairs(command))
        pairs.append(pair.variable + QLatin1Char('=') + QString::number(pair.byte));
    return pairs;
}

struct StreamCase
{
    QByteArray received;
    QStringList commands;
};

class CommandStreamTest : public ::testing::TestWithParam<StreamCase>
{
};

// Streams whose commands come out the same at every split: a GET with an
// argument would be answered early when TCP splits it in front of the argument.
class SplitStreamTest : public CommandStreamTest
{
};

} // namespace

TEST_P(CommandStreamTest, TakesTheCommandsOfOneRead)
{
    EXPECT_EQ(commandsFrom(GetParam().received), GetParam().commands);
}

// However TCP splits the stream, the same commands are taken; only a GET whose
// line end comes in the next read is taken at once, without it.
TEST_P(SplitStreamTest, GivesTheSameCommandsWhereverTheStreamIsSplit)
{
    const QByteArray& received = GetParam().received;
    const int lineEnds = GetParam().commands.filter(lineEndMark).size();
    for (int offset = 0; offset <= received.size(); ++offset) {
        const QStringList commands = commandsFromReads({received.left(offset), received.mid(offset)});
        EXPECT_EQ(withoutLineEnds(commands), withoutLineEnds(GetParam().commands)) << "split at " << offset;
        const bool splitAtLineEnd = offset < received.size() && (received[offset] == '\n' || received[offset] == '\r');
        const int lineEndsKept = commands.filter(lineEndMark).size();
        EXPECT_TRUE(lineEndsKept == lineEnds || (splitAtLineEnd && lineEndsKept == lineEnds - 1))
            << "split at " << offset;
    }
}

const StreamCase splitSafeStreams[] = {
        StreamCase{"SET POS 100\n", {"SET POS=100"}},
        StreamCase{"set pos 100\n", {"SET POS=100"}},
        StreamCase{"SET ACT 1 GTO 1\r\n", {"SET ACT=1 GTO=1"}},
        StreamCase{"SET POS -1\nSET ACT 256\nSET POS 1000\n", {"SET POS=255", "SET ACT=0", "SET POS=100"}},
        StreamCase{"SET MOD 2 POS 50\n", {"SET MOD=2 POS=50"}},
        StreamCase{"SET XYZ 1\nSET SCN_BLOCK\n", {"SET XYZ=1", "SET SCN_BLOCK=0"}},
        StreamCase{"SET POS --1\nSET POS 1-\n", {"SET POS=0", "SET POS=0"}},
        StreamCase{"xxSET GTO 1\n", {"SET GTO=1"}},
        StreamCase{"RESET ACT 1\n", {"SET ACT=1"}},
        StreamCase{"SET SID 2\nGET POS\n", {"SET SID=2", "GET POS LF"}},
        StreamCase{"get pos\n", {"GET POS LF"}},
        StreamCase{"GET FLT\r\n", {"GET FLT LF"}},
        StreamCase{"GET XYZ\nGET SID\nSET GTO 0\n", {"GET XYZ LF", "GET SID LF", "SET GTO=0"}},
        StreamCase{"noise\r\nSET LGN 1\n\n\nGET LGN\n", {"SET LGN=1", "GET LGN LF"}},
        StreamCase{"SET POS 100", {}},
        StreamCase{"SET POS\n", {"SET POS=0"}},
        StreamCase{"GET PO\n", {}}};

INSTANTIATE_TEST_SUITE_P(Streams, SplitStreamTest, ::testing::ValuesIn(splitSafeStreams));
INSTANTIATE_TEST_SUITE_P(Streams, CommandStreamTest, ::testing::ValuesIn(splitSafeStreams));
INSTANTIATE_TEST_SUITE_P(Arguments, CommandStreamTest,
                         ::testing::Values(StreamCase{"GET ACT POS\n", {"GET ACT POS LF"}},
                                           StreamCase{"GET SCN_PORT ttyUSB0\n", {"GET SCN_PORT ttyUSB0 LF"}}));

TEST(TextProtocolTest, AnswersAGetWithoutLineEndAtOnce)
{
    EXPECT_EQ(commandsFrom("GET POS"), QStringList{"GET POS"});
}

TEST(TextProtocolTest, KeepsTextThatFormsNoCommandUntilACommandFollows)
{
    QString buffer = QStringLiteral("hello SET POS 100");
    EXPECT_FALSE(takeNextCommand(buffer));
    EXPECT_EQ(buffer, QStringLiteral("hello SET POS 100"));
    buffer += QStringLiteral("\nrest");
    const std::optional<Command> command = takeNextCommand(buffer);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->text(), QStringLiteral("SET POS 100\n"));
    EXPECT_EQ(buffer, QStringLiteral("rest"));
}

TEST(TextProtocolTest, TakesTheCommandThatStartsFirst)
{
    QString buffer = QStringLiteral("GET STA SET ACT 1\n");
    const std::optional<Command> command = takeNextCommand(buffer);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->kind, Command::Kind::Get);
    EXPECT_EQ(parseGetQuery(command->text()).variable, QStringLiteral("ACT"));
}

TEST(TextProtocolTest, DropsTheRestOfAReadFromTheFirstNul)
{
    EXPECT_EQ(decodeReceivedBytes(QByteArray("SET POS 1\n\0SET ACT 1\n", 22)), QStringLiteral("SET POS 1\n"));
    EXPECT_EQ(decodeReceivedBytes(QByteArray("\0GET POS\n", 9)), QString());
    EXPECT_EQ(commandsFromReads({QByteArray("GET STA\n\0GET POS\n", 17), "SET GTO 1\n"}),
              (QStringList{"GET STA LF", "SET GTO=1"}));
}

TEST(TextProtocolTest, FormatsGetAnswersWithAndWithoutLineEnd)
{
    EXPECT_EQ(formatGetAnswer({"FLT", {}, true}, QStringLiteral("05")), QByteArray("FLT 05\n"));
    EXPECT_EQ(formatGetAnswer({"POS", {}, false}, QStringLiteral("12")), QByteArray("12"));
}

// The SET command pattern is written for linear matching and is searched only
// as far as needed; the command taken must be the one the protocol's plain
// patterns find first.
TEST(TextProtocolTest, TakesTheCommandThePlainPatternsFindFirst)
{
    const QRegularExpression plainSet(QStringLiteral("SET([ ]+([\\w_]{3,9})([ ]+[-\\d]{1,3})?)+[ ]*(?<return>[\\r\\n]+)"),
                                      QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression plainGet(QStringLiteral("GET([ ]+([\\w_]{3,9})([ ]+[-\\w]{3,14})?)+[ ]*(?<return>[\\r\\n]+)*"),
                                      QRegularExpression::CaseInsensitiveOption);
    const QStringList words = {"SET", "set", "SET", "POS", "POS", "100", "100", "-1", "12", "1000", "--1", "x",
                               "ab", "SCN_BLOCK", "ABCDEFGHIJ", "GET", "1-", "007", "-", "é9a"};
    const QStringList separators = {" ", " ", " ", " ", "  ", "\n", "\r\n", " \n", "", "\t"};
    std::mt19937 random(20261214);
    int setsTaken = 0;
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int length = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i)
            text += words[random() % words.size()] + separators[random() % separators.size()];
        const QRegularExpressionMatch set = plainSet.match(text);
        const QRegularExpressionMatch get = plainGet.match(text);
        QString buffer = text;
        const std::optional<Command> command = takeNextCommand(buffer);
        if (!set.hasMatch() && !get.hasMatch()) {
            EXPECT_FALSE(command) << text.toStdString();
            continue;
        }
        const bool setFirst = set.hasMatch() && (!get.hasMatch() || set.capturedStart() < get.capturedStart());
        const QRegularExpressionMatch& first = setFirst ? set : get;
        ASSERT_TRUE(command) << text.toStdString();
        EXPECT_EQ(command->kind, setFirst ? Command::Kind::Set : Command::Kind::Get) << text.toStdString();
        EXPECT_EQ(command->text(), first.captured()) << text.toStdString();
        EXPECT_EQ(buffer, text.mid(first.capturedEnd())) << text.toStdString();
        if (setFirst) {
            EXPECT_EQ(pairsOf(command->text()), pairsByRemoval(command->text())) << text.toStdString();
        }
        setsTaken += setFirst ? 1 : 0;
    }
    EXPECT_GT(setsTaken, 1000);
}

// A long run of three-digit words without a valid end would make a
// backtracking matcher give up on the whole buffer and hide the command after it.
TEST(TextProtocolTest, FindsACommandBehindALongInvalidSet)
{
    QByteArray received = "SET";
    for (int i = 0; i < 5000; ++i)
        received += " 111";
    received += " x\nSET POS 7\n";
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(commandsFrom(received), QStringList{"SET POS=7"});
    EXPECT_LT(timer.elapsed(), 500);
}
