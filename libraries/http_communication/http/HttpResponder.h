#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

#include <QObject>

namespace HttpCommunication {

// Reports a request and its response once more when the request has ended
// (its whole body arrived, or the connection closed first), then deletes
// itself.
class HttpResponder : public QObject
{
    Q_OBJECT

public:
    HttpResponder(QObject* parent, HttpRequest* request, HttpResponse* response);

signals:
    void requestCompleted(HttpRequest* req, HttpResponse* resp);

protected slots:
    virtual void requestCompletedSlot();

private:
    HttpRequest* request;
    HttpResponse* response;
};

} // namespace HttpCommunication
