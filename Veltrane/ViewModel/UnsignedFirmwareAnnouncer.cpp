/*
 * Compares the current unsigned files with the paths stored in the user defaults and reports the
 * new ones as an activity entry, a notification and webhook messages. The stored list is read
 * first, then merged, pruned against the library and written back before anything is reported. A
 * later call with the same library files therefore finds nothing fresh and ends early.
 */
#include "ViewModel/UnsignedFirmwareAnnouncer.h"

#include "Platform/LocalNotifying.h"
#include "Platform/UserDefaults.h"
#include "Settings/AppSettings.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"
#include "ViewModel/WebhookEventSending.h"

#include <QSet>
#include <QVariantList>

UnsignedFirmwareAnnouncer::UnsignedFirmwareAnnouncer(LibraryOutputsHost& host, UserDefaults& defaults,
                                                     std::shared_ptr<LocalNotifying> notifier,
                                                     std::shared_ptr<WebhookEventSending> webhooks)
    : m_host(host), m_defaults(defaults), m_notifier(std::move(notifier)), m_webhooks(std::move(webhooks))
{
}

// A value that is not an array of texts counts as empty.
QList<QString> UnsignedFirmwareAnnouncer::announcedPaths() const
{
    const std::optional<QVariantList> stored = m_defaults.arrayValue(QString::fromLatin1(announcedKey));
    if (!stored)
        return {};
    QList<QString> paths;
    for (const QVariant& value : *stored) {
        // One entry of another type discards the whole list, including paths already gathered, so
        // every unsigned file then counts as fresh.
        if (value.typeId() != QMetaType::QString)
            return {};
        paths.append(value.toString());
    }
    return paths;
}

void UnsignedFirmwareAnnouncer::announceNewlyUnsignedFirmware(const QList<UnsignedLocalFirmware>& files)
{
    const QList<QString> stored = announcedPaths();
    const QSet<QString> announced(stored.cbegin(), stored.cend());
    QSet<QString> current;
    QList<UnsignedLocalFirmware> fresh;
    for (const UnsignedLocalFirmware& file : files) {
        current.insert(file.id);
        if (!announced.contains(file.id))
            fresh.append(file);
    }
    QSet<QString> library;
    for (const LocalFirmwareRecord& record : m_host.downloadedFirmware())
        library.insert(record.id);

    // Joins old and current paths, limited to the library: announced {a, b}, current {b, c} and
    // library {b, c} store b and c and forget a. An announced path stays while its file is in the
    // library, even if the file is not in the current list.
    QStringList kept;
    for (const QSet<QString>* set : std::initializer_list<const QSet<QString>*>{&announced, &current})
        for (const QString& path : *set)
            if (library.contains(path) && !kept.contains(path))
                kept.append(path);
    kept.sort(); // no meaning; a stable file
    // Written even when nothing is fresh, because the pruning has to be stored too.
    m_defaults.setValue(QString::fromLatin1(announcedKey), kept);

    if (fresh.isEmpty())
        return;

    const QString title = L10n::tr(QStringLiteral("activity.unsigned.title"));
    m_host.appendActivity(
        ActivityLogKind::warning, std::nullopt, title,
        L10n::trPlural(QStringLiteral("activity.unsigned.message %lld"), fresh.size(), qint64(fresh.size())));

    if (m_notifier && m_host.settings().notifyOnDownloadComplete()) {
        // A single file is named by device and version; two or more give only their number.
        const QString body = fresh.size() == 1
            ? L10n::tr(QStringLiteral("notification.unsigned.one %@ %@"), fresh.constFirst().deviceName,
                       fresh.constFirst().version)
            : L10n::tr(QStringLiteral("notification.unsigned.many %lld"), qint64(fresh.size()));
        m_notifier->add({QString::fromLatin1(notificationIdentifier), title, body, true});
    }

    // Each fresh file gets its own message, unlike the one activity entry and one notification
    // above.
    for (const UnsignedLocalFirmware& file : fresh) {
        WebhookMessageContext context;
        context.device = file.deviceName;
        context.os = file.osLabel;
        context.version = file.version;
        context.build = file.buildID;
        const WebhookSettings settings = m_host.settings().webhookSettings();
        if (!m_webhooks || !settings.hasActiveChannel() || !settings.notifyEventUnsigned)
            continue;
        m_webhooks->send(settings.message(WebhookEvent::firmwareUnsigned, context), WebhookEvent::firmwareUnsigned,
                         settings);
    }
}
