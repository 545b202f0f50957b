/*
 * Maps device identifiers to family names and symbols through two fixed tables, and counts records
 * per family. The family lookup compares the whole run of leading letters, while the symbol lookup
 * tests prefixes of the full identifier, so the two tables need different rows. The counts are
 * collected by family name and then sorted with collation keys.
 */
#include "Library/LibraryFamily.h"

#include "Library/LibraryCollation.h"

#include <QCollatorSortKey>
#include <QHash>

#include <algorithm>
#include <vector>

namespace {

struct FamilyRow
{
    const char16_t* letters; // lower case
    const char* family;
};

// Matched in full, so each Mac spelling needs its own row: "macbookpro" would not match "mac".
constexpr FamilyRow familyRows[] = {
    {u"iphone", "iPhone"},    {u"ipad", "iPad"},         {u"ipod", "iPod"},
    {u"appletv", "Apple TV"}, {u"watch", "Apple Watch"}, {u"audioaccessory", "HomePod"},
    {u"mac", "Mac"},          {u"macbookair", "Mac"},    {u"macbookpro", "Mac"},
    {u"macmini", "Mac"},      {u"macpro", "Mac"},        {u"imac", "Mac"},
};

struct SymbolRow
{
    const char16_t* prefix; // lower case
    const char* symbol;
};

// Matched as prefixes, so the one "mac" row also covers identifiers that begin with "macbookpro"
// or "macmini".
constexpr SymbolRow symbolRows[] = {
    {u"iphone", "iphone"},    {u"ipad", "ipad"},          {u"ipod", "ipodtouch"},         {u"appletv", "appletv"},
    {u"watch", "applewatch"}, {u"mac", "laptopcomputer"}, {u"audioaccessory", "homepod"},
};

} // namespace

std::optional<QString> libraryFamily(const LocalFirmwareRecord& record)
{
    if (!record.deviceIdentifier)
        return std::nullopt;
    const QString& identifier = *record.deviceIdentifier;
    // Stops at the first digit or comma: "MacBookPro18,3" gives "MacBookPro", which is lower-cased
    // to "macbookpro" and answers "Mac". An identifier that starts with a digit gives no letters
    // and so no family.
    const auto end = std::find_if(identifier.cbegin(), identifier.cend(), [](QChar c) { return !c.isLetter(); });
    const QString letters = QStringView(identifier.cbegin(), end).toString();
    if (letters.isEmpty())
        return std::nullopt;
    const QString lower = letters.toLower();
    for (const FamilyRow& row : familyRows) {
        if (lower == QStringView(row.letters))
            return QString::fromLatin1(row.family);
    }
    // Returns the letters before lower-casing, so an unknown family keeps its spelling.
    return letters;
}

QList<std::pair<QString, qsizetype>> libraryFamilyCounts(const QList<LocalFirmwareRecord>& records)
{
    QHash<QString, qsizetype> counts;
    // Remembers each family once, because iterating the hash would give an unspecified order.
    QStringList order; // first appearance, so equal names (never two) cannot reorder by hash
    for (const LocalFirmwareRecord& record : records) {
        if (const std::optional<QString> family = libraryFamily(record)) {
            auto it = counts.find(*family);
            if (it == counts.end()) {
                counts.insert(*family, 1);
                order.append(*family);
            } else {
                ++*it;
            }
        }
    }

    const QCollator& collator = LibraryCollation::collator();
    struct Entry
    {
        QString family;
        qsizetype count;
        QCollatorSortKey key;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(order.size()));
    // Each name is keyed once here, so the comparisons below need no collator.
    for (const QString& family : order)
        entries.push_back({family, counts.value(family), collator.sortKey(family)});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // The larger count wins; the name decides only between equal counts. With iPad 3, Mac 5
        // and iPhone 3 the result is Mac, iPad, iPhone.
        if (a.count != b.count)
            return a.count > b.count;
        return a.key.compare(b.key) < 0;
    });

    QList<std::pair<QString, qsizetype>> result;
    result.reserve(qsizetype(entries.size()));
    for (const Entry& entry : entries)
        result.append({entry.family, entry.count});
    return result;
}

QString libraryFamilySymbol(QStringView identifier)
{
    const QString lower = identifier.toString().toLower();
    for (const SymbolRow& row : symbolRows) {
        // The identifier may go on after the prefix, so "iPad13,1" matches "ipad" without its
        // digits being cut off.
        if (lower.startsWith(QStringView(row.prefix)))
            return QString::fromLatin1(row.symbol);
    }
    return QStringLiteral("shippingbox");
}
