/*
 * Checks the reading and writing of whole XML-RPC messages. RequestInitTest feeds methodCall texts
 * to XmlRpcRequest::init and checks whether each is accepted, which method name is kept and how
 * many parameters are read. ResponseReadTest feeds methodResponse texts to
 * XmlRpcResponse::fromXmlRpc and checks whether a success, fault or invalid response comes back.
 * The other tests fix the written form of a request without parameters, of a fault and of a
 * success, and the default views a response returns for a kind it is not.
 */
#include "xmlrpc/XmlRpcRequest.h"
#include "xmlrpc/XmlRpcResponseFault.h"
#include "xmlrpc/XmlRpcResponseInvalid.h"
#include "xmlrpc/XmlRpcResponseSuccess.h"
#include "xmlrpc/XmlRpcValueArray.h"
#include "xmlrpc/XmlRpcValueInt32.h"
#include "xmlrpc/XmlRpcValueString.h"

#include "CaseName.h"

#include <gtest/gtest.h>
#include <memory>

using namespace HttpCommunication;

namespace {

// One methodCall case: the text given to init, whether init must return true, and the name and
// parameter count it must leave behind.
struct InitCase
{
    const char* description;
    const char* xml;
    bool accepted;
    QString methodName;
    int parameterCount;
};

// Prints only the description in gtest failure messages.
void PrintTo(const InitCase& c, std::ostream* os) { *os << c.description; }

class RequestInitTest : public ::testing::TestWithParam<InitCase>
{
};

// One methodResponse case and the kind of response fromXmlRpc must return for it.
struct ResponseCase
{
    const char* description;
    const char* xml;
    const char* kind; // "success", "fault" or "invalid"
    QString text; // the success value's valueString, or "code text" of a fault
};

void PrintTo(const ResponseCase& c, std::ostream* os) { *os << c.description; }

class ResponseReadTest : public ::testing::TestWithParam<ResponseCase>
{
};

} // namespace

TEST_P(RequestInitTest, ReadsAMethodCall)
{
    const InitCase& c = GetParam();
    XmlRpcRequest request;
    // Giving the request a name first shows that a rejected init does not keep it: every failing
    // case expects an empty name, not "old".
    request.init("old", nullptr);
    EXPECT_EQ(request.init(QString::fromUtf8(c.xml)), c.accepted);
    EXPECT_EQ(request.methodName(), c.methodName);
    EXPECT_EQ(request.parameterSet().size(), c.parameterCount);
    // The slot just past the last parameter is expected to hold an invalid value rather than fail.
    EXPECT_TRUE(request.parameterSet().at(c.parameterCount)->value()->isInvalid());
}

// The cases expect init to keep the name's blanks, skip elements other than methodName and params,
// ignore a params element that comes before the name, and count zero parameters for a missing or
// empty params. Text that is not XML or not closed is rejected. So is a root other than
// methodCall, in any other letter case, and a methodName that is absent, empty or holds an
// element.
INSTANTIATE_TEST_SUITE_P(
    Messages, RequestInitTest,
    ::testing::Values(
        InitCase{"no params", "<methodCall><methodName>ping</methodName></methodCall>", true, "ping", 0},
        InitCase{"empty params", "<methodCall><methodName>ping</methodName><params/></methodCall>", true, "ping", 0},
        InitCase{"blanks kept", "<methodCall><methodName> ping </methodName></methodCall>", true, " ping ", 0},
        InitCase{"params", "<?xml version=\"1.0\"?><methodCall><methodName>a.b</methodName><params>"
                           "<param><value><i4>1</i4></value></param><param><value>x</value></param>"
                           "</params></methodCall>",
                 true, "a.b", 2},
        InitCase{"params after other elements",
                 "<methodCall><x/><methodName>m</methodName><y/><params><param><value>1</value></param></params>"
                 "</methodCall>",
                 true, "m", 1},
        InitCase{"params before the name are ignored",
                 "<methodCall><params><param><value>1</value></param></params><methodName>m</methodName>"
                 "</methodCall>",
                 true, "m", 0},
        InitCase{"not XML", "methodCall", false, "", 0},
        InitCase{"empty text", "", false, "", 0},
        InitCase{"unclosed", "<methodCall><methodName>m</methodName>", false, "", 0},
        InitCase{"another root", "<methodResponse><methodName>m</methodName></methodResponse>", false, "", 0},
        InitCase{"root in another case", "<methodcall><methodName>m</methodName></methodcall>", false, "", 0},
        InitCase{"no name", "<methodCall><params/></methodCall>", false, "", 0},
        InitCase{"empty name", "<methodCall><methodName></methodName></methodCall>", false, "", 0},
        InitCase{"name not text", "<methodCall><methodName><b>m</b></methodName></methodCall>", false, "", 0}),
    [](const auto& info) { return caseName(info.param.description); });

