/*
 * Checks LogText, which makes any text safe to place in one log line. plain() escapes whatever is
 * not printable, and quoted() does the same inside double quotes. Both cut long text at a bound
 * and then append the byte count of the whole input. Each parameter row gives the input and its
 * expected plain form, and gives a quoted form only where it differs from Qt's own quoted output.
 * A last test streams LogText into QDebug next to ordinary items.
 */
#include "logging/LogText.h"

#include <QDebug>
#include <QString>
#include <gtest/gtest.h>
#include <string>

using logging::LogText;

namespace {

// How Qt's debug stream writes the text as a quoted QString.
QString writtenByQt(const QString& text)
{
    QString written;
    // nospace() stops QDebug from adding its trailing space, so the result is only the quoted
    // text.
    QDebug(&written).nospace() << text;
    return written;
}

struct LogTextCase
{
    const char* name;
    QString text;
    QString plain;
    // Null where the quoted form is what Qt's debug stream writes.
    QString quoted = QString();
};

class LogTextTest : public ::testing::TestWithParam<LogTextCase>
{
};

const QString x = QStringLiteral("x");
// Exactly maxCharacters characters, the longest text that is still left uncut.
const QString x200 = x.repeated(LogText::maxCharacters);
const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600, printable, a surrogate pair
const QString eAcute = QString::fromUtf8("\xC3\xA9");

// Builds the expected form of a cut text: the kept part, quoted if asked, then the byte count of
// the whole input. For example, x200 plus one x gives x200 followed by ...(201 bytes).
QString cut(const QString& kept, int bytes, bool quoted)
{
    const QString suffix = QStringLiteral("...(%1 bytes)").arg(bytes);
    return quoted ? QStringLiteral("\"") + kept + QStringLiteral("\"") + suffix : kept + suffix;
}

LogTextCase cutCase(const char* name, const QString& text, const QString& kept)
{
    const int bytes = text.toUtf8().size();
    return {name, text, cut(kept, bytes, false), cut(kept, bytes, true)};
}

} // namespace

TEST_P(LogTextTest, EscapesWhatIsNotPrintableAndCutsAtTheBound)
{
    const LogTextCase& c = GetParam();
    EXPECT_EQ(LogText::plain(c.text).toString(), c.plain);
    EXPECT_EQ(LogText::quoted(c.text).toString(), c.quoted.isNull() ? writtenByQt(c.text) : c.quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LogTextTest,
    ::testing::Values(
        LogTextCase{"Ordinary", QStringLiteral("getFault"), QStringLiteral("getFault")},
        LogTextCase{"Empty", QString(), QString()},
        LogTextCase{"QuotesAndBackslashes", QStringLiteral("a \"b\" \\c"), QStringLiteral("a \"b\" \\c")},
        LogTextCase{"ForgedLine", QStringLiteral("hi\r\n12:00:00:000000> Critical: forged"),
                    QStringLiteral("hi\\r\\n12:00:00:000000> Critical: forged")},
        LogTextCase{"Nul", QString::fromLatin1("a\0b", 3), QStringLiteral("a\\u0000b")},
        LogTextCase{"OtherControls", QString::fromLatin1("\t\b\f\x1b\x7f"), QStringLiteral("\\t\\b\\f\\u001B\\u007F")},
        LogTextCase{"NextLine", QString::fromUtf8("a\xC2\x85" "b"), QStringLiteral("a\\u0085b")},
        // Qt writes these two as they stand.
        LogTextCase{"UnicodeSeparators", QString::fromUtf8("a\xE2\x80\xA8" "b\xE2\x80\xA9"),
                    QStringLiteral("a\\u2028b\\u2029"), QStringLiteral("\"a\\u2028b\\u2029\"")},
        LogTextCase{"PrintableUnicode", QStringLiteral("caf") + eAcute + emoji, QStringLiteral("caf") + eAcute + emoji},
        LogTextCase{"LoneSurrogate", QString(QChar(0xD800)) + x, QStringLiteral("\\uD800x")},
        LogTextCase{"UnprintableAstral", QString::fromUcs4(U"\U000E0001"), QStringLiteral("\\U000E0001")},
        LogTextCase{"AtTheBound", x200, x200},
        cutCase("OneBeyond", x200 + x, x200),
        cutCase("OneMebibyte", x.repeated(1 << 20), x200),
        cutCase("EscapeNotSplit", x200.left(199) + QStringLiteral("\r"), x200.left(199)),
        cutCase("LinesBeyondTheBound", QStringLiteral("\r\n").repeated(1000), QStringLiteral("\\r\\n").repeated(50)),
        cutCase("BytesOfUtf8", eAcute.repeated(250), eAcute.repeated(200)),
        cutCase("PairNotSplit", x + emoji.repeated(150), x + emoji.repeated(99))),
    [](const ::testing::TestParamInfo<LogTextCase>& info) { return std::string(info.param.name); });

TEST(LogTextStreamTest, IsOneItemOfTheLineAndLeavesTheStreamsQuotingAsItWas)
{
    QString written;
    QDebug(&written) << "Message:" << LogText::plain(QStringLiteral("a\nb")) << QStringLiteral("c")
                     << LogText::quoted(QStringLiteral("d\re")) << 5;
    // Each LogText item gets the stream's space like any other item. The QString after plain() is
    // still quoted, so plain() does not switch the stream to noquote.
    EXPECT_EQ(written, QStringLiteral("Message: a\\nb \"c\" \"d\\re\" 5 "));

    written.clear();
    // quoted() writes its quotes even on a noquote stream, and noquote still applies to the
    // QString that follows.
    QDebug(&written).noquote() << LogText::quoted(QStringLiteral("f")) << QStringLiteral("g");
    EXPECT_EQ(written, QStringLiteral("\"f\" g "));
}
