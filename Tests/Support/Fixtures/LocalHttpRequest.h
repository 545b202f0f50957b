#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <utility>

// One request as the local test server received it.
struct LocalHttpRequest
{
    QByteArray method;
    // The request target exactly as sent, still percent-encoded, query included.
    QByteArray target;
    // Percent-decoded path without the query, e.g. "/files/a b.bin".
    QString path;
    // Raw query without the "?", e.g. "device=iPhone15%2C2&x=1"; empty when none.
    QString query;
    // Header lines in arrival order, names as the client spelt them.
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Serial number (from 1) of the connection it came on, in accept order.
    int connection = 0;

    // Value of the first header called `name` (case-insensitive); empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    QUrlQuery queryItems() const;
};
