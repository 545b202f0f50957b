#pragma once

#include <QString>
#include <QStringList>

// One entry of the train menu: an OS major version, how many devices are on it under the
// other three facets, and their distinct OS labels in plain code-point order.
struct CatalogTrainOption
{
    qint64 major = 0;
    int count = 0;
    QStringList osLabels;

    qint64 id() const { return major; }
    // "iOS 18" with exactly one label, "18" otherwise.
    QString title() const
    {
        return osLabels.size() == 1 ? osLabels.first() + u' ' + QString::number(major) : QString::number(major);
    }

    friend bool operator==(const CatalogTrainOption&, const CatalogTrainOption&) = default;
};
