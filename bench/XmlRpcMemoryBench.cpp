// Peak resident memory of an XML-RPC server while 64 clients each send the
// worst 4 MiB documents at once, several rounds, each document kind on its
// own and all kinds mixed.
//   build/bench/xmlrpc_memory_bench              measures a server of its own
//   build/bench/xmlrpc_memory_bench PORT PID     measures a running daemon
// The server of its own decodes every body as the XML-RPC front-end does and
// answers a fault; its peak (VmHWM) is read from /proc after the rounds.
#include "http/HttpResponder.h"
#include "http/HttpServer.h"
#include "xmlrpc/XmlRpcRequest.h"
#include "xmlrpc/XmlRpcResponseFault.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace HttpCommunication;

namespace {

// 64 clients each sending 4 MiB means up to 256 MiB of bodies can be in flight together in one
// round.
constexpr int clientCount = 64;
constexpr int rounds = 3;
constexpr int documentBytes = 4 * 1024 * 1024;

// In child mode, the server listens on a port the system picks and prints it on its own line for
// the parent to read. Each completed body is decoded as a method call and answered with a fault:
// code 2 when it parsed, 3 when it did not. The fault is sent with an exact Content-Length and
// Connection: close.
int serve()
{
    HttpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    QObject::connect(&server, &HttpServer::newRequest, [&server](HttpRequest* request, HttpResponse* response) {
        request->storeBody();
        auto* responder = new HttpResponder(&server, request, response);
        QObject::connect(responder, &HttpResponder::requestCompleted, [](HttpRequest* ended, HttpResponse* answer) {
            XmlRpcRequest call;
            const bool read = call.init(QString::fromUtf8(ended->body()));
            const QByteArray fault =
                XmlRpcResponseFault(read ? 2 : 3, read ? "unknown method" : "no method call").toXmlRpc(XmlRpcMessage::Indented);
            answer->setHeader("Content-Type", "text/xml");
            answer->setHeader("Content-Length", QString::number(fault.size()));
            answer->setHeader("Connection", "close");
            answer->writeHead(HttpStatus::Ok);
            answer->end(fault);
        });
    });
    printf("%u\n", server.serverPort());
    fflush(stdout);
    return QCoreApplication::exec();
}

// A method call whose params hold the piece repeated to about 4 MiB.
QByteArray fill(const QByteArray& open, const QByteArray& piece, const QByteArray& close)
{
    const QByteArray head = "<?xml version=\"1.0\"?><methodCall><methodName>m</methodName><params><param>" + open;
    const QByteArray tail = close + "</param></params></methodCall>";
    // Counts how many whole pieces fit in the room the head and tail leave of 4 MiB, rounded down,
    // so no document exceeds 4 MiB. For example, the one-byte piece "x" fills all of that room.
    const int count = (documentBytes - head.size() - tail.size()) / piece.size();
    return head + piece.repeated(count) + tail;
}

struct Document
{
    const char* kind;
    QByteArray bytes;
};

std::vector<Document> worstDocuments()
{
    // Just under the node bound: 33 000 strings of 95 characters (three nodes each).
    const QByteArray longish = "<value><string>" + QByteArray(95, 's') + "</string></value>";
    // Each kind repeats one construct about 4 MiB worth. The struct repeats the member name "a"
    // every time, and the comment kind puts empty comments before a single 1 inside one value.
    return {
        {"many small elements", fill("<value><array><data>", "<value><i4>1</i4></value>", "</data></array></value>")},
        {"many empty values", fill("<value><array><data>", "<value/>", "</data></array></value>")},
        {"many members of one name", fill("<value><struct>", "<member><name>a</name><value>1</value></member>",
                                          "</struct></value>")},
        {"one long string", fill("<value><string>", "x", "</string></value>")},
        {"strings just under the node bound", fill("<value><array><data>", longish, "</data></array></value>")},
        {"many comments", fill("<value>", "<!---->", "1</value>")},
    };
}

// Makes one exchange on a raw socket. The whole POST is sent in a loop because send may take only
// part of it, then the reply is read until the server closes. The exchange counts as answered only
// if the reply starts with a 200 status line; a refused connect gives false.
bool exchange(quint16 port, const QByteArray& document)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool answered = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const QByteArray request = "POST /RPC2 HTTP/1.1\r\nContent-Type: text/xml\r\nContent-Length: " +
                                   QByteArray::number(document.size()) + "\r\n\r\n" + document;
        qint64 sent = 0;
        while (sent < request.size()) {
            // MSG_NOSIGNAL stops a connection the server already closed from raising SIGPIPE and
            // ending the benchmark. send then returns an error instead, and the loop stops.
            const ssize_t count = send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
            if (count <= 0)
                break;
            sent += count;
        }
        char buffer[4096];
        QByteArray received;
        ssize_t count;
        while ((count = recv(fd, buffer, sizeof buffer, 0)) > 0)
            received.append(buffer, int(count));
        answered = received.startsWith("HTTP/1.1 200 OK");
    }
    close(fd);
    return answered;
}

