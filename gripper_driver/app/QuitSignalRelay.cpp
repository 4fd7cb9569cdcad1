/*
 * Each time the descriptor becomes readable, the relay reads up to 64 bytes, records the request
 * and asks the application to quit; quitRequested reports whether that has happened.
 */
#include "QuitSignalRelay.h"

#include <QCoreApplication>
#include <unistd.h>

QuitSignalRelay::QuitSignalRelay(int descriptor)
    : descriptor(descriptor), notifier(descriptor, QSocketNotifier::Read)
{
    connect(&notifier, &QSocketNotifier::activated, this, &QuitSignalRelay::onSignalReceived);
}

bool QuitSignalRelay::quitRequested() const
{
    return requested;
}

void QuitSignalRelay::onSignalReceived()
{
    // One read per activation: the notifier fires again while bytes remain.
    char buffer[64];
    [[maybe_unused]] const ssize_t count = ::read(descriptor, buffer, sizeof(buffer));
    requested = true;
    QCoreApplication::quit();
}
