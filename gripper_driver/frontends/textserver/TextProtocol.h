#pragma once

#include <QByteArray>
#include <QRegularExpressionMatch>
#include <QString>
#include <QVector>
#include <QtGlobal>
#include <optional>

namespace Gripper {

// The grammar of the text protocol as plain functions over the text a client
// sent, so that the server's socket code only moves bytes.
namespace TextProtocol {

// Text kept per client while it forms no command; more than this is dropped.
constexpr int maxBufferedCharacters = 64 * 1024;

struct Command
{
    enum class Kind { Set, Get };
    Kind kind;
    // The command's match in the buffer; its whole text is the command.
    QRegularExpressionMatch match;

    QString text() const { return match.captured(); }
};

// One "VARIABLE [VALUE]" pair of a SET command.
struct SetPair
{
    QString variable; // upper case
    quint8 byte;      // the value's low 8 bits; 0 without a numeric value
};

// What one GET command asks.
struct GetQuery
{
    QString variable; // upper case
    QString argument; // empty when none was given
    bool hasLineEnd;
};

// The bytes of one read as text: UTF-8 up to the first NUL, which drops the rest of the read.
QString decodeReceivedBytes(const QByteArray& bytes);

// Finds the earliest SET or GET command in the buffer and removes it, with any
// text in front of it, from the buffer.
std::optional<Command> takeNextCommand(QString& buffer);

QVector<SetPair> parseSetPairs(const QString& setCommand);
GetQuery parseGetQuery(const QString& getCommand);

// With a line end the answer repeats the variable and ends with one line feed;
// without one it is the bare value.
QByteArray formatGetAnswer(const GetQuery& query, const QString& value);

} // namespace TextProtocol

} // namespace Gripper
