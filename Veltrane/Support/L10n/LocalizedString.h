#pragma once

#include <QDebug>
#include <QString>
#include <QVariantList>

namespace L10n {

// A text kept as its key and arguments, resolved when shown: errors and messages carry
// one so the words follow the language in use and tests can compare keys and arguments.
struct LocalizedString
{
    QString key;
    QVariantList arguments;

    // The text in the language in use (or the key, in key-echo mode), arguments filled in.
    QString text() const;

    bool isEmpty() const { return key.isEmpty(); }
    friend bool operator==(const LocalizedString&, const LocalizedString&) = default;
};

QDebug operator<<(QDebug debug, const LocalizedString& string);

} // namespace L10n
