/*
 * Drives the STM32 bootloader over a QSerialPort with blocking waits. Every exchange goes through
 * writeFrame, which drops stale input before sending, then waits with waitForBytesAvailable and
 * judges the first byte of the reply. Frames come from StBootloaderFrames and sector numbers from
 * StSectorMap. Sector lookup and the erase command depend on productId and extendedErase, which
 * getInfo sets, so erase relies on getInfo having run; with productId 0 it uses the F4 layout and
 * the plain Erase command. Downloads read the file, erase the sectors it covers, then write
 * 128-byte blocks through forEachBlock, optionally reading each block back to compare it.
 */
#include "VKStBootloader.h"

#include "StBootloaderFrames.h"
#include "StSectorMap.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMetaEnum>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr long long syncReplyTimeoutMs = 1000;
constexpr long long replyTimeoutMs = 2000;
// Erase replies get a wait per sector: eraseWith multiplies this by the sector count, so 7 sectors
// allow up to 21000 ms of silent polls.
constexpr long long eraseTimeoutPerSectorMs = 3000;
constexpr long long readWriteWaitMs = 2000;
constexpr int readWriteWaitStepMs = 10;
// Go waits on a single port read of this length for each reply, not on the polling loop.
constexpr int goReplyTimeoutMs = 200;
constexpr int pollStepMs = 100;
// Block length for forEachBlock; every Write Memory and Read Memory frame stays within it.
constexpr unsigned int blockSize = 128;

// Qt warns on standard error about an empty file name; it cannot be opened either way.
bool openFile(QFile& file, QIODevice::OpenMode mode)
{
    return !file.fileName().isEmpty() && file.open(mode);
}

// Runs step(address, offset, n, remaining) over blocks of at most 128 bytes
// from the front of size bytes, the address advancing with each; the first
// failure ends the run.
template <typename Step>
VKStBootloader::Error forEachBlock(unsigned int size, unsigned int address, Step step)
{
    // Example: size 300 at 0x08000000 runs step(0x08000000, 0, 128, 300), step(0x08000080, 128,
    // 128, 172), then step(0x08000100, 256, 44, 44); size 0 runs no step and gives ST_NO_ERROR.
    for (unsigned int offset = 0; offset < size;) {
        const unsigned int remaining = size - offset;
        // min caps n at 128, so the narrowing to unsigned short loses no bits.
        const auto n = static_cast<unsigned short>(std::min(remaining, blockSize));
        const VKStBootloader::Error result = step(address + offset, offset, n, remaining);
        if (result != VKStBootloader::ST_NO_ERROR)
            return result;
        offset += n;
    }
    return VKStBootloader::ST_NO_ERROR;
}

} // namespace

const QByteArray VKStBootloader::__bootloaderInitCommand = QByteArrayLiteral("\x7F");
const QByteArray VKStBootloader::__bootloaderGetCommandCommand = QByteArrayLiteral("\x00\xFF");
const QByteArray VKStBootloader::__bootloaderGetIdCommand = QByteArrayLiteral("\x02\xFD");
const QByteArray VKStBootloader::__bootloaderReadMemoryCommand = QByteArrayLiteral("\x11\xEE");
const QByteArray VKStBootloader::__bootloaderGoCommand = QByteArrayLiteral("\x21\xDE");
const QByteArray VKStBootloader::__bootloaderWriteMemoryCommand = QByteArrayLiteral("\x31\xCE");
const QByteArray VKStBootloader::__bootloaderEraseCommand = QByteArrayLiteral("\x43\xBC");
const QByteArray VKStBootloader::__bootloaderEraseExtendedCommand = QByteArrayLiteral("\x44\xBB");

// The serial settings are applied first, then the name; the port itself opens later, in
// connectToBootloader.
VKStBootloader::VKStBootloader(const QString& portName, QObject* parent) : QObject(parent)
{
    initialize();
    setPortName(portName);
}

// initialize is not called here: until it is, the port keeps QSerialPort's default framing and its
// errors reach no slot.
VKStBootloader::VKStBootloader(QObject* parent) : QObject(parent)
{
}

void VKStBootloader::initialize()
{
    // Set before the port opens: an open pseudo-terminal refuses a parity change.
    serialPort.setDataBits(QSerialPort::Data8);
    serialPort.setParity(QSerialPort::EvenParity);
    serialPort.setStopBits(QSerialPort::OneStop);
    connect(&serialPort, &QSerialPort::errorOccurred, this, &VKStBootloader::onSerialPortErrorOccurred);
}

