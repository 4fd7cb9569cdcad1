#pragma once

#include <QObject>
#include <functional>
#include <vector>

// Holds a list of calls; it has no operations of its own.
class RecursiveEventQueue : public QObject
{
    Q_OBJECT

private:
    std::vector<std::function<void()>> events;
};
