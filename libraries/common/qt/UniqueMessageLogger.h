#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// Holds a timer and a message text; it has no operations of its own.
class UniqueMessageLogger : public QObject
{
    Q_OBJECT

private:
    QTimer timer;
    QString message;
};