void VKStBootloader::setBaudRate(QSerialPort::BaudRate baudRate)
{
    serialPort.setBaudRate(baudRate);
}

qint32 VKStBootloader::getBaudrate()
{
    return serialPort.baudRate();
}

void VKStBootloader::setPortName(const QString& portName)
{
    serialPort.setPortName(portName);
}

QString VKStBootloader::getPortName() const
{
    return serialPort.portName();
}

bool VKStBootloader::isConnectedToBootloader() const
{
    return serialPort.isOpen();
}

VKStBootloader::Error VKStBootloader::connectToBootloader()
{
    // Closing first makes a second call reopen and resynchronise instead of opening an already
    // open port.
    if (serialPort.isOpen())
        serialPort.close();
    if (!serialPort.open(QIODevice::ReadWrite))
        return CANNOT_OPEN_PORT_ERROR;
    // writeFrame drops earlier input, so the byte read next answers this synchronisation.
    writeFrame(__bootloaderInitCommand);
    if (!waitForBytesAvailable(1, syncReplyTimeoutMs))
        return TIMEOUT_ERROR;
    // The wait guarantees at least one byte, so at(0) exists; any bytes after it are discarded
    // with this read.
    const char reply = serialPort.readAll().at(0);
    // Either protocol reply shows that a bootloader answered; any other byte gives
    // NOT_CONNECTED_ERROR while the port stays open.
    const bool answered = reply == StBootloaderFrames::acknowledge || reply == StBootloaderFrames::notAcknowledge;
    return answered ? ST_NO_ERROR : NOT_CONNECTED_ERROR;
}

void VKStBootloader::disconnectFromBootloader()
{
    serialPort.close();
}

VKStBootloader::Error VKStBootloader::getInfo()
{
    if (!isConnectedToBootloader())
        return NOT_CONNECTED_ERROR;
    writeFrame(__bootloaderGetCommandCommand);
    // A reply shorter than 15 bytes ends as TIMEOUT_ERROR after 2000 ms of silent polls.
    if (!waitForBytesAvailable(StBootloaderFrames::getReplySize, replyTimeoutMs))
        return TIMEOUT_ERROR;
    const QByteArray commands = serialPort.readAll();
    if (!StBootloaderFrames::isExpectedGetReply(commands))
        return BAD_VERSION_ERROR;
    // Decides which of the two erase paths erase takes.
    extendedErase = StBootloaderFrames::offersExtendedErase(commands);

    writeFrame(__bootloaderGetIdCommand);
    if (!waitForBytesAvailable(StBootloaderFrames::getIdReplySize, replyTimeoutMs))
        return TIMEOUT_ERROR;
    // Stored even when the id is unsupported, so later sector lookups then use the F4 table.
    productId = StBootloaderFrames::productIdOf(serialPort.readAll());
    return StSectorMap::isSupportedProduct(productId) ? ST_NO_ERROR : BAD_DEVICE_ERROR;
}

int VKStBootloader::getAddressSector(unsigned int address) const
{
    return StSectorMap::sectorOf(productId, address);
}

VKStBootloader::Error VKStBootloader::erase(unsigned int address, unsigned int size)
{
    // Exactly the sectors that hold the image's bytes: a sector after an
    // image that ends on its boundary keeps what it holds.
    const int first = getAddressSector(address);
    // The start is tested before the size, so an address outside flash is refused even for size 0.
    if (first < 0)
        return INVALID_ADDRESS_ERROR;
    if (size == 0)
        return ST_NO_ERROR;
    // Widened to 64 bits so that address + size - 1 cannot wrap: address 0xFFFFFFF0 with size 0x20
    // gives 0x10000000F, which is above the 32-bit range and is refused.
    const quint64 lastByte = static_cast<quint64>(address) + size - 1;
    const bool wraps = lastByte > std::numeric_limits<quint32>::max();
    const int last = wraps ? -1 : getAddressSector(static_cast<unsigned int>(lastByte));
    if (last < 0)
        return INVALID_ADDRESS_ERROR;
    // Example on the F4 table: address 0x08000000 with size 0x10000 gives first 0 and a last byte
    // of 0x0800FFFF in sector 3, so count is 4. Both tables number sectors upward with the
    // address, so count is at least 1.
    const int count = last - first + 1;
    if (extendedErase)
        return eraseSectorExtended(static_cast<unsigned short>(first), static_cast<unsigned short>(count));
    // The F4 sector numbers run to 23 and its counts to 24, so the byte casts keep them.
    return eraseSector(static_cast<unsigned char>(first), static_cast<unsigned char>(count));
}

