/*
 * Holds the one invalid value, built on first use and kept until exit.
 */
#include "xmlrpc/XmlRpcValueInvalid.h"

namespace HttpCommunication {

const XmlRpcValueInvalid& XmlRpcValueInvalid::getUniqueInstance()
{
    static const XmlRpcValueInvalid instance;
    return instance;
}

} // namespace HttpCommunication
