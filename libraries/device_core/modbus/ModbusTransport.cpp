/*
 * Stores the last transaction's outcome and the port's reply timing for every transport, and
 * reports each outcome that is set through errorOccurred.
 */
#include "ModbusTransport.h"

#include <QMetaEnum>

namespace Gripper {

ModbusTransport::ModbusTransport(const ModbusConstraints& constraints, QObject* parent)
    : QObject(parent), constraints(constraints), lastError(NoError)
{
    // Listeners on other threads receive the error through queued connections.
    qRegisterMetaType<VKModbusError>();
}

ModbusTransport::~ModbusTransport() = default;

ModbusTransport::VKModbusError ModbusTransport::error() const
{
    return lastError;
}

QString ModbusTransport::errorString() const
{
    // The enumerator's name, for example TimeoutError for 1.
    return QString::fromLatin1(QMetaEnum::fromType<VKModbusError>().valueToKey(lastError));
}

void ModbusTransport::setError(VKModbusError error)
{
    lastError = error;
    emit errorOccurred(error);
}

void ModbusTransport::clearError()
{
    // Unlike setError, this sends no signal, so listeners learn of no change.
    lastError = NoError;
}

ModbusConstraints ModbusTransport::getConstraints() const
{
    return constraints;
}

void ModbusTransport::setConstraints(const ModbusConstraints& newConstraints)
{
    constraints = newConstraints;
}

} // namespace Gripper
