// bootflux: writes a firmware image into a device through its STM32 serial
// bootloader, or reads, compares and starts what is in its flash.

#include "BootfluxOptions.h"
#include "bootloader/VKStBootloader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>

namespace {

// The exit status when both -d and -u are given, which is rejected before any port is opened.
constexpr int contradictoryOptionsStatus = 22;
constexpr qint64 connectionTimeoutMs = 2000;

const char* const helpLines[] = {
    "usage: bootflux -p port [-a address] [-b baudrate] [-u | -d] [-f filepath] [-v] [-g]",
    "Options and arguments",
    "-p port     : port on which the device is connected",
    "-a address  : address in hex where to download firmware and where to jump",
    "            : default : 0x08080000",
    "-b baudrate : baudrate of com port",
    "            : default : 115200",
    "-f filepath : path of file to read from or write to",
    "-d          : download",
    "-u size     : upload",
    "-v          : verify after download",
    "-g          : jump application to address after all other commands",
    "-h          : prints this help message and exit",
};

void printHelp()
{
    for (const char* line : helpLines)
        qInfo("%s", line);
}

void printProgress(const char* text)
{
    qInfo("%s", text);
}

// Reports a failure as a quoted text and closes the port.
void handleFailure(VKStBootloader& bootloader, const QString& message)
{
    qInfo() << message;
    bootloader.disconnectFromBootloader();
}

// Synchronisation attempts follow one another until one succeeds or 2000 ms
// have passed; the result is the last attempt's.
VKStBootloader::Error connect(VKStBootloader& bootloader)
{
    QElapsedTimer clock;
    clock.start();
    VKStBootloader::Error result;
    // Attempts follow each other with no pause. The clock is checked only after a failed attempt,
    // so an attempt that starts just before 2000 ms still runs in full.
    while ((result = bootloader.connectToBootloader()) != VKStBootloader::ST_NO_ERROR) {
        if (clock.elapsed() > connectionTimeoutMs)
            return result;
    }
    return result;
}

// Reports a failure as a quoted text, closes the port and gives the status.
int fail(VKStBootloader& bootloader, const char* message, VKStBootloader::Error result)
{
    handleFailure(bootloader, QString::fromLatin1(message));
    // The bootloader error becomes the exit status through the enum's integer value.
    return result;
}

// One transfer between the file and the flash.
struct Transfer
{
    const char* announcement;
    const char* failure;
    VKStBootloader::Error (*run)(VKStBootloader&, const BootfluxOptions&);
};

const Transfer downloadAndVerify = {
    "downloading and verifying", "invalid download",
    [](VKStBootloader& bootloader, const BootfluxOptions& options) {
        return bootloader.downloadAndVerify(options.filePath, options.address);
    }};
const Transfer download = {"downloading", "invalid download",
                           [](VKStBootloader& bootloader, const BootfluxOptions& options) {
                               return bootloader.download(options.filePath, options.address);
                           }};
const Transfer upload = {"uploading", "invalid upload", [](VKStBootloader& bootloader, const BootfluxOptions& options) {
                             return bootloader.upload(options.filePath, options.address, options.uploadSize);
                         }};
const Transfer verify = {"verifying", "invalid verify", [](VKStBootloader& bootloader, const BootfluxOptions& options) {
                             return bootloader.verify(options.filePath, options.address);
                         }};

// The one transfer the flags ask for, or none.
const Transfer* transferOf(const BootfluxOptions& options)
{
    // -d with -v picks the combined transfer. -v alongside -u is not used, because upload wins
    // over verify.
    if (options.download)
        return options.verify ? &downloadAndVerify : &download;
    if (options.upload)
        return &upload;
    return options.verify ? &verify : nullptr;
}

int run(const BootfluxOptions& options)
{
    if (options.download && options.upload) {
        printProgress("bad arguments, we cannot download and upload at the same time");
        return contradictoryOptionsStatus;
    }
    VKStBootloader bootloader(options.portName);
    // The number parsed from -b is cast straight to the enum, so any value reaches the port
    // unchecked here.
    bootloader.setBaudRate(static_cast<QSerialPort::BaudRate>(options.baudRate));
    VKStBootloader::Error result = connect(bootloader);
    if (result != VKStBootloader::ST_NO_ERROR)
        return fail(bootloader, "invalid connection", result);
    // Get info must succeed after connecting and before any transfer or go.
    result = bootloader.getInfo();
    if (result != VKStBootloader::ST_NO_ERROR)
        return fail(bootloader, "invalid infos", result);
    if (const Transfer* transfer = transferOf(options)) {
        printProgress(transfer->announcement);
        result = transfer->run(bootloader, options);
        if (result != VKStBootloader::ST_NO_ERROR)
            return fail(bootloader, transfer->failure, result);
    }
    // Go runs after the transfer and jumps to the same address used for it.
    if (options.go) {
        printProgress("going");
        result = bootloader.go(options.address);
        if (result != VKStBootloader::ST_NO_ERROR)
            return fail(bootloader, "invalid go", result);
    }
    // On success the port is closed and the status is 0. Every failure path closes the port
    // through fail instead.
    bootloader.disconnectFromBootloader();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const BootfluxOptions options = BootfluxOptions::parse(QCoreApplication::arguments());
    // Help prints and returns 0 without opening the port.
    if (options.helpRequested) {
        printHelp();
        return 0;
    }
    return run(options);
}
