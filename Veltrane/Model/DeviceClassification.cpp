/*
 * Sorts product identifiers into platforms and symbols by lower-cased prefix, and reads the major
 * number of a version. The functions share no state; an unknown identifier gets a default, while
 * an unreadable version gives none.
 */
#include "Model/DeviceClassification.h"

namespace DeviceClassification {

bool isMacIdentifier(QStringView identifier)
{
    const QString lower = identifier.toString().toLower();
    // The test is anchored at the start, so "imac" and "virtualmac" need their own prefixes
    // although both contain "mac".
    return lower.startsWith(u"mac") || lower.startsWith(u"imac") || lower.startsWith(u"virtualmac");
}

QString platformName(QStringView identifier)
{
    const QString lower = identifier.toString().toLower();
    if (lower.startsWith(u"appletv"))
        return QStringLiteral("tvOS");
    if (lower.startsWith(u"audioaccessory"))
        return QStringLiteral("audioOS");
    if (lower.startsWith(u"realitydevice"))
        return QStringLiteral("visionOS");
    if (lower.startsWith(u"ibridge"))
        return QStringLiteral("BridgeOS");
    if (lower.startsWith(u"mac") || lower.startsWith(u"imac"))
        return QStringLiteral("macOS");
    return QStringLiteral("iOS");
}

QString deviceSymbolName(QStringView identifier)
{
    const QString lower = identifier.toString().toLower();
    static const struct
    {
        const char16_t* prefix;
        const char* symbol;
    } table[] = {
        {u"iphone", "iphone"},          {u"ipad", "ipad"},
        {u"ipod", "ipodtouch"},         {u"appletv", "appletv"},
        {u"audioaccessory", "homepod"}, {u"realitydevice", "visionpro"},
        {u"ibridge", "laptopcomputer"},
    };
    for (const auto& row : table) {
        if (lower.startsWith(QStringView(row.prefix)))
            return QString::fromLatin1(row.symbol);
    }
    return QStringLiteral("cpu");
}

std::optional<qint64> majorVersion(QStringView version)
{
    QStringView first;
    // Empty segments are skipped, so ".17.4" still gives 17.
    for (QStringView segment : version.split(u'.', Qt::SkipEmptyParts)) {
        first = segment;
        break;
    }
    if (first.isEmpty())
        return std::nullopt;
    qsizetype start = 0;
    if (first.front() == u'+' || first.front() == u'-')
        start = 1;
    if (start == first.size())
        return std::nullopt;
    // Checking the digits here rejects "17b" and digits of other scripts, and also the surrounding
    // spaces toLongLong() would accept. What can still fail below is a number too large for 64
    // bits.
    for (qsizetype i = start; i < first.size(); ++i) {
        if (first[i].unicode() < u'0' || first[i].unicode() > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = first.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace DeviceClassification
