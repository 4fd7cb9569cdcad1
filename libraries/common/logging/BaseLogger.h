#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QtGlobal>

namespace logging {

// A logger that formats Qt messages; logMessage serialises every log call so
// that lines written from several threads never interleave.
class BaseLogger : public QObject
{
    Q_OBJECT

public:
    explicit BaseLogger(int level);

    void logMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
    void setLevel(int level);
    int getLevel() const;

    static QString msgTypeToString(QtMsgType type);

protected:
    virtual void log(QtMsgType type, const QMessageLogContext& context, const QString& message) = 0;

    int level;

private:
    QMutex mutex;
};

} // namespace logging
