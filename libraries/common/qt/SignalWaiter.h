#pragma once

#include <QObject>

// Relays a call of its slot as a signal, so that a wait can be ended from a
// connection of any signal.
class SignalWaiter : public QObject
{
    Q_OBJECT

signals:
    void triggerUpdate();

public slots:
    void update();
};
