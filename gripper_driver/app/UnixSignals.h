#pragma once

#include <QVector>
#include <functional>

// Called by signalHandlerWrapper with the number of the fatal signal.
extern std::function<void(int)> signalHandler;

// Installs onUnixSignal for each signal number, in order.
void catchUnixSignals(const QVector<int>& signalNumbers);

// Quit signals only write to a pipe; QuitSignalRelay turns that into a quit of
// the event loop on the main thread.
void onUnixSignal(int signal);
int quitSignalDescriptor();

void signalHandlerWrapper(int signal);
