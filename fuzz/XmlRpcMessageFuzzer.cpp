// Feeds arbitrary bytes to the XML-RPC readers the way the server and a
// client do, then exercises what was read: writing, copying, validating.
#include "xmlrpc/XmlRpcRequest.h"
#include "xmlrpc/XmlRpcRequestParamValidatorArray.h"
#include "xmlrpc/XmlRpcRequestParamValidatorNumericArray.h"
#include "xmlrpc/XmlRpcRequestParamValidatorStruct.h"
#include "xmlrpc/XmlRpcRequestValidator.h"
#include "xmlrpc/XmlRpcResponse.h"
#include "xmlrpc/XmlRpcValue.h"

#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <memory>

using namespace HttpCommunication;

namespace {

void ignoreMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// Built on first use and never released, so every input meets the same rules: a numeric array
// parameter named n, and a struct s, added through addOptionalParamValidator, whose member a is an
// array.
const XmlRpcRequestValidator& validator()
{
    static const XmlRpcRequestValidator* const instance = [] {
        auto* built = new XmlRpcRequestValidator;
        built->addParamValidator(new XmlRpcRequestParamValidatorNumericArray("n", 0, 16, 0, 1000));
        auto* members = new XmlRpcRequestParamValidatorStruct("s");
        members->insert("a", new XmlRpcRequestParamValidatorArray("a"));
        built->addOptionalParamValidator(members);
        return built;
    }();
    return *instance;
}

void exercise(const XmlRpcMessage& message)
{
    // Both layouts are written and the results dropped; only the writing path is exercised.
    message.toXmlRpc(XmlRpcMessage::Indented);
    message.toXmlRpc(XmlRpcMessage::Compact);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static initializer runs once, on the first input, and silences Qt's messages for every
    // later input too.
    static const bool quiet = (qInstallMessageHandler(ignoreMessages), true);
    (void)quiet;
    // The server decodes the body up to its first NUL byte as UTF-8.
    QByteArray body(reinterpret_cast<const char*>(data), static_cast<int>(size));
    // An input such as "ab\0cd" is read as "ab", so bytes after a NUL never reach either reader.
    if (body.contains('\0'))
        body.truncate(body.indexOf('\0'));
    const QString text = QString::fromUtf8(body);

    XmlRpcRequest request;
    // Only a request that init accepts is written, validated and copied.
    if (request.init(text)) {
        exercise(request);
        validator().validateRequest(request);
        for (int i = 0; i < request.parameterSet().size(); ++i) {
            // Each parameter's value is cloned into an owner that frees the copy at the end of the
            // iteration, so cloning and reading the copy are exercised for every parameter.
            const std::unique_ptr<XmlRpcValue> copy(request.parameterSet().at(i)->value()->clone());
            copy->valueString();
        }
    }

    // The response reader gets the same text whatever the request reader made of it.
    const std::unique_ptr<XmlRpcResponse> response(XmlRpcResponse::fromXmlRpc(text));
    exercise(*response);
    return 0;
}
