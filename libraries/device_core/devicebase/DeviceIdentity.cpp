/*
 * Converts identity registers to display text and serial numbers to registers, and classifies
 * answers to the bootloader sync byte.
 */
#include "DeviceIdentity.h"

namespace Gripper::DeviceIdentity {

namespace {

constexpr char acknowledge = 0x79;
constexpr char notAcknowledge = 0x1F;
constexpr int prefixLength = 4;
constexpr int productCodeLength = 3;

quint16 latin1Code(const QString& text, int index)
{
    const ushort code = text.at(index).unicode();
    // A character outside Latin-1 becomes a zero byte, the same as padding.
    return code > 0xFF ? 0 : code;
}

bool isAcknowledgeOrNot(char byte)
{
    return byte == acknowledge || byte == notAcknowledge;
}

} // namespace

QString registerCharacters(const QVector<quint16>& registers, int count)
{
    QString text;
    for (int index = 0; index < count; ++index) {
        const quint16 word = registers[index / 2];
        // Even indexes take the high byte: {0x4B41, 0x3701} gives 'K' and 'A', then '7' for index
        // 2.
        const quint16 code = index % 2 == 0 ? word >> 8 : word & 0xFF;
        text += QChar::fromLatin1(static_cast<char>(code));
    }
    return text;
}

QString firmwareVersionText(const QVector<quint16>& registers)
{
    // For {0x4B41, 0x3701, 0x060F}: characters KA7, major 0x01, minor 0x06 and patch 0x0F, giving
    // KA7-1.6.15.
    return registerCharacters(registers, productCodeLength)
           + QStringLiteral("-%1.%2.%3").arg(registers[1] & 0xFF).arg(registers[2] >> 8).arg(registers[2] & 0xFF);
}

QString serialNumberText(const QVector<quint16>& registers)
{
    QString prefix = registerCharacters(registers, productCodeLength) + QLatin1Char('-');
    prefix.remove(QChar(0));
    // The high word is registers[3] and the low word registers[2]; {0x4752, 0x5000, 0x002A,
    // 0x0000} gives GRP- once the NUL is removed, and 42, shown as GRP-0042.
    const auto number = static_cast<qint32>(static_cast<quint32>(registers[3]) << 16 | registers[2]);
    return prefix.trimmed() + serialNumberDigits(number);
}

QString serialNumberDigits(qint64 number)
{
    // A number of 1000 or more gets no padding.
    const QString padding = number <= 99 ? QStringLiteral("00") : number <= 999 ? QStringLiteral("0") : QString();
    return padding + QString::number(number);
}

QVector<quint16> serialNumberRegisters(const QString& prefix, unsigned int number)
{
    QString padded = prefix.left(prefixLength);
    padded.append(QString(prefixLength - padded.size(), QChar(0)));
    return {static_cast<quint16>(latin1Code(padded, 0) << 8 | latin1Code(padded, 1)),
            static_cast<quint16>(latin1Code(padded, 2) << 8 | latin1Code(padded, 3)),
            static_cast<quint16>(number & 0xFFFF), static_cast<quint16>(number >> 16)};
}

QString writtenPrefix(const QString& prefix)
{
    QString written = prefix.left(prefixLength);
    written.remove(QChar(0));
    return written;
}

bool isBootloaderAnswer(const QByteArray& answer)
{
    return answer.size() == 1 && isAcknowledgeOrNot(answer.at(0));
}

bool beginsWithBootloaderAnswer(const QByteArray& answer)
{
    return !answer.isEmpty() && isAcknowledgeOrNot(answer.at(0));
}

} // namespace Gripper::DeviceIdentity
