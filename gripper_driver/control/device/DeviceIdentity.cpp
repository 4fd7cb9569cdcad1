/*
 * Converts between raw 16-bit identity registers and text. Each register carries two Latin-1
 * characters, high byte first, and numbers fill the bytes or words that remain. Firmware and
 * serial number texts are read out from registers, serial number registers are built for writing,
 * and a one-byte bootloader answer is recognised.
 */
#include "DeviceIdentity.h"

namespace Gripper::DeviceIdentity {

namespace {

constexpr char acknowledge = 0x79;
constexpr char notAcknowledge = 0x1F;
constexpr int prefixLength = 4;

QChar highByte(quint16 word)
{
    return QChar::fromLatin1(static_cast<char>(word >> 8));
}

QChar lowByte(quint16 word)
{
    return QChar::fromLatin1(static_cast<char>(word & 0xFF));
}

quint16 latin1Code(const QString& text, int index)
{
    const ushort code = text.at(index).unicode();
    // A character that does not fit in one byte is written as 0, the same as padding.
    return code > 0xFF ? 0 : code;
}

} // namespace

QString firmwareVersionText(const QVector<quint16>& registers)
{
    QString text;
    text += highByte(registers[0]);
    text += lowByte(registers[0]);
    text += highByte(registers[1]);
    // The first three bytes are characters; the low byte of register 1 and both bytes of register
    // 2 become decimal numbers. For example, registers 0x4B41, 0x3701 and 0x060F give KA7-1.6.15.
    return text + QStringLiteral("-%1.%2.%3").arg(registers[1] & 0xFF).arg(registers[2] >> 8).arg(registers[2] & 0xFF);
}

QString serialNumberText(const QVector<quint16>& registers)
{
    QString prefix;
    prefix += highByte(registers[0]);
    prefix += lowByte(registers[0]);
    prefix += highByte(registers[1]);
    prefix += QLatin1Char('-');
    // NUL padding from a short prefix is removed before trimming, so a two-character prefix still
    // ends right before the dash.
    prefix.remove(QChar(0));
    // Register 3 is the high word and register 2 the low word, and the joined value is read as
    // signed.
    const auto number = static_cast<qint32>(static_cast<quint32>(registers[3]) << 16 | registers[2]);
    return prefix.trimmed() + serialNumberDigits(number);
}

QString serialNumberDigits(qint64 number)
{
    // Padding stops at four digits, so numbers of 1000 and more get none.
    const QString padding = number <= 99 ? QStringLiteral("00") : number <= 999 ? QStringLiteral("0") : QString();
    return padding + QString::number(number);
}

QVector<quint16> serialNumberRegisters(const QString& prefix, unsigned int number)
{
    QString padded = prefix.left(prefixLength);
    // Padding to exactly four characters keeps both prefix registers filled. For example, "AB"
    // becomes A, B, NUL, NUL, and its second register is 0.
    padded.append(QString(prefixLength - padded.size(), QChar(0)));
    // The number goes low word first into the third register, which is the order serialNumberText
    // reads it back in.
    return {static_cast<quint16>(latin1Code(padded, 0) << 8 | latin1Code(padded, 1)),
            static_cast<quint16>(latin1Code(padded, 2) << 8 | latin1Code(padded, 3)),
            static_cast<quint16>(number & 0xFFFF), static_cast<quint16>(number >> 16)};
}

bool isBootloaderAnswer(const QByteArray& answer)
{
    return answer.size() == 1 && (answer.at(0) == acknowledge || answer.at(0) == notAcknowledge);
}

} // namespace Gripper::DeviceIdentity
