#pragma once

#include "DaemonProcess.h"
#include "GripperSimulator.h"
#include "TextClient.h"

#include <QStringList>
#include <memory>

// The real daemon over simulated grippers on the virtual tool port, with the
// text port and the XML-RPC port picked free.
class DaemonOnToolPort
{
public:
    static constexpr int discoveryTimeoutMs = 15000;

    explicit DaemonOnToolPort(const QList<int>& slaveIds)
        : ports(freeTcpPorts(2))
        , simulator(std::make_unique<GripperSimulator>(slaveIds, QStringLiteral("/dev/ttyVirtualTool")))
        , daemon({"--considerToolPort", "-p", QString::number(ports[0]), "--xp", QString::number(ports[1])})
    {
    }

    int textPort() const
    {
        return ports[0];
    }

    // "[2, 9]" for the ids 9 and 2: how GET SID lists them once the daemon found them.
    static QByteArray slaveIdList(QList<int> slaveIds)
    {
        std::sort(slaveIds.begin(), slaveIds.end());
        QStringList ids;
        for (int id : slaveIds)
            ids.append(QString::number(id));
        return "[" + ids.join(", ").toLatin1() + "]";
    }

    QList<int> ports;
    std::unique_ptr<GripperSimulator> simulator;
    DaemonProcess daemon;
};
