/*
 * Holds one port's reply timing and retry count, which stay unchanged after construction.
 */
#include "ModbusConstraints.h"

namespace Gripper {

ModbusConstraints::ModbusConstraints(int timeout, int timeoutFactor, int retries)
    : timeout(timeout), timeoutFactor(timeoutFactor), retries(retries)
{
}

int ModbusConstraints::getTimeout() const
{
    return timeout;
}

int ModbusConstraints::getTimeoutFactor() const
{
    return timeoutFactor;
}

int ModbusConstraints::getRetries() const
{
    return retries;
}

int ModbusConstraints::deadlineFor(int registers) const
{
    // For example, timeout 100 and factor 2 give 100 + 2 x 10 = 120 ms for ten registers.
    return timeout + timeoutFactor * registers;
}

} // namespace Gripper
