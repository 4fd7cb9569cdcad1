// Round trips between the XML-RPC codec and two independent peers: Python's
// xmlrpc.client and xmlrpc-c's C++ library.
#include "xmlrpc/XmlRpcParameterSet.h"
#include "xmlrpc/XmlRpcRequest.h"
#include "xmlrpc/XmlRpcResponseFault.h"
#include "xmlrpc/XmlRpcResponseSuccess.h"
#include "xmlrpc/XmlRpcValueArray.h"
#include "xmlrpc/XmlRpcValueInt32.h"
#include "xmlrpc/XmlRpcValueString.h"
#include "xmlrpc/XmlRpcValueStruct.h"

#include "ChildProgram.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

using namespace HttpCommunication;

namespace {

// Runs the Python peer script with the mode as its argument and input on its standard input; a run
// that does not finish or exits non-zero is recorded as a non-fatal failure, and standard output
// is returned either way.
QByteArray python(const QString& mode, const QByteArray& input = QByteArray())
{
    const ChildProgramResult result =
        runChildProgram("/usr/bin/python3", {XMLRPC_PYTHON_PEER, mode}, input);
    EXPECT_TRUE(result.finished) << result.standardError.toStdString();
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
    return result.standardOutput;
}

// The same for the xmlrpc-c peer, whose modes are "call" and "response"; its standard error is
// shown when the exit code is not 0.
QByteArray xmlrpcC(const QString& mode, const QByteArray& input = QByteArray())
{
    const ChildProgramResult result = runChildProgram(XMLRPC_C_PEER, {mode}, input);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    return result.standardOutput;
}

// Collects each parameter's valueString in order; arrays show as "[a, b]" and structs as "{'k':
// v}", the forms the expected lists below are written in.
QStringList parameterTexts(const XmlRpcRequest& request)
{
    QStringList texts;
    for (int i = 0; i < request.parameterSet().size(); ++i)
        texts << request.parameterSet().at(i)->value()->valueString();
    return texts;
}

// Every byte value 0 to 255 once, repeated; bytesOf(3) is 768 bytes, whose base64 text is one
// entry of pythonCallTexts.
QByteArray bytesOf(int repeat)
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));
    return bytes.repeated(repeat);
}

// What the codec reads from the methodCall that the Python peer writes.
const QStringList pythonCallTexts = {
    "0", "1", "-1", "2147483647", "-2147483648", "1", "0", "", "plain",
    QString::fromUtf8("non-ASCII \xc3\xa9\xe2\x82\xac\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x98\x80"),
    "<tag> & \"quotes\" 'apos' ]]>", "  padded  ", "line1\nline2", "0", "-2.5", "1e-05", "1.23456e+06", "3.14159",
    "-0.000123", "1e+100", "inf", "-inf", "2025-12-14T08:05:09", "AAH/IGJpbmFyeSAK", "", QString::fromLatin1(bytesOf(3).toBase64()),
    "[1, two, [3.5, [1, eA==]]]", "[]",
    QString::fromUtf8("{'': empty name, 'Z': upper, 'a': {'nested': [1, 2], 'when': 1998-07-17T14:08:55}, 'b': 1, "
                      "'\xc3\xa9': non-ASCII name}"),
    "{}"};

} // namespace

TEST(XmlRpcPythonPeerTest, ReadsAPythonCallAndPythonReadsItBackInBothLayouts)
{
    XmlRpcRequest request;
    ASSERT_TRUE(request.init(QString::fromUtf8(python("dump-call"))));
    EXPECT_EQ(request.methodName(), "m");
    EXPECT_EQ(parameterTexts(request), pythonCallTexts);
    // Index 5 ("1") and index 13 ("0") read the same as integers in text form, so their types are
    // checked apart.
    EXPECT_TRUE(request.parameterSet().at(5)->value()->isBoolean());
    EXPECT_TRUE(request.parameterSet().at(13)->value()->isDouble());

    // The codec's re-encoding of Python's call goes back in both layouts, and the peer must answer
    // "equal" each time.
    for (auto format : {XmlRpcMessage::Indented, XmlRpcMessage::Compact})
        EXPECT_EQ(python("check-call", request.toXmlRpc(format)), "equal\n") << format;
}

