#pragma once

#include <QObject>
#include <QtGlobal>

namespace HttpCommunication {

// The bytes of request bodies that the connections of one server may hold at
// once. A request reserves its whole body before the body is read, and the
// reservation lasts as long as the request; a connection whose request does
// not fit stops reading until enough is released, so that TCP holds its
// client back. As every reservation that was granted can complete, the
// connections always make progress.
class HttpBodyBudget : public QObject
{
    Q_OBJECT

public:
    explicit HttpBodyBudget(qint64 capacity);

    // True when size more bytes fit, which are then reserved.
    bool reserve(qint64 size);
    void release(qint64 size);

signals:
    // Bytes were released: a reservation that did not fit may fit now.
    void released();

private:
    const qint64 capacity;
    qint64 reserved = 0;
};

} // namespace HttpCommunication
