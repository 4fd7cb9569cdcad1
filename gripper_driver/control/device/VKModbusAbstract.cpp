#include "VKModbusAbstract.h"

#include <QMetaEnum>

namespace Gripper {

VKModbusAbstract::VKModbusAbstract(QObject* parent)
    : QObject(parent), constraints(20, 10, 2), lastError(NoError)
{
    // Listeners on other threads receive the error through queued connections.
    qRegisterMetaType<VKModbusError>();
}

VKModbusAbstract::~VKModbusAbstract() = default;

VKModbusAbstract::VKModbusError VKModbusAbstract::error() const
{
    return lastError;
}

QString VKModbusAbstract::errorString() const
{
    return QString::fromLatin1(QMetaEnum::fromType<VKModbusError>().valueToKey(lastError));
}

void VKModbusAbstract::setError(VKModbusError error)
{
    lastError = error;
    emit errorOccurred(error);
}

void VKModbusAbstract::clearError()
{
    lastError = NoError;
}

ModbusConstraints VKModbusAbstract::getConstraints() const
{
    return constraints;
}

void VKModbusAbstract::setConstraints(const ModbusConstraints& newConstraints)
{
    constraints = newConstraints;
}

void VKModbusAbstract::onModbusStateChanged(QModbusDevice::State state)
{
    if (state == QModbusDevice::UnconnectedState)
        emit disconnected();
    else if (state == QModbusDevice::ConnectedState)
        emit connected();
}

} // namespace Gripper