VKStBootloader::Error VKStBootloader::eraseSector(unsigned char first, unsigned char count)
{
    return eraseWith(__bootloaderEraseCommand, StBootloaderFrames::eraseFrame(first, count), count);
}

VKStBootloader::Error VKStBootloader::eraseSectorExtended(unsigned short first, unsigned short count)
{
    return eraseWith(__bootloaderEraseExtendedCommand, StBootloaderFrames::extendedEraseFrame(first, count), count);
}

VKStBootloader::Error VKStBootloader::eraseWith(const QByteArray& command, const QByteArray& frame, int count)
{
    if (!isConnectedToBootloader())
        return NOT_CONNECTED_ERROR;
    // The command and the frame each need their own acknowledgement: a refused command gives
    // INVALID_COMMAND_ERROR, a refused frame gives ERASE_ERROR.
    const Error result = exchange(command, replyTimeoutMs, StBootloaderFrames::isAcknowledge, INVALID_COMMAND_ERROR);
    if (result != ST_NO_ERROR)
        return result;
    // Three sectors allow 3 * 3000 = 9000 ms.
    return exchange(frame, count * eraseTimeoutPerSectorMs, StBootloaderFrames::isAcknowledge, ERASE_ERROR);
}

VKStBootloader::Error VKStBootloader::writeMem(unsigned int address, QByteArray& data, unsigned short n)
{
    // The relaxed check applies alike to the command, address and data replies.
    const ReplyCheck accepts = StBootloaderFrames::isWriteAcknowledge;
    const Error result = sendCommandAndAddress(__bootloaderWriteMemoryCommand, address, accepts);
    if (result != ST_NO_ERROR)
        return result;
    // Only the first n bytes of data go into the frame; data itself stays unchanged.
    return exchange(StBootloaderFrames::writeDataFrame(data, n), replyTimeoutMs, accepts, DOWNLOAD_ERROR);
}

VKStBootloader::Error VKStBootloader::readMem(unsigned int address, QByteArray& out, unsigned short n)
{
    const Error result = sendCommandAndAddress(__bootloaderReadMemoryCommand, address, StBootloaderFrames::isAcknowledge);
    if (result != ST_NO_ERROR)
        return result;

    // After the count frame the device sends an acknowledgement and then the n bytes, which is why
    // the wait below is for n + 1.
    writeFrame(StBootloaderFrames::readCountFrame(n));
    // Waits for the count frame to leave. Once it has, a further write wait
    // would only sleep its 10 ms however soon the data comes.
    QElapsedTimer clock;
    clock.start();
    // Stops after 2000 ms, once the whole reply has arrived, or once nothing is left to write.
    while (clock.elapsed() < readWriteWaitMs && serialPort.bytesAvailable() < n + 1 && serialPort.bytesToWrite() > 0)
        serialPort.waitForBytesWritten(readWriteWaitStepMs);
    if (!waitForBytesAvailable(n + 1, replyTimeoutMs))
        return TIMEOUT_ERROR;
    const QByteArray reply = serialPort.readAll();
    // The wait guarantees at least n + 1 bytes; a refusal in the first byte gives READ_ERROR.
    if (!StBootloaderFrames::isAcknowledge(reply.at(0)))
        return READ_ERROR;
    // mid(1, n) skips the acknowledgement and leaves out any bytes beyond the n requested.
    out.append(reply.mid(1, n));
    return ST_NO_ERROR;
}

