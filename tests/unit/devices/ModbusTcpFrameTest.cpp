/*
 * Checks ModbusTcpFrame: adu wraps a request in the MBAP header (transaction id, protocol 0,
 * length, unit id), answers decides whether a response belongs to a request, resultOf turns it
 * into values, and headerOf, isPlausible and aduSize judge a header.
 */
#include "QtPrinters.h"
#include "devices/ModbusTcpFrame.h"

#include <QVector>
#include <gtest/gtest.h>

using namespace ModbusTcpFrame;

namespace {

const QModbusDataUnit inputRegisters(QModbusDataUnit::InputRegisters, 100, 2);
const QModbusDataUnit coils(QModbusDataUnit::Coils, 2, 10);
const QModbusDataUnit twoHoldingRegisters(QModbusDataUnit::HoldingRegisters, 5, QVector<quint16>{77, 78});

// The frames as pymodbus's socket framer builds them.
TEST(ModbusTcpFrameTest, BuildsTheRequestsAsAnIndependentClientDoes)
{
    struct RequestCase
    {
        const char* name;
        QByteArray adu;
        const char* expected;
    };
    // The length field counts the unit id and the PDU, so a read has length 6; one register is
    // expected to be written with function 06, two with function 0x10 and a byte count.
    const RequestCase cases[] = {
        {"read input registers", adu(1, 9, readRequest(inputRegisters)), "000100000006090400640002"},
        {"read coils", adu(2, 9, readRequest(coils)), "00020000000609010002000a"},
        {"write one holding register",
         adu(3, 9, writeRequest(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 300, QVector<quint16>{1}))),
         "0003000000060906012c0001"},
        {"write holding registers", adu(0x1234, 9, writeRequest(twoHoldingRegisters)),
         "12340000000b09100005000204004d004e"},
        {"read and write holding registers",
         adu(0xFFFF, 9,
             readWriteRequest(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 20, 3),
                              QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 21, QVector<quint16>{7, 8}))),
         "ffff0000000f091700140003001500020400070008"},
    };
    for (const RequestCase& c : cases)
        EXPECT_EQ(c.adu.toHex(), QByteArray(c.expected)) << c.name;
    // A write to input registers, or one with no values, gives an invalid request.
    EXPECT_FALSE(writeRequest(QModbusDataUnit(QModbusDataUnit::InputRegisters, 5, QVector<quint16>{1})).isValid());
    EXPECT_FALSE(writeRequest(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 5, 0)).isValid());
}

TEST(ModbusTcpFrameTest, TakesOnlyTheAnswerThatTheRequestCallsFor)
{
    struct AnswerCase
    {
        const char* name;
        QModbusDataUnit asked;
        QModbusRequest request;
        const char* answer;
        bool answers;
        QVector<quint16> values;
    };
    const QModbusRequest readInput = readRequest(inputRegisters);
    const QModbusRequest write = writeRequest(twoHoldingRegisters);
    // The coil byte 0x92 unpacks lowest bit first into 0,1,0,0,1,0,0,1, and the next byte gives
    // the last two of ten. An exception answers only with the request's own function plus the high
    // bit, and a write echo must repeat both address and count.
    const AnswerCase cases[] = {
        {"input registers", inputRegisters, readInput, "000100000007090404044c044d", true, {1100, 1101}},
        {"coils, lowest bit first", coils, readRequest(coils), "0002000000050901029200", true,
         {0, 1, 0, 0, 1, 0, 0, 1, 0, 0}},
        {"a write", twoHoldingRegisters, write, "123400000006091000050002", true, {77, 78}},
        {"an exception to the read", inputRegisters, readInput, "000100000003098402", true, {}},
        {"an exception to another function", inputRegisters, readInput, "000100000003098302", false, {}},
        {"holding registers for input registers", inputRegisters, readInput, "000100000007090304044c044d", false, {}},
        {"three registers for two", inputRegisters, readInput, "000100000009090406044c044d044e", false, {}},
        {"a byte count that the data does not fill", inputRegisters, readInput, "0001000000050904040400", false, {}},
        {"a write of another address", twoHoldingRegisters, write, "123400000006091000060002", false, {}},
        {"a write of another count", twoHoldingRegisters, write, "123400000006091000050001", false, {}},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray answer = QByteArray::fromHex(c.answer);
        const Header header = headerOf(answer);
        ASSERT_TRUE(isPlausible(header));
        // The whole size is six header bytes plus the length field: 6 + 7 = 13 for the first
        // answer.
        ASSERT_EQ(aduSize(header), answer.size());
        const QModbusResponse response = responseOf(answer);
        EXPECT_EQ(answers(response, c.request), c.answers);
        // An exception answers but has no values to compare.
        if (c.answers && !response.isException()) {
            EXPECT_EQ(resultOf(response, c.asked).values(), c.values);
        }
    }
}

TEST(ModbusTcpFrameTest, AHeaderOfAnotherProtocolOrLengthBeginsNoAnswer)
{
    // Lengths 2 and 254 pass while 1 and 255 fail, as does a nonzero protocol id.
    EXPECT_TRUE(isPlausible(headerOf(QByteArray::fromHex("00010000000209"))));
    EXPECT_TRUE(isPlausible(headerOf(QByteArray::fromHex("0001000000fe09"))));
    for (const char* header : {"00010001000709", "00010000000109", "0001000000ff09", "a5a5a5a5a5a5a5"})
        EXPECT_FALSE(isPlausible(headerOf(QByteArray::fromHex(header)))) << header;
}

} // namespace
