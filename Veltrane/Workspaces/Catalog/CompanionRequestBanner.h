#pragma once

#include "Devices/CompanionFirmwareRequest.h"
#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"
#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/SurfaceFrame.h"
#include "Workspaces/Catalog/OpenInTidewellButton.h"

#include <optional>

class AppSettings;
class CompanionSymbolTile;
class IPSWViewModel;
class QLabel;
class QToolButton;

// The banner of a firmware request from the companion application: which device it asks
// for, whether the library holds its firmware, it is being downloaded, missing or has no
// signed build, and the matching action (open the library file in the companion, or
// download the newest signed build). It keeps nothing of its own: every refresh looks the
// request up in the model again, so it follows the library, the downloads and the
// catalogue. The catalogue page shows it while the model holds a request.
class CompanionRequestBanner : public PremiumSurface, public KitThemed
{
    Q_OBJECT

public:
    // The status line's rule, in the order they are tried.
    enum class Status { ready, unknown, downloading, missing, unsignedOnly };

    CompanionRequestBanner(CompanionFirmwareRequest request, IPSWViewModel& model, AppSettings& settings,
                           CompanionAccess companion, QWidget* parent = nullptr);

    const CompanionFirmwareRequest& request() const { return m_request; }
    Status status() const { return m_status; }

    CompanionSymbolTile* symbolTile() const { return m_tile; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* statusLabel() const { return m_statusText; }
    // Shown with a library file.
    OpenInTidewellButton* openButton() const { return m_open; }
    // Shown for a missing signed build that is not on its way.
    QPushButton* downloadButton() const { return m_download; }
    QToolButton* dismissButton() const { return m_dismiss; }

    // Looks everything up again and updates the texts and the action.
    void refresh();
    // Clears the model's request, and its search while it is still the identifier.
    void dismiss();
    // Enqueues the build the banner offered when it was last refreshed.
    void download();

    void environmentChanged() override;

private:
    void applyAccent();

    CompanionFirmwareRequest m_request;
    IPSWViewModel& m_model;
    AppSettings& m_settings;
    Status m_status = Status::unknown;
    // The device and build the download button offers, as of the last refresh.
    std::optional<IPSWDevice> m_offeredDevice;
    std::optional<IPSWFirmware> m_offeredBuild;

    CompanionSymbolTile* m_tile;
    QLabel* m_title;
    QLabel* m_statusText;
    OpenInTidewellButton* m_open;
    QPushButton* m_download;
    QToolButton* m_dismiss;
};