VKStBootloader::Error VKStBootloader::go(unsigned int address)
{
    if (!isConnectedToBootloader())
        return NOT_CONNECTED_ERROR;
    // Returns -1 when one 200 ms read brings nothing, and otherwise the first byte as 0 to 255, so
    // the two cases never collide; unlike waitForBytesAvailable, it does not keep polling.
    const auto goReply = [this]() -> int {
        if (!serialPort.waitForReadyRead(goReplyTimeoutMs) || serialPort.bytesAvailable() == 0)
            return -1;
        return static_cast<unsigned char>(serialPort.readAll().at(0));
    };
    writeFrame(__bootloaderGoCommand);
    int reply = goReply();
    if (reply < 0)
        return TIMEOUT_ERROR;
    // A refused command gives INVALID_COMMAND_ERROR, while a refused address below gives GO_ERROR.
    if (reply != static_cast<unsigned char>(StBootloaderFrames::acknowledge))
        return INVALID_COMMAND_ERROR;
    writeFrame(StBootloaderFrames::addressFrame(address));
    reply = goReply();
    if (reply < 0)
        return TIMEOUT_ERROR;
    return reply == static_cast<unsigned char>(StBootloaderFrames::acknowledge) ? ST_NO_ERROR : GO_ERROR;
}

VKStBootloader::Error VKStBootloader::prepareDownload(const QString& file, unsigned int address, QByteArray& image)
{
    if (!isConnectedToBootloader())
        return NOT_CONNECTED_ERROR;
    const Error result = readFile(file, image);
    if (result != ST_NO_ERROR)
        return result;
    // Erasing for an empty image would leave the device nothing to start but
    // erased flash: such a file is refused before anything is erased.
    if (image.isEmpty())
        return FILE_NOT_FOUND_ERROR;
    // size() is at least 1 here, so erase covers the sectors from the image's first byte to its
    // last.
    return erase(address, static_cast<unsigned int>(image.size()));
}

VKStBootloader::Error VKStBootloader::download(QString file, unsigned int address)
{
    QByteArray image;
    const Error prepared = prepareDownload(file, address, image);
    if (prepared != ST_NO_ERROR)
        return prepared;
    const auto total = static_cast<unsigned int>(image.size());
    int progress = 0;
    // remaining is taken before the block is written, so the first call sees 0 % done.
    return forEachBlock(total, address, [&](unsigned int at, unsigned int offset, unsigned short n, unsigned int remaining) {
        QByteArray block = image.mid(static_cast<int>(offset), n);
        const Error result = writeMem(at, block, n);
        progress = computeProgression(progress, static_cast<int>(remaining), static_cast<int>(total));
        return result;
    });
}

VKStBootloader::Error VKStBootloader::downloadAndVerify(QString file, unsigned int address)
{
    QByteArray image;
    const Error prepared = prepareDownload(file, address, image);
    if (prepared != ST_NO_ERROR)
        return prepared;
    return forEachBlock(static_cast<unsigned int>(image.size()), address,
                        [&](unsigned int at, unsigned int offset, unsigned short n, unsigned int) {
                            QByteArray block = image.mid(static_cast<int>(offset), n);
                            const Error written = writeMem(at, block, n);
                            // Each block is read back right after its write; a failed write is
                            // returned without a read.
                            return written == ST_NO_ERROR ? verify(at, block, n) : written;
                        });
}

VKStBootloader::Error VKStBootloader::upload(QString file, unsigned int address, unsigned int size)
{
    if (!isConnectedToBootloader())
        return NOT_CONNECTED_ERROR;
    QFile output(file);
    if (!openFile(output, QIODevice::WriteOnly))
        return FILE_NOT_FOUND_ERROR;
    if (size == 0)
        return NOT_CONNECTED_ERROR;
    // Example: size 300 reads blocks of 128, 128 and 44 bytes.
    return forEachBlock(size, address, [&](unsigned int at, unsigned int, unsigned short n, unsigned int) {
        QByteArray block;
        const Error result = readMem(at, block, n);
        // Only blocks read without error reach the file, so a failure leaves it holding the blocks
        // before it.
        if (result == ST_NO_ERROR)
            output.write(block);
        return result;
    });
}

VKStBootloader::Error VKStBootloader::verify(QString file, unsigned int address)
{
    if (!isConnectedToBootloader())
        return NOT_CONNECTED_ERROR;
    QByteArray image;
    const Error result = readFile(file, image);
    if (result != ST_NO_ERROR)
        return result;
    if (image.isEmpty())
        return NOT_CONNECTED_ERROR;
    return forEachBlock(static_cast<unsigned int>(image.size()), address,
                        [&](unsigned int at, unsigned int offset, unsigned short n, unsigned int) {
                            QByteArray block = image.mid(static_cast<int>(offset), n);
                            // Nothing is written: the image is read back in the same blocks a
                            // download writes.
                            return verify(at, block, n);
                        });
}

