// The XML-RPC server over real TCP connections: method sets with overloads,
// dispatch and its faults, the HTTP answers, and calls that wait in a nested
// event loop while other clients are served.
#include "HttpTestClient.h"
#include "LogCapture.h"
#include "WaitUntil.h"

#include "xmlrpc/XmlRpcMethod.h"
#include "xmlrpc/XmlRpcMethodSet.h"
#include "xmlrpc/XmlRpcRequest.h"
#include "xmlrpc/XmlRpcRequestParamValidatorInt32.h"
#include "xmlrpc/XmlRpcRequestValidator.h"
#include "xmlrpc/XmlRpcResponseFault.h"
#include "xmlrpc/XmlRpcResponseSuccess.h"
#include "xmlrpc/XmlRpcServer.h"
#include "xmlrpc/XmlRpcValueInt32.h"
#include "xmlrpc/XmlRpcValueString.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace HttpCommunication;

namespace {

// Accepts an Int32 first parameter within min .. max.
XmlRpcRequestValidator* firstParameterIn(int min, int max)
{
    auto* validator = new XmlRpcRequestValidator;
    // The pick overloads use ranges 1..9 and 10..20, so this validator alone decides which handler
    // runs.
    validator->addParamValidator(new XmlRpcRequestParamValidatorInt32(min, max));
    return validator;
}

// Throws from validation so the tests can show such an exception reaches the caller as a fault 1
// answer, like one thrown by a handler.
class ThrowingValidator : public XmlRpcRequestValidator
{
public:
    XmlRpcRequestValidatorResult validateRequest(const XmlRpcRequest&) const override
    {
        throw std::invalid_argument("validator broke");
    }
};

// The methods the tests register; each answers a text naming itself.
class Target
{
public:
    XmlRpcResponse* small(const XmlRpcRequest*) { return text("small"); }
    XmlRpcResponse* large(const XmlRpcRequest*) { return text("large"); }
    XmlRpcResponse* count(const XmlRpcRequest* request)
    {
        // Answers the number of parameters whatever their types, e.g. 3 for two i4 and one string.
        return new XmlRpcResponseSuccess(new XmlRpcValueInt32(request->parameterSet().size()));
    }
    XmlRpcResponse* fail(const XmlRpcRequest*) { throw std::runtime_error("gripper on fire"); }
    // Stands for a handler that waits in a nested event loop, as the gripper
    // service's waits do: whileWaiting runs once, inside the first call, and
    // serves other requests while it waits for them.
    XmlRpcResponse* wait(const XmlRpcRequest*)
    {
        // Moved out and then cleared explicitly, since a moved-from std::function is left in an
        // unspecified state; the nested wait call made from inside work then finds it empty and
        // returns at once, and the tests poll the empty field to learn the handler has started.
        const std::function<void()> work = std::move(whileWaiting);
        whileWaiting = nullptr;
        if (work)
            work();
        return text("waited");
    }

    std::function<void()> whileWaiting;

private:
    static XmlRpcResponse* text(const char* value) { return new XmlRpcResponseSuccess(new XmlRpcValueString(value)); }
};

QByteArray callDocument(const QByteArray& name, const QByteArray& params = {})
{
    // Without params the document still carries an empty params element.
    return "<?xml version=\"1.0\"?><methodCall><methodName>" + name + "</methodName><params>" + params +
           "</params></methodCall>";
}

QByteArray intParam(int value)
{
    return "<param><value><i4>" + QByteArray::number(value) + "</i4></value></param>";
}

// The response a call's answer carries: the value's text, or "fault CODE TEXT".
QString answerOf(const QByteArray& httpAnswer)
{
    // Only the HTTP body is parsed; a fault renders as, e.g., fault 2 unknown function: Pick.
    const std::unique_ptr<XmlRpcResponse> response(
        XmlRpcResponse::fromXmlRpc(QString::fromUtf8(splitResponse(httpAnswer).body)));
    if (response->isFault())
        return QStringLiteral("fault %1 %2").arg(response->toFault()->faultCode).arg(response->toFault()->faultString);
    // A response that is neither fault nor success renders as invalid.
    return response->isSuccess() ? response->toSuccess()->value()->valueString() : QStringLiteral("invalid");
}

class XmlRpcServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using Method = XmlRpcMethod<Target>;
        XmlRpcMethodSet& methods = server.methods();
        methods.insert(new Method("pick", firstParameterIn(1, 9), "string", &target, &Target::small));
        methods.insert(new Method("pick", firstParameterIn(10, 20), "string", &target, &Target::large));
        // A null validator lets the method accept any parameter list, including none.
        methods.insert(new Method("any", nullptr, "i4", &target, &Target::count));
        methods.insert(new Method("fail", nullptr, "string", &target, &Target::fail));
        methods.insert(new Method("refuse", new ThrowingValidator, "string", &target, &Target::small));
        methods.insert(new Method("wait", nullptr, "string", &target, &Target::wait));
        ASSERT_TRUE(server.start());
    }

    // Sends one request on a fresh connection and returns everything until the server closes it.
    QByteArray exchange(const QByteArray& request)
    {
        // A fresh connection per call, because the server closes the connection after answering a
        // method call.
        HttpTestClient client(server.serverPort());
        client.send(request);
        return client.readUntilClosed();
    }

    QString call(const QByteArray& body) { return answerOf(exchange(post(body))); }

    Target target;
    // Declared after target, so the server is destroyed first and no method outlives the object it
    // points into.
    XmlRpcServer server{0};
};

} // namespace

