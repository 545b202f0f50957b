#pragma once

#include "Model/LocalFirmwareRecord.h"
#include "Model/WidgetSnapshot.h"
#include "Platform/InMemoryUserDefaults.h"
#include "ViewModel/CataloguePresentationOperations.h"
#include "ViewModel/LibraryOutputServices.h"
#include "ViewModel/LibraryUpdateCheck.h"
#include "ViewModel/ModelLibraryUpdateCheckHost.h"
#include "ViewModel/UnsignedFirmwareAnnouncer.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class IPSWViewModel;

// What the application model concludes from the files on disk and passes on: the versions
// each device has in the library, the update check with its unsigned-file announcement, the
// application badge, the widget snapshot and the companion index. The model owns one and
// calls it when its library or transfer state has settled (the debounces are the model's).
// Main thread.
class LibraryOutputs final : public CataloguePresentationOperations
{
public:
    static constexpr qsizetype widgetTitleLimit = 3;

    LibraryOutputs(IPSWViewModel& model, LibraryOutputServices services);

    // --- Library change ---
    // Rebuilds the version index, then schedules the coalesced refilter and the plan refresh.
    void libraryDidChange() override;
    const QHash<QString, QStringList>& localVersionsByIdentifier() const { return m_localVersionsByIdentifier; }

    // --- Update check ---
    QCoro::Task<void> checkFirmwareUpdates(bool verifyDigests) { return m_updateCheck.run(verifyDigests); }
    // Empties the update list and queues, on the next turn, the newest signed build of each
    // device that was listed, in list order.
    void downloadAllUpdates();
    void announceNewlyUnsignedFirmware(const QList<UnsignedLocalFirmware>& files);

    // --- Outputs of settled state ---
    void refreshDockBadge() override;
    void refreshWidgetSnapshot() override;
    // Nothing without an index path, before the first completed catalogue load or while one runs.
    void exportCompanionIndex() override;
    int dockBadgeCount() const;
    WidgetSnapshot makeWidgetSnapshot() const;
    // Distinct device names in the catalogue.
    int distinctModelCount() const;

private:
    IPSWViewModel& m_model;
    LibraryOutputServices m_services;
    InMemoryUserDefaults m_ownDefaults;
    QHash<QString, QStringList> m_localVersionsByIdentifier;
    UnsignedFirmwareAnnouncer m_announcer;
    // The model as the update check's host, and its live presence check's.
    ModelLibraryUpdateCheckHost m_updateCheckHost;
    // Last: cancels its running presence check first.
    LibraryUpdateCheck m_updateCheck;
};
