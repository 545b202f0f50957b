#pragma once

#include "Model/LocalFirmwareRecord.h"
#include "Model/WidgetSnapshot.h"
#include "Platform/InMemoryUserDefaults.h"
#include "ViewModel/CataloguePresentationOperations.h"
#include "ViewModel/LibraryOutputServices.h"
#include "ViewModel/LibraryOutputsHost.h"
#include "ViewModel/LibraryUpdateCheck.h"
#include "ViewModel/UnsignedFirmwareAnnouncer.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// What the application model concludes from the files on disk and passes on: the versions
// each device has in the library, the update check with its unsigned-file announcement, the
// application badge, the widget snapshot and the companion index. The model owns one and
// calls it when its library or transfer state has settled (the debounces are the model's).
// It reads the model and calls it through its host, which it owns. Main thread.
class LibraryOutputs final : public CataloguePresentationOperations
{
public:
    static constexpr qsizetype widgetTitleLimit = 3;

    LibraryOutputs(std::unique_ptr<LibraryOutputsHost> host, LibraryOutputServices services);

    // --- Library change ---
    // Rebuilds the version index, then schedules the coalesced refilter and the plan refresh.
    void libraryDidChange() override;
    const QHash<QString, QStringList>& localVersionsByIdentifier() const { return m_localVersionsByIdentifier; }

    // --- Update check ---
    QCoro::Task<void> checkFirmwareUpdates(bool verifyDigests) { return m_updateCheck->run(verifyDigests); }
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
    // Declared first: everything below reads the model through it.
    std::unique_ptr<LibraryOutputsHost> m_host;
    LibraryOutputServices m_services;
    InMemoryUserDefaults m_ownDefaults;
    QHash<QString, QStringList> m_localVersionsByIdentifier;
    UnsignedFirmwareAnnouncer m_announcer;
    // Last: cancels its running presence check first.
    std::unique_ptr<LibraryUpdateCheck> m_updateCheck;
};
