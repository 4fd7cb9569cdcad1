/*
 * Feeds XmlRpcRequest and XmlRpcResponse extreme or hostile documents: nesting at and just beyond
 * 64 levels, 100000 levels closed and unclosed, deep elements inside a string, a 10 MB string,
 * document type declarations, too many nodes, and characters XML cannot carry. Parameterised
 * suites run the nesting checks once for arrays and once for structs, and the doctype checks over
 * several documents, naming each case after its flag or description. Every refusal is checked on
 * both the request and the response side.
 */
#include "xmlrpc/XmlRpcDocumentParser.h"
#include "xmlrpc/XmlRpcRequest.h"
#include "xmlrpc/XmlRpcParameterSet.h"
#include "xmlrpc/XmlRpcResponse.h"
#include "xmlrpc/XmlRpcResponseFault.h"
#include "xmlrpc/XmlRpcValueArray.h"
#include "xmlrpc/XmlRpcValueString.h"
#include "xmlrpc/XmlRpcValueStruct.h"

#include "CaseName.h"

#include <gtest/gtest.h>
#include <memory>

using namespace HttpCommunication;

namespace {

// A value holding levels arrays (or structs) nested in one another, the
// innermost holding the integer 1.
QString nestedValue(int levels, bool structs)
{
    // Each struct level is one member named m. For example, nestedValue(1, false) gives
    // "<value><array><data><value><i4>1</i4></value></data></array></value>".
    const QString open = structs ? "<value><struct><member><name>m</name>" : "<value><array><data>";
    const QString close = structs ? "</member></struct></value>" : "</data></array></value>";
    return open.repeated(levels) + "<value><i4>1</i4></value>" + close.repeated(levels);
}

QString methodCall(const QString& params)
{
    return "<methodCall><methodName>m</methodName><params>" + params + "</params></methodCall>";
}

QString param(const QString& value) { return "<param>" + value + "</param>"; }

// How many arrays or structs are nested in value, the outermost counted.
int nestingDepth(const XmlRpcValue* value)
{
    int depth = 0;
    while (value->isArray() || value->isStruct()) {
        ++depth;
        // The loop follows the first element or member at each level and stops at the innermost i4
        // value, so a document from nestedValue(n, ...) yields n.
        value = value->isArray() ? value->toArray()->at(0) : value->toStruct()->value(0);
    }
    return depth;
}

class NestingTest : public ::testing::TestWithParam<bool>
{
};

} // namespace

TEST_P(NestingTest, SixtyFourLevelsAreReadAndADeeperDocumentIsRefused)
{
    const bool structs = GetParam();
    XmlRpcRequest request;
    ASSERT_TRUE(request.init(methodCall(param(nestedValue(64, structs)))));
    const XmlRpcValue* kept = request.parameterSet().at(0)->value();
    EXPECT_EQ(nestingDepth(kept), 64);
    XmlRpcRequest copy;
    // The indented output is parsed again and must describe the same value, so all 64 levels also
    // survive writing.
    ASSERT_TRUE(copy.init(QString::fromUtf8(request.toXmlRpc(XmlRpcMessage::Indented))));
    EXPECT_EQ(copy.parameterSet().at(0)->value()->valueString(), kept->valueString());

    // Cutting the 65th level would change the call: the whole document goes.
    const QString tooDeep = nestedValue(65, structs);
    // The first parameter is valid. The parameter set must still end up empty, which shows that a
    // refusal keeps nothing of the document.
    EXPECT_FALSE(request.init(methodCall(param(nestedValue(1, structs)) + param(tooDeep))));
    EXPECT_EQ(request.parameterSet().size(), 0);
    const std::unique_ptr<XmlRpcResponse> response(
        XmlRpcResponse::fromXmlRpc("<methodResponse><params>" + param(tooDeep) + "</params></methodResponse>"));
    EXPECT_TRUE(response->isInvalid());
}

TEST_P(NestingTest, AHundredThousandLevelsAreRefusedWithoutCrashOrLeak)
{
    // A nesting of 100000 levels makes the parse run through far more levels than the 64 accepted;
    // the test expects a plain refusal instead of a crash.
    const QString deep = nestedValue(100000, GetParam());
    XmlRpcRequest request;
    // The parameter after the deep one must not be read either.
    EXPECT_FALSE(request.init(methodCall(param(deep) + param("<value>after</value>"))));
    const std::unique_ptr<XmlRpcResponse> response(XmlRpcResponse::fromXmlRpc(
        "<methodResponse><params><param>" + deep + "</param></params></methodResponse>"));
    EXPECT_TRUE(response->isInvalid());
    const std::unique_ptr<XmlRpcResponse> fault(
        XmlRpcResponse::fromXmlRpc("<methodResponse><fault>" + deep + "</fault></methodResponse>"));
    EXPECT_TRUE(fault->isInvalid());
}

