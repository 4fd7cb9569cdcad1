#pragma once

namespace HttpCommunication {

class XmlRpcRequest;
struct RestRequest;

// One info line per call that a handler serves.
void logRequest(const XmlRpcRequest* request);
void logRequest(const RestRequest* request);

} // namespace HttpCommunication
