/*
 * Waits for the request's end, reports it together with its response, then deletes itself.
 */
#include "HttpResponder.h"

#include "HttpRequest.h"

namespace HttpCommunication {

HttpResponder::HttpResponder(QObject* parent, HttpRequest* request, HttpResponse* response)
    : QObject(parent), request(request), response(response)
{
    connect(request, &HttpRequest::end, this, &HttpResponder::requestCompletedSlot);
}

void HttpResponder::requestCompletedSlot()
{
    emit requestCompleted(request, response);
    // The deletion is deferred because the object is still running its own slot.
    deleteLater();
}

} // namespace HttpCommunication
