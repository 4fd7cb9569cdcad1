#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

// Client of the STM32 system-memory bootloader on a serial port (the USART
// protocol): synchronises, identifies the device, erases, writes, reads back
// and compares flash in blocks of 128 bytes, and starts the application.
// Every exchange blocks on the port's own waits; no event loop runs. Failures
// are returned as an Error and leave the port open: closing it is the caller's.
class VKStBootloader : public QObject
{
    Q_OBJECT

public:
    // The result of every operation, and the exit status of bootflux.
    enum Error {
        ST_NO_ERROR = 0,
        CANNOT_OPEN_PORT_ERROR = 64,
        NOT_CONNECTED_ERROR = 65,
        BAD_VERSION_ERROR = 66,
        BAD_DEVICE_ERROR = 67,
        FILE_NOT_FOUND_ERROR = 68,
        TIMEOUT_ERROR = 69,
        INVALID_ADDRESS_ERROR = 70,
        INVALID_COMMAND_ERROR = 71,
        DOWNLOAD_ERROR = 72,
        READ_ERROR = 73,
        ERASE_ERROR = 74,
        GO_ERROR = 75,
        VALIDATE_ERROR = 76,
        INVALID_NUMBER_OF_BYTES = 77,
    };
    Q_ENUM(Error)

    static const QByteArray __bootloaderInitCommand;
    static const QByteArray __bootloaderGetCommandCommand;
    static const QByteArray __bootloaderGetIdCommand;
    static const QByteArray __bootloaderReadMemoryCommand;
    static const QByteArray __bootloaderGoCommand;
    static const QByteArray __bootloaderWriteMemoryCommand;
    static const QByteArray __bootloaderEraseCommand;
    static const QByteArray __bootloaderEraseExtendedCommand;

    explicit VKStBootloader(const QString& portName, QObject* parent = nullptr);
    // A port with neither serial settings nor port name.
    explicit VKStBootloader(QObject* parent);

    // 8 data bits, even parity, one stop bit; set before the port is opened.
    void initialize();
    void setBaudRate(QSerialPort::BaudRate baudRate);
    qint32 getBaudrate();
    void setPortName(const QString& portName);
    QString getPortName() const;

    bool isConnectedToBootloader() const;
    // (Re)opens the port and sends the synchronisation byte; a NACK counts as an answer.
    Error connectToBootloader();
    void disconnectFromBootloader();

    // Get and Get ID: the bootloader's commands and the product id.
    Error getInfo();
    // The flash sector that holds the address for the product identified, or -1.
    int getAddressSector(unsigned int address) const;

    // Erases the sectors that hold the size bytes from address on; none for size 0.
    Error erase(unsigned int address, unsigned int size);
    Error eraseSector(unsigned char first, unsigned char count);
    Error eraseSectorExtended(unsigned short first, unsigned short count);
    // n from 1 to 256; the frame is padded with 0xFF to a multiple of 4 bytes.
    Error writeMem(unsigned int address, QByteArray& data, unsigned short n);
    // Appends the n bytes read to out; n from 1 to 256.
    Error readMem(unsigned int address, QByteArray& out, unsigned short n);

    Error download(QString file, unsigned int address);
    Error downloadAndVerify(QString file, unsigned int address);
    Error upload(QString file, unsigned int address, unsigned int size);
    Error verify(QString file, unsigned int address);
    Error verify(unsigned int address, QByteArray& expected, unsigned short n);
    Error go(unsigned int address);

    // True once at least count bytes wait; timeoutMs counts only the 100 ms
    // polls in which nothing arrived, so a reply that keeps growing is waited for.
    bool waitForBytesAvailable(int count, long long timeoutMs);
    // Emits the progress value once the done percentage has reached it; returns the next one.
    int computeProgression(int progress, int remaining, int total);

    static QString errorToString(Error error);

signals:
    void upgradePercentageDone(int percentage);

private slots:
    void onSerialPortErrorOccurred(QSerialPort::SerialPortError error);

private:
    using ReplyCheck = bool (*)(char);

    void dropInput();
    void writeFrame(const QByteArray& frame);
    // Writes a frame and judges the first byte of its one-byte reply.
    Error exchange(const QByteArray& frame, long long timeoutMs, ReplyCheck accepts, Error refusal);
    // The command and the address frame that Write Memory and Read Memory begin with.
    Error sendCommandAndAddress(const QByteArray& command, unsigned int address, ReplyCheck accepts);
    Error readFile(const QString& file, QByteArray& contents) const;
    Error eraseWith(const QByteArray& command, const QByteArray& frame, int count);
    // Port test, file read and erase that both downloads begin with; an empty
    // file is refused as FILE_NOT_FOUND_ERROR.
    Error prepareDownload(const QString& file, unsigned int address, QByteArray& image);

    QSerialPort serialPort;
    quint16 productId = 0;
    bool extendedErase = false;
};
