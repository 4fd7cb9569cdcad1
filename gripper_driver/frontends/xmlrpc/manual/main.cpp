// Renders the manual of the daemon's XML-RPC methods from its own method
// table: xmlrpc-api.txt (plain text) and xmlrpc-api.html (an index linking to
// every method's entry) in the directory given. The table is built without a
// server listening, a gripper service or a serial port.
#include "DriverGripperXmlRpcServer.h"
#include "GripperLimitsFactory.h"
#include "xmlrpc/XmlRpcMethodSet.h"
#include "xmlrpc/XmlRpcServer.h"

#include <QDir>
#include <QSaveFile>
#include <QString>
#include <cstdio>
#include <memory>

namespace {

QString htmlPage(const HttpCommunication::XmlRpcMethodSet& methods)
{
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                          "<title>gripper_driver XML-RPC API</title>\n</head>\n<body>\n"
                          "<h1>gripper_driver XML-RPC API</h1>\n<h2>Methods</h2>\n")
           + methods.toHtmlList() + QStringLiteral("\n<h2>Reference</h2>\n") + methods.toHtml()
           + QStringLiteral("\n</body>\n</html>\n");
}

bool writeFile(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit())
        return true;
    std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s OUTPUT_DIRECTORY\n", argv[0]);
        return 2;
    }
    const QDir directory(QString::fromLocal8Bit(argv[1]));
    const Gripper::DriverGripperXmlRpcServer table(std::make_unique<HttpCommunication::XmlRpcServer>(0), nullptr,
                                                   nullptr);
    const HttpCommunication::XmlRpcMethodSet& methods = table.methods();
    const bool written = writeFile(directory.filePath(QStringLiteral("xmlrpc-api.txt")), methods.toPlainText())
                         && writeFile(directory.filePath(QStringLiteral("xmlrpc-api.html")), htmlPage(methods));
    return written ? 0 : 1;
}
