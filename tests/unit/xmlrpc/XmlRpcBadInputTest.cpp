#include "xmlrpc/XmlRpcRequest.h"
#include "xmlrpc/XmlRpcResponse.h"
#include "xmlrpc/XmlRpcValueArray.h"
#include "xmlrpc/XmlRpcValueString.h"
#include "xmlrpc/XmlRpcValueStruct.h"

#include <gtest/gtest.h>
#include <memory>

using namespace HttpCommunication;

namespace {

// A value holding levels arrays (or structs) nested in one another, the
// innermost holding the integer 1.
QString nestedValue(int levels, bool structs)
{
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
        value = value->isArray() ? value->toArray()->at(0) : value->toStruct()->value(0);
    }
    return depth;
}

class NestingTest : public ::testing::TestWithParam<bool>
{
};

} // namespace

TEST_P(NestingTest, SixtyFourLevelsAreReadAndADeeperOneIsLeftOut)
{
    const bool structs = GetParam();
    XmlRpcRequest request;
    ASSERT_TRUE(request.init(methodCall(param(nestedValue(64, structs)) + param(nestedValue(65, structs)))));
    ASSERT_EQ(request.parameterSet().size(), 2);
    const XmlRpcValue* kept = request.parameterSet().at(0)->value();
    EXPECT_EQ(nestingDepth(kept), 64);
    // The 65th level is left out of the 64th, which is then empty.
    EXPECT_EQ(nestingDepth(request.parameterSet().at(1)->value()), 64);

    XmlRpcRequest copy;
    ASSERT_TRUE(copy.init(QString::fromUtf8(request.toXmlRpc(XmlRpcMessage::Indented))));
    EXPECT_EQ(copy.parameterSet().at(0)->value()->valueString(), kept->valueString());
}

TEST_P(NestingTest, AHundredThousandLevelsNeitherCrashNorLeak)
{
    const QString deep = nestedValue(100000, GetParam());
    XmlRpcRequest request;
    ASSERT_TRUE(request.init(methodCall(param(deep) + param("<value>after</value>"))));
    ASSERT_EQ(request.parameterSet().size(), 2);
    EXPECT_EQ(nestingDepth(request.parameterSet().at(0)->value()), 64);
    EXPECT_EQ(request.parameterSet().at(1)->value()->valueString(), "after");
    const std::unique_ptr<XmlRpcValue> copy(request.parameterSet().at(0)->value()->clone());
    EXPECT_FALSE(request.toXmlRpc(XmlRpcMessage::Compact).isEmpty());

    const std::unique_ptr<XmlRpcResponse> response(XmlRpcResponse::fromXmlRpc(
        "<methodResponse><params><param>" + deep + "</param></params></methodResponse>"));
    EXPECT_TRUE(response->isSuccess());
    const std::unique_ptr<XmlRpcResponse> fault(XmlRpcResponse::fromXmlRpc(
        "<methodResponse><fault>" + nestedValue(100000, true) + "</fault></methodResponse>"));
    EXPECT_TRUE(fault->isFault());
}

INSTANTIATE_TEST_SUITE_P(BadInput, NestingTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Structs" : "Arrays"); });

TEST(XmlRpcBadInputTest, AHundredThousandUnclosedLevelsAreNoXml)
{
    XmlRpcRequest request;
    EXPECT_FALSE(request.init("<methodCall>" + QString("<value><array><data>").repeated(100000)));
    const std::unique_ptr<XmlRpcResponse> response(
        XmlRpcResponse::fromXmlRpc("<methodResponse>" + QString("<x>").repeated(100000)));
    EXPECT_TRUE(response->isInvalid());
}

TEST(XmlRpcBadInputTest, ATenMegabyteStringIsReadWhole)
{
    const QString text(10 * 1024 * 1024, QLatin1Char('x'));
    XmlRpcRequest request;
    ASSERT_TRUE(request.init(methodCall(param("<value><string>" + text + "</string></value>"))));
    EXPECT_EQ(request.parameterSet().at(0)->value()->toString()->value().size(), text.size());
    EXPECT_TRUE(request.toXmlRpc(XmlRpcMessage::Compact).contains("<string>" + text.toLatin1() + "</string>"));
}

TEST(XmlRpcBadInputTest, EntityExpansionIsRefused)
{
    // The classic "billion laughs": ten levels of ten-fold entity expansion.
    QString dtd = "<!DOCTYPE methodCall [<!ENTITY a0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        dtd += QString("<!ENTITY a%1 \"%2\">").arg(i).arg(QString("&a%1;").arg(i - 1).repeated(10));
    dtd += "]>";
    XmlRpcRequest request;
    EXPECT_FALSE(request.init(dtd + methodCall(param("<value><string>&a9;</string></value>"))));
}

TEST(XmlRpcBadInputTest, ExternalEntitiesAreNotRead)
{
    XmlRpcRequest request;
    request.init("<!DOCTYPE methodCall [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>" +
                 methodCall(param("<value><string>&secret;</string></value>")));
    EXPECT_FALSE(request.parameterSet().at(0)->value()->valueString().contains("root"));
}