// Inserting a name already present succeeds and adds an overload; findAll answers the overloads in
// insertion order and find the first of them, names compare case-sensitively, and methods() lists
// names sorted with B before a.
TEST(XmlRpcMethodSetTest, KeepsOverloadsInInsertionOrderAndComparesNamesCaseSensitively)
{
    Target target;
    XmlRpcMethodSet set(QStringLiteral("XmlRpcMethodSet"));
    for (const char* name : {"b", "a", "b", "B"})
        EXPECT_TRUE(set.insert(new XmlRpcMethod<Target>(name, nullptr, "i4", &target, &Target::small)));
    auto* last = new XmlRpcMethod<Target>("b", nullptr, "string", &target, &Target::large);
    set.insert(last);

    const std::vector<XmlRpcMethodBase*> overloads = set.findAll("b");
    ASSERT_EQ(overloads.size(), 3u);
    EXPECT_EQ(overloads.back(), last);
    EXPECT_EQ(set.find("b"), overloads.front());
    EXPECT_EQ(set.findAll("B").size(), 1u);
    EXPECT_TRUE(set.findAll("c").empty());
    EXPECT_EQ(set.find("c"), nullptr);
    QStringList order;
    for (const auto& method : set.methods())
        order << method->name();
    EXPECT_EQ(order, QStringList({"B", "a", "b", "b", "b"}));
}

