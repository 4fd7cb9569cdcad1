#pragma once

#include <QSerialPort>

// How a serial transport spends a slice of its wait for a reply.
class WaitForResponseStrategy
{
public:
    virtual ~WaitForResponseStrategy() = default;

    virtual void wait(QSerialPort& port, int ms) = 0;
};
