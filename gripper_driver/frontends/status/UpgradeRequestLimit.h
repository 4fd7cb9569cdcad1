#pragma once

#include <QByteArray>

// The limit on the header bytes of a WebSocket upgrade request: the request
// line and headers up to and including the empty line that ends them.
enum class UpgradeRequestHeader { Incomplete, Complete, TooLarge };

// What the bytes received so far on a new connection make of the header.
UpgradeRequestHeader checkUpgradeRequestHeader(const QByteArray& received, int maxHeaderBytes);

// UWS_HTTP_MAX_HEADERS_SIZE, read once per process; 4096 when it is not set
// or not a positive number.
int maxUpgradeRequestHeaderBytes();
