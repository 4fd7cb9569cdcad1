/*
 * Maps a validation status to a fixed message for reporting.
 */
#include "xmlrpc/XmlRpcRequestValidatorResult.h"

namespace HttpCommunication {

QString XmlRpcRequestValidatorResult::statusMessage() const
{
    switch (status) {
    case RequestOk:
        return QStringLiteral("Request Ok");
    case TooManyParameters:
        return QStringLiteral("Invalide parameter size");
    case MissingParameter:
        return QStringLiteral("Missing parameter");
    case InvalidParameterType:
        return QStringLiteral("Invalid parameter type");
    case InvalidParameterSize:
        // Only this message shows index; for example, index 2 gives Invalid parameter size(2).
        return QStringLiteral("Invalid parameter size(%1)").arg(index);
    case InvalidParameterValue:
        return QStringLiteral("Invalid parameter value");
    default:
        // UnknownError and any value outside the enum share this text.
        return QStringLiteral("Unknown error");
    }
}

} // namespace HttpCommunication
