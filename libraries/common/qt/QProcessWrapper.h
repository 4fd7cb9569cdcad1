/*
 * Declares a Process backed by one QProcess that it owns, plus Qt-specific reads of the child's
 * output and an error text; the private relays turn the QProcess notifications into this class's
 * signals.
 */
#pragma once

#include "Process.h"

#include <QObject>
#include <QProcess>
#include <map>

// Process on top of QProcess: relays the child's output notifications and
// logs the child's exit code when it ends.
class QProcessWrapper : public QObject, public virtual Process
{
    Q_OBJECT

public:
    QProcessWrapper();

    void start(const std::string& program, const std::vector<std::string>& arguments) override;
    void terminate() override;
    void kill() override;
    bool waitForStarted(std::chrono::milliseconds timeout) override;
    bool waitForFinished(std::chrono::milliseconds timeout) override;
    State state() const override;
    bool isRunning() const override;
    std::string getProgramName() const override;
    std::vector<std::string> getArguments() const override;

    QByteArray readAllStandardOutput();
    QByteArray readAllStandardError();
    std::string getErrorMessage();

signals:
    void readyReadStandardOutput();
    void readyReadStandardError();

private:
    void onReadyReadStandardOutput();
    void onReadyReadStandardError();
    void onFinished(int exitCode);

    QProcess process;
    // Filled once in the constructor; state() translates QProcess states through it.
    const std::map<QProcess::ProcessState, Process::State> states;
};
