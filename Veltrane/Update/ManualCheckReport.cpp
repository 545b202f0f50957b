/*
 * Builds the result of a manual check through three factories, each filling only the fields its
 * kind uses and leaving the others empty. The id, title and message are then worked out from the
 * kind on each call, so nothing derived is stored.
 */
#include "Update/ManualCheckReport.h"

#include "Support/L10n/L10n.h"

ManualCheckReport ManualCheckReport::upToDate(QString version)
{
    ManualCheckReport report(Kind::upToDate);
    report.m_version = std::move(version);
    return report;
}

ManualCheckReport ManualCheckReport::blockedBySystem(QString version, QString minimum)
{
    ManualCheckReport report(Kind::blockedBySystem);
    report.m_version = std::move(version);
    report.m_minimum = std::move(minimum);
    return report;
}

ManualCheckReport ManualCheckReport::failed(QString message)
{
    ManualCheckReport report(Kind::failed);
    report.m_message = std::move(message);
    return report;
}

// The payload is part of the id, so two failures with different texts differ. The minimum is not:
// blocked reports for one version share an id even when their minimums make them unequal.
QString ManualCheckReport::id() const
{
    switch (m_kind) {
    case Kind::upToDate: return QStringLiteral("up-to-date-") + m_version;
    case Kind::blockedBySystem: return QStringLiteral("blocked-") + m_version;
    case Kind::failed: return QStringLiteral("failed-") + m_message;
    }
    return {};
}

QString ManualCheckReport::title() const
{
    switch (m_kind) {
    case Kind::upToDate: return L10n::tr(QStringLiteral("update.check.none.title"));
    case Kind::blockedBySystem: return L10n::tr(QStringLiteral("update.check.blocked.title"));
    case Kind::failed: return L10n::tr(QStringLiteral("update.check.failed.title"));
    }
    return {};
}

QString ManualCheckReport::message() const
{
    switch (m_kind) {
    case Kind::upToDate: return L10n::tr(QStringLiteral("update.check.none.message %@"), m_version);
    case Kind::blockedBySystem:
        return L10n::tr(QStringLiteral("settings.updates.blocked_by_system %@ %@"), m_version, m_minimum);
    // The failure text is returned exactly as it was given, without a translation lookup here.
    case Kind::failed: return m_message;
    }
    return {};
}
