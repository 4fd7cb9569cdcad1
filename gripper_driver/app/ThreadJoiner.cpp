/*
 * The destructor requests interruption, then blocks until the thread ends.
 */
#include "ThreadJoiner.h"

#include <QThread>

ThreadJoiner::ThreadJoiner(QThread& thread)
    : thread(thread)
{
}

ThreadJoiner::~ThreadJoiner()
{
    thread.requestInterruption();
    thread.wait();
}
