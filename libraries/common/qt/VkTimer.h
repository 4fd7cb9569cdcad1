#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

// A timer as an object of its own, so that its user can be given one and a
// test can give it another.
class VkTimer : public QObject
{
    Q_OBJECT

public:
    VkTimer();

    void start();
    void stop();
    void setInterval(int milliseconds);
    void setInterval(std::chrono::milliseconds interval);
    void setSingleShot(bool singleShot);

signals:
    void timeout();

private:
    QTimer timer;
};
