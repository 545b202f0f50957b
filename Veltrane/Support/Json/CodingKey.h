#pragma once

#include <QList>
#include <QString>

namespace Json {

// One step of a coding path: a member name, or an index into an array.
struct CodingKey
{
    QString stringValue;     // the member name; empty for an index
    qsizetype intValue = -1; // the array index; -1 for a member name

    static CodingKey member(const QString& name) { return CodingKey{name, -1}; }
    static CodingKey index(qsizetype index) { return CodingKey{QString(), index}; }
    bool isIndex() const { return intValue >= 0; }

    friend bool operator==(const CodingKey&, const CodingKey&) = default;
};

using CodingPath = QList<CodingKey>;

// "firmwares[2].filesize": names joined with dots, indexes in brackets; empty for the root.
QString codingPathText(const CodingPath& path);

} // namespace Json
