#pragma once

#include <QObject>
#include <QSocketNotifier>

// Watches the quit-signal pipe on the main thread and quits the application.
// A request that arrived before the event loop ran is remembered, so that the
// loop can be skipped instead of the request being lost.
class QuitSignalRelay : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignalRelay(int descriptor);

    bool quitRequested() const;

private:
    void onSignalReceived();

    int descriptor;
    QSocketNotifier notifier;
    bool requested = false;
};