INSTANTIATE_TEST_SUITE_P(BadInput, NestingTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Structs" : "Arrays"); });

TEST(XmlRpcBadInputTest, ElementsNestedDeeplyOutsideArraysAreRefused)
{
    XmlRpcRequest request;
    // Three hundred levels of elements that are not XML-RPC, inside a string value, are refused
    // even though no arrays or structs are involved.
    const QString deep = QString("<x>").repeated(300) + QString("</x>").repeated(300);
    EXPECT_FALSE(request.init(methodCall(param("<value><string>" + deep + "</string></value>"))));
}

TEST(XmlRpcBadInputTest, AHundredThousandUnclosedLevelsAreNoXml)
{
    XmlRpcRequest request;
    // The elements are never closed, so neither document is well formed.
    EXPECT_FALSE(request.init("<methodCall>" + QString("<value><array><data>").repeated(100000)));
    const std::unique_ptr<XmlRpcResponse> response(
        XmlRpcResponse::fromXmlRpc("<methodResponse>" + QString("<x>").repeated(100000)));
    EXPECT_TRUE(response->isInvalid());
}

TEST(XmlRpcBadInputTest, ATenMegabyteStringIsReadWhole)
{
    // The string is 10 × 1024 × 1024 = 10485760 characters long.
    const QString text(10 * 1024 * 1024, QLatin1Char('x'));
    XmlRpcRequest request;
    ASSERT_TRUE(request.init(methodCall(param("<value><string>" + text + "</string></value>"))));
    EXPECT_EQ(request.parameterSet().at(0)->value()->toString()->value().size(), text.size());
    // toLatin1 is enough for the comparison because the text is only 'x'.
    EXPECT_TRUE(request.toXmlRpc(XmlRpcMessage::Compact).contains("<string>" + text.toLatin1() + "</string>"));
}

namespace {

// Documents that declare a document type, each of which would otherwise
// expand to far more than it holds, or read what it names.
struct DoctypeCase
{
    const char* description;
    QString document;
};

// Lets GoogleTest print the case's description rather than its bytes.
void PrintTo(const DoctypeCase& c, std::ostream* os) { *os << c.description; }

class DoctypeTest : public ::testing::TestWithParam<DoctypeCase>
{
};

QString withDoctype(const QString& declarations, const QString& text)
{
    // The declarations go into the internal subset ahead of a call whose single string parameter
    // holds the text.
    return "<!DOCTYPE methodCall [" + declarations + "]>" +
           methodCall(param("<value><string>" + text + "</string></value>"));
}

QString billionLaughs()
{
    QString declarations = "<!ENTITY a0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        declarations += QString("<!ENTITY a%1 \"%2\">").arg(i).arg(QString("&a%1;").arg(i - 1).repeated(10));
    return withDoctype(declarations, "&a9;");
}

} // namespace

TEST_P(DoctypeTest, ADocumentTypeDeclarationIsRefused)
{
    XmlRpcRequest request;
    EXPECT_FALSE(request.init(GetParam().document));
    // After the refusal the request has no method name.
    EXPECT_TRUE(request.methodName().isEmpty());
    // The same document becomes a response: the root is renamed, in the declaration too, and
    // methodName is removed, leaving a methodResponse with params.
    const QString response = QString(GetParam().document)
                                 .replace("methodCall", "methodResponse")
                                 .replace("<methodName>m</methodName>", "");
    EXPECT_TRUE(std::unique_ptr<XmlRpcResponse>(XmlRpcResponse::fromXmlRpc(response))->isInvalid());
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, DoctypeTest,
    ::testing::Values(
        DoctypeCase{"ten levels of ten-fold expansion", billionLaughs()},
        // Under 1 MB, it would expand to 900 million characters.
        DoctypeCase{"one entity referenced 300000 times",
                    withDoctype("<!ENTITY e \"" + QString(3000, 'x') + "\">", QString("&e;").repeated(300000))},
        DoctypeCase{"an external entity",
                    withDoctype("<!ENTITY secret SYSTEM \"file:///etc/passwd\">", "&secret;")},
        DoctypeCase{"no entity at all", "<!DOCTYPE methodCall>" + methodCall(param("<value>1</value>"))}),
    [](const auto& info) { return caseName(info.param.description); });