// All clients at once, each with its document; the number answered.
int round(quint16 port, const std::vector<const QByteArray*>& documents)
{
    // Client i gets document i modulo the list size. With the six kinds mixed, 64 clients get four
    // kinds 11 times and two kinds 10 times.
    std::vector<std::thread> clients;
    std::atomic<int> answered{0};
    for (int i = 0; i < clientCount; ++i)
        clients.emplace_back([&, i] { answered += exchange(port, *documents[i % documents.size()]) ? 1 : 0; });
    for (std::thread& client : clients)
        client.join();
    return answered;
}

// VmHWM is the highest resident size the process has reached, in kB. Returns -1 when the status
// file cannot be opened or has no such line, for example after the process has ended.
long peakResidentKiB(qint64 pid)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const auto match = QRegularExpression("VmHWM:\\s+(\\d+) kB").match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLong() : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // This same executable, started with "serve", becomes the child server.
    if (arguments.value(1) == "serve")
        return serve();

    QProcess server;
    quint16 port = arguments.value(1).toUShort();
    qint64 pid = arguments.value(2).toLongLong();
    // Without both PORT and PID, the program starts itself in serve mode and discards the child's
    // stderr. It takes the port from the child's first printed line and the pid from the process.
    if (arguments.size() < 3) {
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start(application.applicationFilePath(), {"serve"});
        if (!server.waitForStarted() || !server.waitForReadyRead())
            return 1;
        port = server.readLine().trimmed().toUShort();
        pid = server.processId();
    }
    printf("peak resident memory of process %lld before: %ld KiB\n", pid, peakResidentKiB(pid));
    fflush(stdout);
    const std::vector<Document> documents = worstDocuments();
    std::vector<const QByteArray*> all;
    for (const Document& document : documents) {
        all.push_back(&document.bytes);
        int answered = 0;
        // Each kind is sent alone for three rounds, 192 exchanges in all. The peak printed
        // includes every kind sent before it, because VmHWM never falls.
        for (int i = 0; i < rounds; ++i)
            answered += round(port, {&document.bytes});
        printf("%-36s %8d bytes: %3d of %d answered, peak so far %ld KiB\n", document.kind, document.bytes.size(),
               answered, rounds * clientCount, peakResidentKiB(pid));
        fflush(stdout);
    }
    int answered = 0;
    // The mixed rounds run last, so their printed peak covers every round of the run.
    for (int i = 0; i < rounds; ++i)
        answered += round(port, all);
    printf("%-36s %8s      : %3d of %d answered, peak %ld KiB\n", "all kinds mixed", "", answered,
           rounds * clientCount, peakResidentKiB(pid));
    fflush(stdout);
    // When PORT and PID were given, no child was started here, and the external daemon is left
    // running.
    server.kill();
    server.waitForFinished();
    return 0;
}
