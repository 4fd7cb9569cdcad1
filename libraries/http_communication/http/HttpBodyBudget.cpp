/*
 * Keeps the reserved body bytes within a fixed capacity and signals each release.
 */
#include "HttpBodyBudget.h"

namespace HttpCommunication {

HttpBodyBudget::HttpBodyBudget(qint64 capacity) : capacity(capacity) {}

bool HttpBodyBudget::reserve(qint64 size)
{
    // A size that exactly fills the capacity still fits.
    if (reserved + size > capacity)
        return false;
    reserved += size;
    return true;
}

void HttpBodyBudget::release(qint64 size)
{
    reserved -= size;
    emit released();
}

} // namespace HttpCommunication
