/*
 * Looks up request headers by a linear, case-insensitive scan and parses the query on demand.
 */
#include "Support/Fixtures/LocalHttpRequest.h"

QByteArray LocalHttpRequest::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Tells a header sent with an empty value from an absent one, which header() cannot.
bool LocalHttpRequest::hasHeader(QByteArrayView name) const
{
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QUrlQuery LocalHttpRequest::queryItems() const
{
    return QUrlQuery(query);
}
