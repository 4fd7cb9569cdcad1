/*
 * Indexes the owned parameters, answering the shared valueless parameter for any index out of
 * range.
 */
#include "xmlrpc/XmlRpcParameterSet.h"

namespace HttpCommunication {

const XmlRpcParameter* XmlRpcParameterSet::at(int i) const
{
    if (i < 0 || i >= size())
        return &XmlRpcParameter::invalid();
    return parameters[static_cast<size_t>(i)].get();
}

} // namespace HttpCommunication
