#include "LogText.h"

#include <QChar>
#include <QDebugStateSaver>
#include <QLatin1Char>
#include <utility>

namespace logging {

namespace {

QString hex(uint value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// Qt counts the Unicode line and paragraph separators as printable; a log
// reader may end a line at them all the same.
bool isPrintable(uint character)
{
    const QChar::Category category = QChar::category(character);
    return QChar::isPrint(character) && category != QChar::Separator_Line && category != QChar::Separator_Paragraph;
}

// One character (a surrogate pair is one) as the debug stream writes it
// between quotes; outside quotes, double quotes and backslashes stand as they are.
QString escaped(uint character, bool quoted)
{
    const bool quoteOrBackslash = character == '"' || character == '\\';
    if (isPrintable(character) && !(quoted && quoteOrBackslash))
        return QString::fromUcs4(&character, 1);
    switch (character) {
    case '"':
    case '\\':
        return QLatin1Char('\\') + QChar(character);
    case '\b':
        return QStringLiteral("\\b");
    case '\f':
        return QStringLiteral("\\f");
    case '\n':
        return QStringLiteral("\\n");
    case '\r':
        return QStringLiteral("\\r");
    case '\t':
        return QStringLiteral("\\t");
    default:
        if (character > 0xFFFF)
            return QStringLiteral("\\U") + hex(character, 8);
        return QStringLiteral("\\u") + hex(character, 4);
    }
}

bool isSurrogatePair(const QString& text, int at)
{
    return text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
}

// The character at the position; a lone surrogate stands for itself.
uint characterAt(const QString& text, int at)
{
    return isSurrogatePair(text, at) ? QChar::surrogateToUcs4(text.at(at), text.at(at + 1)) : text.at(at).unicode();
}

} // namespace

LogText::LogText(QString text) : text(std::move(text)) {}

LogText LogText::quoted(const QString& text)
{
    return of(text, true);
}

LogText LogText::plain(const QString& text)
{
    return of(text, false);
}

LogText LogText::of(const QString& text, bool quoted)
{
    QString written;
    int at = 0;
    for (; at < text.size(); at += isSurrogatePair(text, at) ? 2 : 1) {
        const QString piece = escaped(characterAt(text, at), quoted);
        if (written.size() + piece.size() > maxCharacters)
            break;
        written += piece;
    }
    if (quoted)
        written = QLatin1Char('"') + written + QLatin1Char('"');
    if (at < text.size())
        written += QStringLiteral("...(%1 bytes)").arg(text.toUtf8().size());
    return LogText(written);
}

const QString& LogText::toString() const
{
    return text;
}

QDebug operator<<(QDebug debug, const LogText& text)
{
    const QDebugStateSaver saver(debug);
    debug.noquote() << text.toString();
    return debug;
}

} // namespace logging