VKStBootloader::Error VKStBootloader::verify(unsigned int address, QByteArray& expected, unsigned short n)
{
    QByteArray read;
    const Error result = readMem(address, read, n);
    if (result != ST_NO_ERROR)
        return result;
    // read started empty, so it holds exactly the bytes readMem appended; only the first n bytes
    // of each side are compared.
    return read.left(n) == expected.left(n) ? ST_NO_ERROR : VALIDATE_ERROR;
}

bool VKStBootloader::waitForBytesAvailable(int count, long long timeoutMs)
{
    // A non-positive timeout returns at once, giving true only when nothing is asked for.
    if (timeoutMs <= 0)
        return count <= 0;
    if (count <= 0)
        return true;
    long long budget = timeoutMs;
    for (;;) {
        // bytesAvailable is checked after every poll, so bytes already buffered count even when a
        // poll sees nothing new.
        const bool arrived = serialPort.waitForReadyRead(pollStepMs);
        if (serialPort.bytesAvailable() >= count)
            return true;
        // The budget shrinks only for silent polls: with 2000 ms, twenty polls in a row without a
        // byte end the wait, while a steady trickle keeps it going.
        if (!arrived) {
            budget -= pollStepMs;
            if (budget <= 0)
                return false;
        }
    }
}

int VKStBootloader::computeProgression(int progress, int remaining, int total)
{
    // Example: total 300 and remaining 172 give ceil(128 * 100 / 300) = 43. The only caller passes
    // a total of at least 1, so there is no division by zero.
    const double done = std::ceil(static_cast<double>(total - remaining) * 100.0 / total);
    if (done < progress)
        return progress;
    emit upgradePercentageDone(progress);
    return progress + 1;
}

QString VKStBootloader::errorToString(Error error)
{
    // Q_ENUM supplies the enumerator's name, such as TIMEOUT_ERROR; an int that matches no
    // enumerator gives a null name and so an empty string.
    return QString::fromLatin1(QMetaEnum::fromType<Error>().valueToKey(error));
}

void VKStBootloader::onSerialPortErrorOccurred(QSerialPort::SerialPortError)
{
    // Port errors surface as a failed open or a missing reply.
}

void VKStBootloader::dropInput()
{
    // Bytes that the port has received but not yet handed over are dropped too.
    serialPort.waitForReadyRead(0);
    serialPort.readAll();
}

void VKStBootloader::writeFrame(const QByteArray& frame)
{
    // Dropping stale input first means that a reply read after this frame cannot be a leftover
    // from an earlier one.
    dropInput();
    serialPort.write(frame);
    // flush pushes buffered bytes to the port without waiting for them to leave, which is why
    // readMem waits on bytesToWrite.
    serialPort.flush();
}

VKStBootloader::Error VKStBootloader::exchange(const QByteArray& frame, long long timeoutMs, ReplyCheck accepts,
                                               Error refusal)
{
    writeFrame(frame);
    if (!waitForBytesAvailable(1, timeoutMs))
        return TIMEOUT_ERROR;
    // Only the first byte is judged; any later bytes in the same read are discarded.
    return accepts(serialPort.readAll().at(0)) ? ST_NO_ERROR : refusal;
}

VKStBootloader::Error VKStBootloader::sendCommandAndAddress(const QByteArray& command, unsigned int address,
                                                            ReplyCheck accepts)
{
    if (!isConnectedToBootloader())
        return NOT_CONNECTED_ERROR;
    const Error result = exchange(command, replyTimeoutMs, accepts, INVALID_COMMAND_ERROR);
    if (result != ST_NO_ERROR)
        return result;
    // The address frame is judged with the same check as the command.
    return exchange(StBootloaderFrames::addressFrame(address), replyTimeoutMs, accepts, INVALID_ADDRESS_ERROR);
}

VKStBootloader::Error VKStBootloader::readFile(const QString& file, QByteArray& contents) const
{
    QFile input(file);
    if (!openFile(input, QIODevice::ReadOnly))
        return FILE_NOT_FOUND_ERROR;
    // An empty file gives an empty array with ST_NO_ERROR; each caller decides what to do with it.
    contents = input.readAll();
    return ST_NO_ERROR;
}
