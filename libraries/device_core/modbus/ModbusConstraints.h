#pragma once

namespace Gripper {

// Reply timing of one port: a transaction's deadline is timeout + timeout
// factor x registers, in milliseconds.
class ModbusConstraints
{
public:
    ModbusConstraints(int timeout, int timeoutFactor, int retries);

    int getTimeout() const;
    int getTimeoutFactor() const;
    int getRetries() const;
    int deadlineFor(int registers) const;

private:
    int timeout;
    int timeoutFactor;
    int retries;
};

} // namespace Gripper
