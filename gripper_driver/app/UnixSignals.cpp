/*
 * The handler writes the signal number as one byte into a non-blocking, close-on-exec pipe, whose
 * read end quitSignalDescriptor returns.
 */
#include "UnixSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

std::function<void(int)> signalHandler;

namespace {

int quitPipe[2] = {-1, -1};

} // namespace

void catchUnixSignals(const QVector<int>& signalNumbers)
{
    // The pipe is made once; if that fails both ends stay -1, so the handler's write fails and no
    // quit arrives.
    if (quitPipe[0] < 0 && ::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        quitPipe[0] = quitPipe[1] = -1;
    for (int number : signalNumbers)
        std::signal(number, onUnixSignal);
}

void onUnixSignal(int signal)
{
    // errno is restored because the handler's write may change it under the interrupted code.
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(quitPipe[1], &byte, 1);
    errno = savedErrno;
}

int quitSignalDescriptor()
{
    return quitPipe[0];
}

void signalHandlerWrapper(int signal)
{
    signalHandler(signal);
}
