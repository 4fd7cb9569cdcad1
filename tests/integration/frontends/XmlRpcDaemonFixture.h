#pragma once

#include "DaemonOnToolPortTest.h"
#include "Eventually.h"
#include "PythonXmlRpcClient.h"

#include <memory>

// Where a request field lies in the output registers 1000-1002 of a gripper.
struct OutputField
{
    int word;
    int shift;
    int width;
};

namespace Output {
constexpr OutputField activation{0, 8, 1};
constexpr OutputField mode{0, 9, 1};
constexpr OutputField goTo{0, 11, 1};
constexpr OutputField autoRelease{0, 12, 1};
constexpr OutputField autoReleaseDirection{0, 13, 1};
constexpr OutputField maxPeakSupplyCurrent{1, 8, 8};
constexpr OutputField position{1, 0, 8};
constexpr OutputField speed{2, 8, 8};
constexpr OutputField force{2, 0, 8};
} // namespace Output

// The real daemon over simulated grippers, found before each test, driven
// over XML-RPC by Python's xmlrpc.client.
class XmlRpcDaemonFixture : public DaemonOnToolPortTest
{
protected:
    explicit XmlRpcDaemonFixture(const QList<int>& slaveIds) : DaemonOnToolPortTest(slaveIds) {}

    QByteArray call(const QByteArray& jsonCall) { return client->call(jsonCall); }

    std::unique_ptr<PythonXmlRpcClient> connect() { return std::make_unique<PythonXmlRpcClient>(bus.xmlRpcPort()); }

    // A request field as the daemon wrote it to a simulated gripper.
    int output(int slaveId, OutputField field)
    {
        return (bus.simulator->registerValue(slaveId, 1000 + field.word) >> field.shift) & ((1 << field.width) - 1);
    }

    // Waits until the list thread has written the value.
    bool outputBecomes(int slaveId, OutputField field, int value)
    {
        return eventually([&] { return output(slaveId, field) == value; });
    }

    std::unique_ptr<PythonXmlRpcClient> client = connect();
};