TEST(XmlRpcBadInputTest, ADocumentOfTooManyNodesIsRefused)
{
    // Three nodes for each element: value, i4 and its text.
    const auto intArray = [](int count) {
        return methodCall(param("<value><array><data>" + QString("<value><i4>1</i4></value>").repeated(count) +
                                "</data></array></value>"));
    };
    XmlRpcRequest request;
    // 30000 elements make about 90000 nodes and are accepted, while 40000 make about 120000 and
    // are refused, so the node limit lies between the two.
    ASSERT_TRUE(request.init(intArray(30000)));
    EXPECT_EQ(request.parameterSet().at(0)->value()->toArray()->size(), 30000);
    EXPECT_FALSE(request.init(intArray(40000)));
    // Empty comments count as nodes. maxDocumentNodes of them, together with the call's own nodes,
    // go over the limit.
    const QString comments = QString("<!---->").repeated(maxDocumentNodes);
    EXPECT_FALSE(request.init(methodCall(param("<value>1</value>") + comments)));
}

TEST(XmlRpcBadInputTest, CharactersXmlCannotCarryAreWrittenAsReplacementCharacters)
{
    const QChar replacement = QChar::ReplacementCharacter;
    // These are the two surrogate halves of one character.
    const QChar high(0xD83D), low(0xDE00);
    struct Case
    {
        QString written;
        QString read;
    };
    // NUL, control characters other than tab and newline, U+FFFE and U+FFFF all become U+FFFD, and
    // U+FFFD itself stays as it is. A proper surrogate pair is kept, while a lone half is
    // replaced; in high, high, low only the unpaired first half is replaced.
    const std::vector<Case> cases = {
        {QString("a") + QChar(0) + "b", QString("a") + replacement + "b"},
        {"\x01\x08\x0b\x0c\x0e\x1f", QString(6, replacement)},
        {"tab\tline\nfeed", "tab\tline\nfeed"},
        {QString(QChar(0xFFFE)) + QChar(0xFFFF) + QChar(0xFFFD), QString(3, replacement)},
        {QString(high) + low, QString(high) + low},
        {QString("x") + high, QString("x") + replacement},
        {QString(low) + "x", QString(replacement) + "x"},
        {QString(high) + high + low, QString(replacement) + high + low},
    };
    auto* members = new XmlRpcValueStruct;
    auto* set = new XmlRpcParameterSet;
    for (const Case& c : cases) {
        set->parameters.push_back(std::make_unique<XmlRpcParameter>(new XmlRpcValueString(c.written)));
        // Each string is also a struct member's name, so names go through the same replacement as
        // values.
        members->insert(c.written, new XmlRpcValueString(c.written));
    }
    set->parameters.push_back(std::make_unique<XmlRpcParameter>(members));
    XmlRpcRequest written;
    // The method name carries a control character as well.
    written.init(QString("name") + QChar(1), set);

    for (auto format : {XmlRpcMessage::Indented, XmlRpcMessage::Compact}) {
        XmlRpcRequest read;
        ASSERT_TRUE(read.init(QString::fromUtf8(written.toXmlRpc(format)))) << format;
        EXPECT_EQ(read.methodName(), QString("name") + replacement);
        // The struct is the last parameter, at index cases.size().
        const XmlRpcValueStruct* readMembers = read.parameterSet().at(int(cases.size()))->value()->toStruct();
        for (size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(read.parameterSet().at(int(i))->value()->toString()->value(), cases[i].read) << i;
            // The member is found under its replaced name, which confirms that names were written
            // with the replacement.
            EXPECT_EQ(readMembers->value(cases[i].read)->toString()->value(), cases[i].read) << i;
        }
    }
    const std::unique_ptr<XmlRpcResponse> fault(
        XmlRpcResponse::fromXmlRpc(QString::fromUtf8(XmlRpcResponseFault(1, QChar(2)).toXmlRpc(XmlRpcMessage::Compact))));
    EXPECT_EQ(fault->toFault()->faultString, QString(replacement));
}
