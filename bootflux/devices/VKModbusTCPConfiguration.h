#pragma once

#include <QString>

// Where a Modbus TCP server is reached.
struct VKModbusTCPConfiguration
{
    QString address;
    int port;
};