TEST(XmlRpcRequestTest, WritesAnEmptyParamsElementWithoutParameterSet)
{
    XmlRpcRequest request;
    request.init("ping", nullptr);
    // Even without a parameter set the request writes an empty params element.
    EXPECT_EQ(request.toXmlRpc(XmlRpcMessage::Compact),
              QByteArray("<?xml version=\"1.0\"?>\n<methodCall><methodName>ping</methodName><params/></methodCall>"));
    // clear is expected to empty the method name.
    request.clear();
    EXPECT_TRUE(request.methodName().isEmpty());
}

TEST_P(ResponseReadTest, ReadsAMethodResponse)
{
    const ResponseCase& c = GetParam();
    // fromXmlRpc is expected to return a response object even for text that is not XML, which then
    // reports itself invalid.
    const std::unique_ptr<XmlRpcResponse> response(XmlRpcResponse::fromXmlRpc(QString::fromUtf8(c.xml)));
    ASSERT_NE(response, nullptr);
    const QString kind = QString::fromLatin1(c.kind);
    // Exactly one of the three kind checks must hold in each case.
    EXPECT_EQ(response->isSuccess(), kind == "success");
    EXPECT_EQ(response->isFault(), kind == "fault");
    EXPECT_EQ(response->isInvalid(), kind == "invalid");
    if (response->isSuccess()) {
        EXPECT_EQ(response->toSuccess()->value()->valueString(), c.text);
    }
    if (response->isFault()) {
        // A fault is compared as its code and text joined by one space, so "4 " stands for code 4
        // with an empty text.
        EXPECT_EQ(QString::number(response->toFault()->faultCode) + " " + response->toFault()->faultString, c.text);
    }
}

// A success must carry exactly one param with a decodable value. A fault needs a value holding a
// struct, whose members may come in either order. The int alias is accepted, a missing faultString
// leaves the text empty, and a faultCode held as a string reads as 0. Any other first child, an
// empty root or another root gives an invalid response.
INSTANTIATE_TEST_SUITE_P(
    Messages, ResponseReadTest,
    ::testing::Values(
        ResponseCase{"success", "<methodResponse><params><param><value><i4>5</i4></value></param></params>"
                                "</methodResponse>",
                     "success", "5"},
        ResponseCase{"two parameters",
                     "<methodResponse><params><param><value>a</value></param><param><value>b</value></param>"
                     "</params></methodResponse>",
                     "invalid", ""},
        ResponseCase{"no parameter", "<methodResponse><params/></methodResponse>", "invalid", ""},
        ResponseCase{"undecodable value",
                     "<methodResponse><params><param><value><nil/></value></param></params></methodResponse>",
                     "invalid", ""},
        ResponseCase{"fault",
                     "<methodResponse><fault><value><struct><member><name>faultString</name><value><string>bad"
                     "</string></value></member><member><name>faultCode</name><value><int>4</int></value></member>"
                     "</struct></value></fault></methodResponse>",
                     "fault", "4 bad"},
        ResponseCase{"fault without faultString",
                     "<methodResponse><fault><value><struct><member><name>faultCode</name><value><i4>4</i4>"
                     "</value></member></struct></value></fault></methodResponse>",
                     "fault", "4 "},
        ResponseCase{"fault with mistyped code",
                     "<methodResponse><fault><value><struct><member><name>faultCode</name><value>4</value>"
                     "</member></struct></value></fault></methodResponse>",
                     "fault", "0 "},
        ResponseCase{"fault that is no struct",
                     "<methodResponse><fault><value><i4>4</i4></value></fault></methodResponse>", "invalid", ""},
        ResponseCase{"fault without value", "<methodResponse><fault/></methodResponse>", "invalid", ""},
        ResponseCase{"other first child", "<methodResponse><x/><params/></methodResponse>", "invalid", ""},
        ResponseCase{"empty root", "<methodResponse/>", "invalid", ""},
        ResponseCase{"another root", "<methodCall><params/></methodCall>", "invalid", ""},
        ResponseCase{"not XML", "<<", "invalid", ""}),
    [](const auto& info) { return caseName(info.param.description); });

