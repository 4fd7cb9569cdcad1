#pragma once

class QThread;

// Asks a thread to stop and waits for its end when it goes out of scope, so
// that an object whose thread runs is never released while that thread works,
// whichever way main leaves.
class ThreadJoiner
{
public:
    explicit ThreadJoiner(QThread& thread);
    ~ThreadJoiner();

    ThreadJoiner(const ThreadJoiner&) = delete;
    ThreadJoiner& operator=(const ThreadJoiner&) = delete;

private:
    QThread& thread;
};
