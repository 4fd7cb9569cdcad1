#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Checks the frames a client sends, in the order their bytes come, for what
// QWebSocket lets pass: a frame without a mask, which RFC 6455 section 5.1
// has the server answer by closing the connection, and a close frame whose
// code is out of range, which QWebSocket answers with a reason naming its own
// code instead of the one received. Such a frame and everything after it are
// held back, and the check gives the close frame to end the connection with.
class ClientFrameCheck
{
public:
    // The bytes that may go on to QWebSocket. The start of a frame stays back
    // until it can be checked: its header, and the code of a close frame.
    QByteArray pass(const QByteArray& received);

    bool refused() const;
    // Once refused: the server's close frame, with 1002 and what was wrong.
    QByteArray closeFrame() const;

private:
    // Takes the next byte of a frame's start; once the start is whole, checks it.
    void takeStartByte(char byte, QByteArray& passed);
    void check(QByteArray& passed);

    QByteArray frameStart;
    quint64 payloadBytesLeft = 0;
    QString refusal;
};
