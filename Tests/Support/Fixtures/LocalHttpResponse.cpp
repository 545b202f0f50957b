/*
 * Builds ready-made answers and looks up their headers. The static functions fill in the body or
 * one header, and withHeader() adds more in a chain; a status that is not set stays 200.
 */
#include "Support/Fixtures/LocalHttpResponse.h"

LocalHttpResponse LocalHttpResponse::ok(const QByteArray& body, const QByteArray& contentType)
{
    LocalHttpResponse response;
    response.body = body;
    response.headers.emplace_back("Content-Type", contentType);
    return response;
}

LocalHttpResponse LocalHttpResponse::json(const QByteArray& body, int status)
{
    LocalHttpResponse response;
    response.status = status;
    response.body = body;
    response.headers.emplace_back("Content-Type", "application/json");
    return response;
}

LocalHttpResponse LocalHttpResponse::text(int status, const QByteArray& body)
{
    LocalHttpResponse response;
    response.status = status;
    response.body = body;
    response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    return response;
}

LocalHttpResponse LocalHttpResponse::redirect(int status, const QByteArray& location)
{
    LocalHttpResponse response;
    response.status = status;
    response.headers.emplace_back("Location", location);
    return response;
}

// Appends without replacing: ok(body).withHeader("Content-Type", "text/html") carries two
// Content-Type entries, and header() returns the first, application/octet-stream. The result
// refers to this object, so copy it before a temporary ends.
LocalHttpResponse& LocalHttpResponse::withHeader(const QByteArray& name, const QByteArray& value)
{
    headers.emplace_back(name, value);
    return *this;
}

QByteArray LocalHttpResponse::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Needed besides header(), which returns empty both for an absent header and for an empty value.
bool LocalHttpResponse::hasHeader(QByteArrayView name) const
{
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
