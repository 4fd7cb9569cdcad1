#pragma once

#include <QVector>
#include <array>
#include <utility>

// The gripper's control registers: the request side it reads (1000-1002), the
// echo side it reports (2000-2002), its counters and its slave-id block.
namespace Gripper {

// The requested values; the flags hold 0 or 1.
struct GripperRequest
{
    quint8 activation = 1;
    quint8 mode = 0;
    quint8 goTo = 0;
    quint8 autoRelease = 0;
    quint8 autoReleaseDirection = 0;
    quint8 ledBypass = 0;
    quint8 ledRed = 0;
    quint8 ledBlue = 0;
    quint8 ledGreen = 0;
    quint8 maxPeakSupplyCurrent = 0;
    quint8 position = 0;
    quint8 speed = 0;
    quint8 force = 0;
};

// The values the gripper reports.
struct GripperEcho
{
    quint8 activation = 1;
    quint8 mode = 0;
    quint8 goTo = 0;
    quint8 status = 0;
    quint8 vacuumStatus = 0;
    quint8 objectFlag = 0;
    quint8 fault = 0;
    quint8 positionRequest = 0;
    quint8 position = 0;
    quint8 motorCurrent = 0;
};

namespace GripperRegister {

constexpr quint16 output = 1000;
constexpr quint16 input = 2000;
constexpr quint16 imageCount = 3;

// Status value of an activated gripper.
constexpr quint8 statusActivated = 3;

// 32-bit counters, two registers each, low word first.
constexpr quint16 numberOfCycles = 600;
constexpr quint16 numberOfSecondsPumpIsOn = 602;
constexpr quint16 numberOfPumpActivations = 604;
constexpr quint16 microUniqueCrc = 515;

// Slave-id block: the low byte of slaveIdWord is the id; a change writes the
// five words read back followed by slaveIdChangeTail.
constexpr quint16 slaveIdBlock = 430;
constexpr quint16 slaveIdBlockCount = 5;
constexpr int slaveIdWordIndex = 4;
constexpr std::array<quint16, 2> slaveIdChangeTail = {0, 0x0036};

// Speed limit of the 200 N gripper: a key word, then the limit.
constexpr quint16 speedLimitKeyRegister = 438;
constexpr quint16 speedLimitKey = 130;
constexpr quint16 speedLimit = 439;

} // namespace GripperRegister

// A field of the register image: in which of the three words, from which bit, how wide.
struct BitField
{
    int word;
    int shift;
    int width;
};

// Where every request field goes in registers 1000-1002; bits not listed are written as 0.
inline constexpr std::array<std::pair<BitField, quint8 GripperRequest::*>, 13> outputLayout = {{
    {{0, 4, 1}, &GripperRequest::ledBypass},
    {{0, 5, 1}, &GripperRequest::ledRed},
    {{0, 6, 1}, &GripperRequest::ledBlue},
    {{0, 7, 1}, &GripperRequest::ledGreen},
    {{0, 8, 1}, &GripperRequest::activation},
    {{0, 9, 1}, &GripperRequest::mode},
    {{0, 11, 1}, &GripperRequest::goTo},
    {{0, 12, 1}, &GripperRequest::autoRelease},
    {{0, 13, 1}, &GripperRequest::autoReleaseDirection},
    {{1, 8, 8}, &GripperRequest::maxPeakSupplyCurrent},
    {{1, 0, 8}, &GripperRequest::position},
    {{2, 8, 8}, &GripperRequest::speed},
    {{2, 0, 8}, &GripperRequest::force},
}};

// Where every echo field comes from in registers 2000-2002.
inline constexpr std::array<std::pair<BitField, quint8 GripperEcho::*>, 10> inputLayout = {{
    {{0, 0, 2}, &GripperEcho::vacuumStatus},
    {{0, 8, 1}, &GripperEcho::activation},
    {{0, 9, 2}, &GripperEcho::mode},
    {{0, 11, 1}, &GripperEcho::goTo},
    {{0, 12, 2}, &GripperEcho::status},
    {{0, 14, 2}, &GripperEcho::objectFlag},
    {{1, 8, 4}, &GripperEcho::fault},
    {{1, 0, 8}, &GripperEcho::positionRequest},
    {{2, 8, 8}, &GripperEcho::position},
    {{2, 0, 8}, &GripperEcho::motorCurrent},
}};

// Registers 1000-1002 for a request.
QVector<quint16> encodeOutput(const GripperRequest& request);
// The echo fields of registers 2000-2002 (three words).
GripperEcho decodeInput(const QVector<quint16>& registers);
// A 32-bit value from two registers, low word first.
quint32 joinLowWordFirst(const QVector<quint16>& registers);

} // namespace Gripper
