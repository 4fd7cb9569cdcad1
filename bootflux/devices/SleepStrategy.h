#pragma once

#include "WaitForResponseStrategy.h"

// Sleeps the slice while the thread's events are processed.
class SleepStrategy : public WaitForResponseStrategy
{
public:
    void wait(QSerialPort& port, int ms) override;
};
