/*
 * Builds a serial RTU transport with the constraints looked up for the port name and with the
 * given baud rate. It is returned unconnected, and the caller opens it.
 */
#include "VKModbusCustomFactory.h"

namespace Gripper {

std::shared_ptr<VKModbusCustom> VKModbusCustomFactory::createModbus(const QString& portName,
                                                                    QSerialPort::BaudRate baudRate) const
{
    auto modbus = std::make_shared<VKModbusCustom>();
    modbus->setConstraints(constraintsFactory.getModbusConstraints(portName));
    modbus->setBaudRate(baudRate);
    modbus->setPortName(portName);
    return modbus;
}

} // namespace Gripper
