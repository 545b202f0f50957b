/*
 * Converts a day's releases to and from JSON by handing each list element to IPSWRelease, so the
 * entry format is defined there alone and list order is kept on writing.
 */
#include "Model/IPSWReleaseGroup.h"

#include "Support/Json/JsonReader.h"

#include <QJsonArray>

QJsonObject IPSWReleaseGroup::toJson() const
{
    QJsonArray list;
    for (const IPSWRelease& release : releases)
        list.append(release.toJson());
    QJsonObject object;
    object.insert(QLatin1String("date"), date);
    object.insert(QLatin1String("releases"), list);
    return object;
}

IPSWReleaseGroup IPSWReleaseGroup::fromJson(const Json::JsonReader& reader)
{
    IPSWReleaseGroup group;
    group.date = reader.string("date");
    group.releases = reader.array("releases", &IPSWRelease::fromJson);
    return group;
}
