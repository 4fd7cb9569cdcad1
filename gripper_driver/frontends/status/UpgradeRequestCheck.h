#pragma once

#include <QByteArray>

// What the bytes received so far on a new connection make of its WebSocket
// upgrade request (RFC 6455 section 4.2.1). A request is handed to
// QWebSocketServer only when it is one that the server upgrades, and in the
// one form the server reads: the server closes the connection without a word
// on anything else, so every other request is answered here.
struct UpgradeRequestCheck
{
    enum Outcome { Incomplete, Upgrade, Refuse };

    Outcome outcome = Incomplete;
    // Upgrade: the bytes the request line and headers took on the
    // connection, up to and including the empty line that ends them, and
    // the empty lines before the request line.
    int headerBytes = 0;
    // Upgrade: the request as QWebSocketServer is to read it in their place.
    QByteArray head;
    // Refuse: 400 for a request that is no valid upgrade, 426 for a WebSocket
    // version other than 13, 431 for a request over the header limit or over
    // the server's own bounds on lines.
    int status = 0;
};

UpgradeRequestCheck checkUpgradeRequest(const QByteArray& received, int maxHeaderBytes);
// The bytes received that decide a request, at most.
int upgradeRequestBytesToCheck(int maxHeaderBytes);

// The whole HTTP answer that refuses a request with status 400, 426 or 431.
QByteArray upgradeRefusal(int status);

// UWS_HTTP_MAX_HEADERS_SIZE, read once per process; 4096 when it is not set
// or not a positive number.
int maxUpgradeRequestHeaderBytes();