TEST(XmlRpcResponseTest, WritesAFaultAsAStructOfCodeAndText)
{
    // The fault is written as a struct with faultCode before faultString, and the code as an i4.
    EXPECT_EQ(XmlRpcResponseFault(2, "unknown function: x").toXmlRpc(XmlRpcMessage::Indented),
              QByteArray("<?xml version=\"1.0\"?>\n"
                         "<methodResponse>\n"
                         " <fault>\n"
                         "  <value>\n"
                         "   <struct>\n"
                         "    <member>\n"
                         "     <name>faultCode</name>\n"
                         "     <value>\n"
                         "      <i4>2</i4>\n"
                         "     </value>\n"
                         "    </member>\n"
                         "    <member>\n"
                         "     <name>faultString</name>\n"
                         "     <value>\n"
                         "      <string>unknown function: x</string>\n"
                         "     </value>\n"
                         "    </member>\n"
                         "   </struct>\n"
                         "  </value>\n"
                         " </fault>\n"
                         "</methodResponse>\n"));
}

TEST(XmlRpcResponseTest, WritesASuccessAndReadsItBack)
{
    auto* array = new XmlRpcValueArray;
    array->append(new XmlRpcValueString("a"));
    const XmlRpcResponseSuccess success(array);
    EXPECT_EQ(success.toXmlRpc(XmlRpcMessage::Compact),
              QByteArray("<?xml version=\"1.0\"?>\n<methodResponse><params><param><value><array><data><value>"
                         "<string>a</string></value></data></array></value></param></params></methodResponse>"));
    // Reading back the Indented form, not the Compact one just compared, checks that the added
    // line ends and indentation do not leak into the decoded string.
    const std::unique_ptr<XmlRpcResponse> read(
        XmlRpcResponse::fromXmlRpc(QString::fromUtf8(success.toXmlRpc(XmlRpcMessage::Indented))));
    EXPECT_EQ(read->toSuccess()->value()->valueString(), "[a]");
}

TEST(XmlRpcResponseTest, ViewsOfAnotherKindAreTheStaticDefaults)
{
    const XmlRpcResponseSuccess success(new XmlRpcValueInt32(3));
    const XmlRpcResponseFault fault(7, "x");
    EXPECT_EQ(success.toSuccess(), &success);
    // Asking a success for its fault view is expected to give a default fault with code 0 and the
    // text "No error".
    EXPECT_EQ(success.toFault()->faultCode, 0);
    EXPECT_EQ(success.toFault()->faultString, "No error");
    EXPECT_EQ(fault.toFault(), &fault);
    // A fault's success view is expected to hold an int32 of 0.
    EXPECT_EQ(fault.toSuccess()->value()->toInt32()->value(), 0);
    EXPECT_TRUE(fault.toSuccess()->value()->isInt32());
    // An invalid response is expected to write no bytes at all.
    EXPECT_TRUE(XmlRpcResponseInvalid().toXmlRpc(XmlRpcMessage::Indented).isEmpty());
}
