#pragma once

#include "Model/IPSWRelease.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace Json {
class JsonReader;
}

// The releases of one day in the catalogue's releases listing.
struct IPSWReleaseGroup
{
    QString date; // as the service gives it
    QList<IPSWRelease> releases;

    // "date" and "releases" are required and always written.
    QJsonObject toJson() const;
    static IPSWReleaseGroup fromJson(const Json::JsonReader& reader);
};