TEST(XmlRpcPythonPeerTest, ResponsesGoBothWays)
{
    // The raw response is kept so that Python's reading of its own text serves as the reference
    // for the codec's re-encoding.
    const QByteArray written = python("dump-response");
    const std::unique_ptr<XmlRpcResponse> response(XmlRpcResponse::fromXmlRpc(QString::fromUtf8(written)));
    ASSERT_TRUE(response->isSuccess());
    // The success value is an array with one element per entry of pythonCallTexts.
    EXPECT_EQ(response->toSuccess()->value()->toArray()->size(), pythonCallTexts.size());
    // Python reads the response the codec writes as it reads its own.
    EXPECT_EQ(python("check-response", response->toXmlRpc(XmlRpcMessage::Indented)).toStdString(),
              python("check-response", written).toStdString());

    const std::unique_ptr<XmlRpcResponse> fault(XmlRpcResponse::fromXmlRpc(QString::fromUtf8(python("dump-fault"))));
    ASSERT_TRUE(fault->isFault());
    EXPECT_EQ(fault->toFault()->faultCode, 4);
    EXPECT_EQ(fault->toFault()->faultString, "bad <input>");
    // In the other direction, Python must read code 2 and the text with its angle brackets
    // unescaped.
    EXPECT_EQ(python("check-response", XmlRpcResponseFault(2, "unknown function: <x>").toXmlRpc(XmlRpcMessage::Indented)),
              "fault 2 unknown function: <x>\n");
}

// Every UTF-16 code unit, each alone: those that XML cannot carry are written
// as U+FFFD, and Python reads the rest back unchanged.
TEST(XmlRpcPythonPeerTest, ReadsBackEveryStringTheCodecWrites)
{
    QString written, expected;
    // Each of the 65536 UTF-16 code units, each followed by a space; carried follows the XML 1.0
    // Char production below U+10000, so lone surrogates, most control codes, U+FFFE and U+FFFF are
    // expected back as U+FFFD.
    for (int unit = 0; unit <= 0xFFFF; ++unit) {
        const bool carried = unit == 0x9 || unit == 0xA || unit == 0xD || (unit >= 0x20 && unit < 0xD800) ||
                             (unit >= 0xE000 && unit <= 0xFFFD);
        written += QChar(unit) + QString(" ");
        expected += (carried ? QChar(unit) : QChar(QChar::ReplacementCharacter)) + QString(" ");
    }
    // A valid surrogate pair is appended to show that pairs come through whole while lone halves
    // do not.
    const QString pair = QString::fromUtf8("\xf0\x9f\x98\x80");
    written += pair;
    expected += pair;
    // The same text serves as method name, string parameter, and struct member name and value, so
    // every place where the codec writes text is covered.
    auto* members = new XmlRpcValueStruct;
    members->insert(written, new XmlRpcValueString(written));
    auto* set = new XmlRpcParameterSet;
    set->parameters.push_back(std::make_unique<XmlRpcParameter>(new XmlRpcValueString(written)));
    set->parameters.push_back(std::make_unique<XmlRpcParameter>(members));
    XmlRpcRequest request;
    request.init(written, set);

    // The print-call mode answers JSON of the form [methodName, params], the shape asserted below.
    const QJsonArray read = QJsonDocument::fromJson(python("print-call", request.toXmlRpc(XmlRpcMessage::Compact))).array();
    ASSERT_EQ(read.size(), 2);
    EXPECT_TRUE(read[0].toString() == expected);
    const QJsonArray params = read[1].toArray();
    ASSERT_EQ(params.size(), 2);
    EXPECT_TRUE(params[0].toString() == expected);
    // Looking the member up by the expected key checks that its name was replaced the same way as
    // the values.
    EXPECT_TRUE(params[1].toObject().value(expected).toString() == expected);
}

TEST(XmlRpcCPeerTest, ReadsAnXmlRpcCCall)
{
    XmlRpcRequest request;
    // Texts follow writeCall's order; the struct's keys come out in sorted order and 1.5 keeps its
    // short form.
    ASSERT_TRUE(request.init(QString::fromUtf8(xmlrpcC("call"))));
    EXPECT_EQ(request.methodName(), "gripper.move");
    EXPECT_EQ(parameterTexts(request),
              QStringList({"-2147483648", "1", "3.14159", QString::fromUtf8("\xc3\xa9 & <x>"), "2025-12-14T08:05:09",
                           "AAH/", "[9, 2, 3, 4]", "{'name': a, 'x': 1.5}"}));
}

TEST(XmlRpcCPeerTest, XmlRpcCReadsTheResponsesWritten)
{
    // Inserted as ids, text, n, but xmlrpc-c's describe prints the members in key order, ids, n,
    // text, with the empty array as "[]".
    auto* members = new XmlRpcValueStruct;
    members->insert("ids", new XmlRpcValueArray);
    members->insert("text", new XmlRpcValueString(QString::fromUtf8("\xc3\xa9 <&>")));
    members->insert("n", new XmlRpcValueInt32(-7));
    const XmlRpcResponseSuccess success(members);
    EXPECT_EQ(xmlrpcC("response", success.toXmlRpc(XmlRpcMessage::Indented)),
              "{ids: []; n: int -7; text: string \xc3\xa9 <&>; }\n");
    EXPECT_EQ(xmlrpcC("response", XmlRpcResponseFault(3, "Invalid request.").toXmlRpc(XmlRpcMessage::Compact)),
              "fault 3 Invalid request.\n");
}
