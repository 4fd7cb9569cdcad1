// Independent clients (curl, Python's http.client) against the example
// server, a real binary built on the HTTP library.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// This bounds every wait on a child process: starting, the first output line, exiting, and each
// curl or python3 run.
constexpr int processTimeoutMs = 15000;

// The example server as a child process, on a port the system picks.
class ExampleServer
{
public:
    // Starts the binary and reads the port from its first output line. If the start fails, no line
    // arrives in time, or the line doesn't match, port stays 0, and the curl test asserts against
    // that.
    ExampleServer()
    {
        process.start(HTTP_EXAMPLE_SERVER_PATH, QStringList());
        if (!process.waitForStarted(processTimeoutMs))
            return;
        // Waits for more output until a whole line is buffered. The loop also ends as soon as a
        // wait times out.
        while (!process.canReadLine() && process.waitForReadyRead(processTimeoutMs)) { }
        const auto match = QRegularExpression("Listening on 127.0.0.1:(\\d+)").match(process.readLine());
        port = match.hasMatch() ? match.captured(1).toUShort() : 0;
    }

    // Asks the server to stop and kills it if it outlasts the time-out. It then waits again so the
    // child has ended before QProcess is destroyed.
    ~ExampleServer()
    {
        process.terminate();
        if (!process.waitForFinished(processTimeoutMs))
            process.kill();
        process.waitForFinished(processTimeoutMs);
    }

    QString url(const QString& path) const { return QString("http://127.0.0.1:%1%2").arg(port).arg(path); }

    quint16 port = 0;

private:
    QProcess process;
};

struct Output
{
    int exitCode;
    QByteArray standardOutput;
};

// Runs a program to completion, giving it input on standard input. Closing the write channel
// delivers end of file, which curl needs when "@-" makes it read the body from standard input. A
// run that outlasts the time-out is killed and reported as exit code -1 with no output.
Output run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(processTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {-1, {}};
    }
    // Standard error is not returned, so failures show up only in the exit code.
    return {process.exitCode(), process.readAllStandardOutput()};
}

// Describes one curl run: extra arguments, the paths turned into URLs in order, bytes for curl's
// standard input, and the exact standard output expected. With several paths, curl fetches them in
// one run and their outputs are concatenated.
struct CurlCase
{
    const char* name;
    QStringList arguments;
    QStringList paths;
    QByteArray input;
    QByteArray expected;
};

// Each test gets its own example server, started when the fixture is built and stopped when it is
// destroyed.
class CurlPeerTest : public ::testing::TestWithParam<CurlCase>
{
protected:
    ExampleServer server;
};

} // namespace

TEST_P(CurlPeerTest, CurlRequestIsAnswered)
{
    ASSERT_NE(server.port, 0);
    // --max-time 10 makes curl give up before run() would kill it at 15 seconds.
    QStringList arguments = QStringList({"--silent", "--show-error", "--max-time", "10"}) + GetParam().arguments;
    for (const QString& path : GetParam().paths)
        arguments << server.url(path);
    const Output output = run("curl", arguments, GetParam().input);
    EXPECT_EQ(output.exitCode, 0);
    EXPECT_EQ(output.standardOutput, GetParam().expected);
}

// The expected outputs show the example server's echo: HTTP_ and the method, a space, the path, a
// newline, then the request body. --data-binary makes curl send a POST.
INSTANTIATE_TEST_SUITE_P(
    Requests, CurlPeerTest,
    ::testing::Values(CurlCase{"Get", {}, {"/hello"}, {}, "HTTP_GET /hello\n"},
                      CurlCase{"PostWithBody", {"--data-binary", "abc"}, {"/rpc"}, {}, "HTTP_POST /rpc\nabc"},
                      CurlCase{"Http10WithBody", {"--http1.0", "--data-binary", "old"}, {"/"}, {}, "HTTP_POST /\nold"},
                      CurlCase{"Http10WithoutBody", {"--http1.0"}, {"/plain"}, {}, "HTTP_GET /plain\n"},
                      CurlCase{"ChunkedUpload",
                               {"-H", "Transfer-Encoding: chunked", "--data-binary", "@-"},
                               {"/up"},
                               "streamed body",
                               "HTTP_POST /up\nstreamed body"},
                      CurlCase{"ConnectionClose", {"-H", "Connection: close"}, {"/bye"}, {}, "HTTP_GET /bye\n"},
                      // num_connects is 0 for a transfer that reused the kept-alive connection.
                      CurlCase{"KeepAliveReusesTheConnection",
                               {"--write-out", "%{num_connects}\n"},
                               {"/a", "/b"},
                               {},
                               "HTTP_GET /a\n1\nHTTP_GET /b\n0\n"}),
    [](const ::testing::TestParamInfo<CurlCase>& info) { return std::string(info.param.name); });

class PythonPeerTest : public ::testing::Test
{
protected:
    // Passes the port and a scenario name to the script. A non-zero exit is reported, but the
    // output is still parsed. Output that is not a JSON object gives an empty object, so the field
    // checks that follow fail.
    QJsonObject runScenario(const QString& scenario)
    {
        const Output output =
            run("/usr/bin/python3", {HTTP_CLIENT_PEER_SCRIPT, QString::number(server.port), scenario});
        EXPECT_EQ(output.exitCode, 0);
        return QJsonDocument::fromJson(output.standardOutput).object();
    }

    // Returns the entry at index in the script's "answers" array, which holds one object per
    // request in the scenario.
    static QJsonObject answer(const QJsonObject& result, int index)
    {
        return result["answers"].toArray()[index].toObject();
    }

    ExampleServer server;
};

TEST_F(PythonPeerTest, KeptAliveConnectionCarriesTwoRequests)
{
    const QJsonObject result = runScenario("keep-alive");
    EXPECT_EQ(answer(result, 0)["body"].toString(), "HTTP_GET /first\n");
    EXPECT_EQ(answer(result, 1)["body"].toString(), "HTTP_POST /second\npayload");
    EXPECT_EQ(answer(result, 1)["status"].toInt(), 200);
    EXPECT_EQ(answer(result, 1)["reason"].toString(), "OK");
    EXPECT_EQ(answer(result, 1)["connection"].toString(), "keep-alive");
    EXPECT_TRUE(result["same_socket"].toBool());
}

TEST_F(PythonPeerTest, Http10RequestIsAnsweredAndClosed)
{
    const QJsonObject result = runScenario("http10");
    EXPECT_EQ(answer(result, 0)["body"].toString(), "HTTP_POST /old\nten");
    // An HTTP/1.0 request must be answered with "Connection: close", and the client must expect
    // the connection to close.
    EXPECT_EQ(answer(result, 0)["connection"].toString(), "close");
    EXPECT_TRUE(answer(result, 0)["will_close"].toBool());
}

TEST_F(PythonPeerTest, ChunkedBodyIsJoined)
{
    const QJsonObject result = runScenario("chunked");
    EXPECT_EQ(answer(result, 0)["body"].toString(), "HTTP_PUT /chunks\nchunk one, chunk two");
}

TEST_F(PythonPeerTest, ConnectionCloseIsHonoured)
{
    const QJsonObject result = runScenario("close");
    EXPECT_EQ(answer(result, 0)["body"].toString(), "HTTP_GET /bye\n");
    EXPECT_TRUE(answer(result, 0)["will_close"].toBool());
}
