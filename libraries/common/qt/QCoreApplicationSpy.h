#pragma once

#include <QObject>

// An object without members, signals or slots.
class QCoreApplicationSpy : public QObject
{
    Q_OBJECT
};
