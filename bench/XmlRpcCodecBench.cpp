// Decode and encode time of the XML-RPC codec on a typical call and on a
// 1 MB array, beside Python's xmlrpc.client on the same documents.
//   build/bench/xmlrpc_codec_bench
#include "xmlrpc/XmlRpcRequest.h"
#include "xmlrpc/XmlRpcValueArray.h"
#include "xmlrpc/XmlRpcValueBool.h"
#include "xmlrpc/XmlRpcValueDouble.h"
#include "xmlrpc/XmlRpcValueInt32.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

using namespace HttpCommunication;

namespace {

// Builds a parameter set that wraps each value in its own parameter, in the order given. The set
// and the values are allocated here and passed to the request's init by the callers below.
XmlRpcParameterSet* parameters(std::initializer_list<XmlRpcValue*> values)
{
    auto* set = new XmlRpcParameterSet;
    for (XmlRpcValue* value : values)
        set->parameters.push_back(std::make_unique<XmlRpcParameter>(value));
    return set;
}

// "move": slave ids, position, unit, force flag and speed.
QByteArray typicalCall()
{
    auto* ids = new XmlRpcValueArray;
    for (int id : {9, 2, 3, 4})
        ids->append(new XmlRpcValueInt32(id));
    XmlRpcRequest request;
    request.init("move", parameters({ids, new XmlRpcValueDouble(42.5), new XmlRpcValueInt32(1),
                                     new XmlRpcValueBool(true), new XmlRpcValueDouble(80)}));
    return request.toXmlRpc(XmlRpcMessage::Indented);
}

// An array of integers whose document is about 1 MB.
QByteArray megabyteArray()
{
    auto* values = new XmlRpcValueArray;
    // Values are i * 7919 % 1000000, so they have up to six digits. For example, i = 200 gives
    // 1583800 % 1000000 = 583800. 20199 * 7919 still fits in an int.
    for (int i = 0; i < 20200; ++i)
        values->append(new XmlRpcValueInt32(i * 7919 % 1000000));
    XmlRpcRequest request;
    request.init("upload", parameters({values}));
    return request.toXmlRpc(XmlRpcMessage::Indented);
}

// Microseconds per run of work, over iterations runs.
double microseconds(int iterations, const std::function<void()>& work)
{
    // One untimed run happens before the timer starts, so first-use costs stay out of the mean.
    work();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < iterations; ++i)
        work();
    // Converts nanoseconds to microseconds and divides by the run count. For example, 20000 runs
    // taking 3e9 ns give 150 us each.
    return static_cast<double>(timer.nsecsElapsed()) / 1000.0 / iterations;
}

void measure(const char* name, const QByteArray& document, int iterations)
{
    const QString text = QString::fromUtf8(document);
    XmlRpcRequest request;
    // Decode and encode share one request. Each decode re-inits it from the same text, and
    // encoding then serialises whatever the last decode left in it.
    const double decode = microseconds(iterations, [&] { request.init(text); });
    const double encode = microseconds(iterations, [&] { request.toXmlRpc(XmlRpcMessage::Indented); });
    std::printf("%-16s %9d bytes  C++ decode %10.1f us  encode %10.1f us\n", name, document.size(), decode, encode);
    std::fflush(stdout);
}

// Runs the script named by XMLRPC_PYTHON_BENCH on the written file with the same iteration count.
// Its output goes straight to this process's channels. The wait has no time limit, so its lines
// print before the next case starts.
void measurePython(const QString& path, int iterations)
{
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedChannels);
    python.start("/usr/bin/python3", {XMLRPC_PYTHON_BENCH, path, QString::number(iterations)});
    python.waitForFinished(-1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir directory;
    const struct
    {
        const char* name;
        QByteArray document;
        int iterations;
    } cases[] = {{"typical call", typicalCall(), 20000}, {"1 MB array", megabyteArray(), 20}};
    for (const auto& c : cases) {
        // Writes each case to a file in the temporary directory, named after the case, so the
        // script reads the same bytes. A failed or short write ends the program with status 1.
        const QString path = directory.filePath(c.name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(c.document) != c.document.size())
            return 1;
        file.close();
        measure(c.name, c.document, c.iterations);
        measurePython(path, c.iterations);
    }
    return 0;
}