// pick with 25 or with no parameter fits neither overload and gives fault 3; a wrongly cased name
// or one with a leading space gives fault 2; exceptions from a handler or a validator give fault 1
// carrying their message.
TEST_F(XmlRpcServerTest, RunsTheFirstMethodOfTheNameThatAcceptsTheCall)
{
    const struct
    {
        QByteArray body;
        QString answer;
    } cases[] = {
        {callDocument("pick", intParam(5)), "small"},
        {callDocument("pick", intParam(15)), "large"},
        {callDocument("pick", intParam(25)), "fault 3 Invalid request."},
        {callDocument("pick"), "fault 3 Invalid request."},
        {callDocument("Pick", intParam(5)), "fault 2 unknown function: Pick"},
        {callDocument(" pick", intParam(5)), "fault 2 unknown function:  pick"},
        {callDocument("any"), "0"},
        {callDocument("any", intParam(1) + "<param><value>x</value></param>" + intParam(3)), "3"},
        {"<methodCall><methodName>any</methodName></methodCall>", "0"},
        {callDocument("fail"),
         "fault 1 DriverGripperXmlRpcServer::executeXmlRpcMethod - Caught the following exception: gripper on fire"},
        {callDocument("refuse"),
         "fault 1 DriverGripperXmlRpcServer::executeXmlRpcMethod - Caught the following exception: validator broke"},
        // Everything from the first NUL byte on is ignored.
        {callDocument("pick", intParam(5)) + QByteArray("\0<garbage", 9), "small"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call(c.body), c.answer) << c.body.toStdString();
}

TEST_F(XmlRpcServerTest, LogsUnknownNamesAndExceptions)
{
    LogCapture log;
    call(callDocument("nope"));
    call(callDocument("fail"));
    EXPECT_TRUE(log.contains("Info: Processing unknown Xml Rpc request:  \"nope\""));
    EXPECT_TRUE(log.contains(
        "Info: DriverGripperXmlRpcServer::executeXmlRpcMethod - Caught the following exception: gripper on fire"));
}

TEST_F(XmlRpcServerTest, AnswersACallWithTextXmlAndClosesTheConnection)
{
    const ResponseParts answer = splitResponse(exchange(post(callDocument("pick", intParam(5)))));
    // Status line, three headers whose order is not fixed and so are sorted before comparing, then
    // a date line.
    ASSERT_EQ(answer.headLines.size(), 5);
    EXPECT_EQ(answer.headLines[0], "HTTP/1.1 200 OK");
    QStringList setHeaders = answer.headLines.mid(1, 3);
    setHeaders.sort();
    EXPECT_EQ(setHeaders, QStringList({"Connection: close", "Content-Length: " + QString::number(answer.body.size()),
                                       "Content-Type: text/xml"}));
    EXPECT_TRUE(isDateLine(answer.headLines[4]));
    EXPECT_TRUE(answer.body.startsWith("<?xml version=\"1.0\"?>\n<methodResponse>\n <params>\n"));
}

// Each body that is not a well-formed methodCall with a plain methodName gets a bodiless 404 while
// the connection stays open, so all seven go over one client; the final real call is answered and
// closed.
TEST_F(XmlRpcServerTest, AnswersABodyThatIsNoMethodCallWith404AndKeepsTheConnection)
{
    const QByteArray notACall[] = {
        post(""),
        post("no XML at all"),
        post("<?xml version=\"1.0\"?><methodResponse><params/></methodResponse>"),
        post("<methodcall><methodName>pick</methodName></methodcall>"),
        post("<methodCall><params>" + intParam(5) + "</params></methodCall>"),
        post("<methodCall><methodName><b>pick</b></methodName></methodCall>"),
        // A GET's body is not kept.
        "GET / HTTP/1.1\r\nContent-Length: " + QByteArray::number(callDocument("any").size()) + "\r\n\r\n" +
            callDocument("any"),
    };
    HttpTestClient client(server.serverPort());
    for (const QByteArray& request : notACall) {
        client.send(request);
        const ResponseParts answer = splitResponse(client.readResponse());
        ASSERT_GE(answer.headLines.size(), 3) << request.toStdString();
        EXPECT_EQ(answer.headLines.mid(0, 3),
                  QStringList({"HTTP/1.1 404 Not Found", "Content-Length: 0", "Connection: keep-alive"}));
        EXPECT_TRUE(answer.body.isEmpty());
    }
    client.send(post(callDocument("any")));
    EXPECT_EQ(answerOf(client.readUntilClosed()), "0");
}

// While the first wait handler runs, three more calls on new connections are answered, including a
// second wait, which finds whileWaiting already empty.
TEST_F(XmlRpcServerTest, ServesOtherCallsWhileOneWaits)
{
    HttpTestClient waiter(server.serverPort());
    bool served = false;
    target.whileWaiting = [&] {
        EXPECT_EQ(call(callDocument("pick", intParam(5))), "small");
        EXPECT_EQ(call(callDocument("wait")), "waited");
        EXPECT_EQ(call(callDocument("nope")), "fault 2 unknown function: nope");
        served = true;
    };
    waiter.send(post(callDocument("wait")));
    EXPECT_EQ(answerOf(waiter.readUntilClosed()), "waited");
    EXPECT_TRUE(served);
}

// The waiting client resets its connection from inside the handler; the server logs the lost
// socket, still answers another call, logs again when it tries to finish the abandoned answer, and
// keeps serving afterwards.
TEST_F(XmlRpcServerTest, AnswersNobodyWhenTheWaitingClientLeftAndGoesOnServing)
{
    HttpTestClient leaver(server.serverPort());
    LogCapture log;
    target.whileWaiting = [&] {
        leaver.resetConnection();
        EXPECT_TRUE(waitUntil(
            [&] { return log.contains("Warning: Socket connection was closed before response was written!"); }));
        EXPECT_EQ(call(callDocument("any")), "0");
    };
    leaver.send(post(callDocument("wait")));
    // The cleared whileWaiting shows the handler began, and the second warning shows the abandoned
    // answer was attempted.
    ASSERT_TRUE(waitUntil([&] { return !target.whileWaiting && log.contains(
        "Warning: HttpResponse::end() Cannot write end after connection has closed."); }));
    EXPECT_EQ(call(callDocument("pick", intParam(15))), "large");
}

TEST_F(XmlRpcServerTest, RunsNothingForABodyCutShortByTheClientLeaving)
{
    constexpr int silenceMs = 300;
    bool ran = false;
    target.whileWaiting = [&] { ran = true; };
    const QByteArray body = callDocument("wait");
    HttpTestClient leaver(server.serverPort());
    // Content-Length announces one byte more than is sent, so the body stays incomplete once the
    // client closes.
    leaver.send("POST / HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size() + 1) + "\r\n\r\n" + body);
    leaver.close();
    // waitUntil returns false when the condition stays false for the whole silence period, meaning
    // the handler never ran.
    EXPECT_FALSE(waitUntil([&] { return ran; }, silenceMs));
}

// stop sets serverPort to 0 and refuses new connections on the old port, while an already open
// connection is still answered.
TEST_F(XmlRpcServerTest, StopClosesTheListeningPortOnly)
{
    HttpTestClient open(server.serverPort());
    ASSERT_TRUE(open.waitConnected());
    const quint16 port = server.serverPort();
    server.stop();
    EXPECT_EQ(server.serverPort(), 0);
    open.send(post(callDocument("any")));
    EXPECT_EQ(answerOf(open.readUntilClosed()), "0");
    HttpTestClient refused(port);
    EXPECT_TRUE(refused.waitClosed());
}
