#include "TextProtocol.h"

#include <QRegularExpression>

namespace Gripper {
namespace TextProtocol {

namespace {

QRegularExpression caseInsensitive(const char* pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption);
}

// A SET command: "SET", pairs of a variable (3 to 9 word characters) and an
// optional value (1 to 3 digits or minus signs), then a line end. Written with
// possessive quantifiers so that matching stays linear: the plain form
//   SET([ ]+([\w_]{3,9})([ ]+[-\d]{1,3})?)+[ ]*(?<return>[\r\n]+)
// accepts the same texts, but backtracks exponentially over a run of
// three-digit words and then gives up on the whole buffer. A three-digit word
// fits both a variable and a value; taking it as a variable never loses a
// match, so a value here is a word of digits and minus signs that is no variable.
const QRegularExpression& setCommandPattern()
{
    static const QRegularExpression pattern = caseInsensitive(
        "SET(?:[ ]++[\\w_]{3,9}+(?=[ \\r\\n])(?:[ ]++[-\\d]{1,3}+(?<!\\d{3})(?=[ \\r\\n]))?)++[ ]*+(?<return>[\\r\\n]++)");
    return pattern;
}

const QRegularExpression& getCommandPattern()
{
    static const QRegularExpression pattern =
        caseInsensitive("GET([ ]+([\\w_]{3,9})([ ]+[-\\w]{3,14})?)+[ ]*(?<return>[\\r\\n]+)*");
    return pattern;
}

const QRegularExpression& setPairPattern()
{
    static const QRegularExpression pattern =
        caseInsensitive("[ ]+(?<variable>[\\w_]{3,9})([ ]+(?<value>[-\\d]{1,3}))?");
    return pattern;
}

const QRegularExpression& getVariablePattern()
{
    static const QRegularExpression pattern = caseInsensitive(
        "([ ]+(?<variable>([\\w_]{3,9}))([ ]+(?<value>[-\\w]{3,14}))?)+[ ]*(?<return>[\\r\\n]+)*");
    return pattern;
}

// The value of a pair as a register byte: its low 8 bits, 0 when it is no number.
quint8 valueByte(const QString& value)
{
    return static_cast<quint8>(value.toInt(nullptr, 10) & 0xFF);
}

// The end of the line that holds position from, its line end included.
int endOfLineAfter(const QString& text, int from)
{
    int end = from;
    while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
        ++end;
    while (end < text.size() && (text[end] == QLatin1Char('\r') || text[end] == QLatin1Char('\n')))
        ++end;
    return end;
}

} // namespace

QString decodeReceivedBytes(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

std::optional<Command> takeNextCommand(QString& buffer)
{
    // No command reaches past the line end that follows its start, so the
    // first line that holds a command holds the earliest one; searching line
    // by line keeps a long buffer of commands from being read to its end for each.
    for (int lineStart = 0; lineStart < buffer.size();) {
        const int lineEnd = endOfLineAfter(buffer, lineStart);
        const QStringRef line = buffer.midRef(lineStart, lineEnd - lineStart);
        const QRegularExpressionMatch set = setCommandPattern().match(line);
        const QRegularExpressionMatch get = getCommandPattern().match(line);
        if (set.hasMatch() || get.hasMatch()) {
            const bool setFirst = set.hasMatch() && (!get.hasMatch() || set.capturedStart() < get.capturedStart());
            const QRegularExpressionMatch& first = setFirst ? set : get;
            Command command{setFirst ? Command::Kind::Set : Command::Kind::Get, first};
            buffer.remove(0, lineStart + first.capturedEnd());
            return command;
        }
        lineStart = lineEnd;
    }
    return std::nullopt;
}

// Every pair starts with blanks and the command's "SET" has none, so taking
// the pairs one after the other is the same as removing each pair from the
// command and searching it again from its start.
QVector<SetPair> parseSetPairs(const QString& setCommand)
{
    QVector<SetPair> pairs;
    for (QRegularExpressionMatchIterator pair = setPairPattern().globalMatch(setCommand); pair.hasNext();) {
        const QRegularExpressionMatch match = pair.next();
        pairs.append({match.captured(QStringLiteral("variable")).toUpper(),
                      valueByte(match.captured(QStringLiteral("value")))});
    }
    return pairs;
}

GetQuery parseGetQuery(const QString& getCommand)
{
    const QRegularExpressionMatch match = getVariablePattern().match(getCommand);
    return {match.captured(QStringLiteral("variable")).toUpper(), match.captured(QStringLiteral("value")),
            !match.captured(QStringLiteral("return")).isEmpty()};
}

QByteArray formatGetAnswer(const GetQuery& query, const QString& value)
{
    if (!query.hasLineEnd)
        return value.toUtf8();
    return (query.variable + QLatin1Char(' ') + value + QLatin1Char('\n')).toUtf8();
}

} // namespace TextProtocol
} // namespace Gripper
