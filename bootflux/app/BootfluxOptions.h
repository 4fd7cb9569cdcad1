#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// What bootflux's command line asks for. Unreadable numbers become 0 and
// stray arguments are skipped, without a word.
struct BootfluxOptions
{
    static constexpr quint32 defaultAddress = 0x08080000;
    static constexpr quint32 defaultBaudRate = 115200;

    QString portName;
    QString filePath;
    quint32 address = defaultAddress;
    quint32 baudRate = defaultBaudRate;
    quint32 uploadSize = 1;
    bool download = false;
    bool upload = false;
    bool verify = false;
    bool go = false;
    // "-h" was met: nothing after it was looked at.
    bool helpRequested = false;

    // Scans the arguments after the program name, left to right.
    static BootfluxOptions parse(const QStringList& arguments);
};
