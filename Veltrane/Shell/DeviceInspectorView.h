#pragma once

#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"
#include "Shell/Kit/KitThemed.h"
#include "ViewModel/CatalogRowState.h"

#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <optional>

class AppSettings;
class FileRevealing;
class InspectorBetasSection;
class InspectorCard;
class InspectorHistorySection;
class InspectorInfoRow;
class IPSWViewModel;
class PremiumEmptyState;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class ThemedLinkButton;
class ToggleSwitch;
class URLOpening;

// The inspector column of the main window for one catalogue device: who it is, its status
// and selection, the details of its current build (enriched from AppleDB), its history and
// betas, and the actions its download allows. Without a device it shows the empty state.
// It reads the model on every change and calls it; it keeps only the cancel confirmation.
// Each time it comes on screen, and when the device changes while shown, it asks for the
// current build's AppleDB record, the device's history and (with betas on) its betas.
class DeviceInspectorView : public QScrollArea, public KitThemed
{
    Q_OBJECT

public:
    // What the inspector asks the model to fetch; each member none: the model's own call.
    struct Requests
    {
        std::function<void(const IPSWFirmware& build)> appleDBBuild;
        std::function<void(const QString& identifier)> history;
        std::function<void(const QString& identifier)> betas;
    };

    struct Inputs
    {
        Inputs(IPSWViewModel& theModel, AppSettings& theSettings, FileRevealing& theRevealer, URLOpening& theBrowser)
            : model(theModel), settings(theSettings), revealer(theRevealer), browser(theBrowser)
        {
        }
        IPSWViewModel& model;
        AppSettings& settings;
        // Shows a completed download in the file manager.
        FileRevealing& revealer;
        // Opens the release and security notes.
        URLOpening& browser;
        Requests requests;
    };

    explicit DeviceInspectorView(Inputs inputs, QWidget* parent = nullptr);

    // The device shown, or none; a change while shown makes the requests again.
    void setDevice(const std::optional<IPSWDevice>& device);
    const std::optional<IPSWDevice>& device() const { return m_device; }
    // The current build: the digest's newest signed build, else its newest; none without
    // a digest.
    std::optional<IPSWFirmware> currentBuild() const;

    // --- Parts, for the window and the tests -----------------------------------------------
    PremiumEmptyState* emptyState() const { return m_empty; }
    QWidget* content() const { return m_content; }
    QLabel* nameLabel() const { return m_name; }
    QToolButton* copyButton() const { return m_copy; }
    ToggleSwitch* selectionToggle() const { return m_selected; }
    CatalogRowState::Status shownStatus() const { return m_status; }
    // The firmware rows by title key ("premium.inspector.build", ...).
    InspectorInfoRow* infoRow(const QString& titleKey) const;
    QWidget* notesRow() const { return m_notes; }
    ThemedLinkButton* releaseNotesLink() const { return m_releaseNotes; }
    ThemedLinkButton* securityNotesLink() const { return m_securityNotes; }
    InspectorHistorySection* historySection() const { return m_history; }
    // Null while betas are off.
    InspectorBetasSection* betasSection() const { return m_betas; }
    QWidget* actionsSection() const { return m_actions; }
    QPushButton* pauseButton() const { return m_pause; }
    QPushButton* resumeButton() const { return m_resume; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* revealButton() const { return m_reveal; }
    QWidget* verifyingNote() const { return m_verifying; }
    QMessageBox* cancelConfirmation() const { return m_confirmation; }

    // Looks everything up again.
    void refresh();
    // The Cancel button: asks first while confirmations are on.
    void requestCancel();

    void environmentChanged() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void buildIdentity(QWidget* parent);
    void buildStatus(QWidget* parent);
    void buildFirmware(QWidget* parent);
    void buildActions(QWidget* parent);
    void refreshIdentity();
    void refreshStatus();
    void refreshFirmware();
    void refreshActions();
    void refreshBetasPresence();
    void makeRequests();
    void cancelNow();
    QColor accent() const;
    void applyProminentStyle();

    Inputs m_inputs;
    std::optional<IPSWDevice> m_device;
    CatalogRowState::Status m_status;

    QStackedWidget* m_pages;
    PremiumEmptyState* m_empty;
    QWidget* m_content;
    QWidget* m_sectionsHost;
    QWidget* m_tile;
    QLabel* m_name;
    QToolButton* m_copy;
    QWidget* m_badgeSlot;
    QWidget* m_badge = nullptr;
    ToggleSwitch* m_selected;
    InspectorCard* m_firmwareCard;
    QList<InspectorInfoRow*> m_infoRows;
    QStringList m_infoKeys;
    QWidget* m_notes;
    ThemedLinkButton* m_releaseNotes;
    ThemedLinkButton* m_securityNotes;
    std::optional<QUrl> m_releaseNotesURL;
    std::optional<QUrl> m_securityNotesURL;
    InspectorHistorySection* m_history;
    InspectorBetasSection* m_betas = nullptr;
    QWidget* m_actions;
    QPushButton* m_pause;
    QPushButton* m_resume;
    QPushButton* m_cancel;
    QPushButton* m_reveal;
    QWidget* m_verifying;
    QLabel* m_verifyingText;
    QPointer<QMessageBox> m_confirmation;
    // The accent the prominent buttons were last drawn in.
    QColor m_prominentAccent;
};
