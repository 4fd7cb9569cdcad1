#pragma once

#include <QDebug>
#include <QString>

namespace logging {

// Text from outside the daemon (a client's command, method name, value or
// message) made fit for one log line: characters that are not printable,
// line ends among them, are escaped, and a long text is cut after
// maxCharacters with its full size noted, so that a client can neither start
// a line of its own nor write an unbounded one. Within the bound, printable
// text is written as Qt's debug stream writes it.
class LogText
{
public:
    static constexpr int maxCharacters = 200;

    // Between double quotes, double quotes and backslashes escaped too, as
    // the debug stream writes a QString: "a\r\nb".
    static LogText quoted(const QString& text);
    // As it stands, as the debug stream writes a char* or an unquoted QString.
    static LogText plain(const QString& text);

    const QString& toString() const;

private:
    explicit LogText(QString text);
    static LogText of(const QString& text, bool quoted);

    QString text;
};

// Writes the text as one item of the stream, whatever the stream's quoting.
QDebug operator<<(QDebug debug, const LogText& text);

} // namespace logging
