/*
 * Adapts a QProcess to the Process interface: calls go to the QProcess member, its states are
 * mapped to Process states, and its output notifications come back out as this object's own
 * signals. The end of the child is only logged. A start counts as successful only when the child
 * is still alive, or ended cleanly, a short window later, so waitForStarted can take that window
 * longer than the start itself.
 */
#include "QProcessWrapper.h"

#include "QDataConversionUtil.h"

#include <QDebug>

namespace {

// How long a freshly started child is watched for an early exit.
constexpr std::chrono::milliseconds earlyExitWindow{100};

} // namespace

QProcessWrapper::QProcessWrapper()
    : states{{QProcess::NotRunning, Process::NotRunning},
             {QProcess::Starting, Process::Starting},
             {QProcess::Running, Process::Running}}
{
    connect(&process, &QProcess::readyReadStandardOutput, this, &QProcessWrapper::onReadyReadStandardOutput);
    connect(&process, &QProcess::readyReadStandardError, this, &QProcessWrapper::onReadyReadStandardError);
    // The direct connection runs the log line in the thread that emits finished, as soon as it is
    // emitted.
    connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this](int exitCode, QProcess::ExitStatus) { onFinished(exitCode); }, Qt::DirectConnection);
}

void QProcessWrapper::start(const std::string& program, const std::vector<std::string>& arguments)
{
    process.start(QString::fromStdString(program), QDataConversionUtil::stringsVectorToQStringList(arguments),
                  QIODevice::ReadWrite);
}

void QProcessWrapper::terminate()
{
    process.terminate();
}

void QProcessWrapper::kill()
{
    process.kill();
}

bool QProcessWrapper::waitForStarted(std::chrono::milliseconds timeout)
{
    const bool started = process.waitForStarted(static_cast<int>(timeout.count()));
    // Watching for 100 ms catches a child that starts but dies at once: one that exits with code 1
    // in that time makes this return false although started was true, while one that exits with 0
    // and no QProcess error still counts as started.
    const bool finished = waitForFinished(earlyExitWindow);
    if (finished && !(process.error() == QProcess::UnknownError && process.exitCode() == 0))
        return false;
    return started;
}

bool QProcessWrapper::waitForFinished(std::chrono::milliseconds timeout)
{
    return process.waitForFinished(static_cast<int>(timeout.count()));
}

Process::State QProcessWrapper::state() const
{
    const auto found = states.find(process.state());
    // Any state missing from the map reads as not running.
    return found == states.end() ? Process::NotRunning : found->second;
}

bool QProcessWrapper::isRunning() const
{
    return state() != Process::NotRunning;
}

std::string QProcessWrapper::getProgramName() const
{
    return process.program().toStdString();
}

std::vector<std::string> QProcessWrapper::getArguments() const
{
    return QDataConversionUtil::qStringListToStringsVector(process.arguments());
}

QByteArray QProcessWrapper::readAllStandardOutput()
{
    return process.readAllStandardOutput();
}

QByteArray QProcessWrapper::readAllStandardError()
{
    return process.readAllStandardError();
}

std::string QProcessWrapper::getErrorMessage()
{
    std::string message;
    if (process.error() != QProcess::UnknownError)
        message = "QProcess error" + process.errorString().toStdString() + " |";
    // Reading standard error here consumes it, so a later readAllStandardError no longer returns
    // these bytes.
    return message + process.readAllStandardError().toStdString();
}

void QProcessWrapper::onReadyReadStandardOutput()
{
    emit readyReadStandardOutput();
}

void QProcessWrapper::onReadyReadStandardError()
{
    emit readyReadStandardError();
}

void QProcessWrapper::onFinished(int exitCode)
{
    qInfo().noquote() << "QProcessWrapper: process" << process.arguments() << "completed with exit code" << exitCode
                      << "which is" << (exitCode == 0 ? "normal" : "an error");
}
