#pragma once

#include "Diagnostics/AppUpdateManifest.h"
#include "Downloads/FullDiskAccessStatus.h"

#include <QString>

#include <functional>

class QWidget;

// Makes the content of the main window's four sheets; the root view puts each into a
// window-modal sheet that a catalogue load shields, presents one at a time and decides
// what the actions change. The welcome, setup, what's-new and update views fill this in;
// PlaceholderRootSheets stands in for each until it does.
class RootSheetFactory
{
public:
    struct SetupActions
    {
        // Setup is done: the root view records it and closes the sheet.
        std::function<void()> onFinish;
        std::function<void()> chooseCustomDownloadDirectory;
        std::function<void()> resetCustomDownloadDirectory;
        // The root view's Full Disk Access status, and the way to hand it a newer answer.
        std::function<FullDiskAccessStatus()> fullDiskAccessStatus;
        std::function<void(FullDiskAccessStatus)> setFullDiskAccessStatus;
    };

    struct UpdateActions
    {
        std::function<void()> onDownload;
        std::function<void()> onSkip;
        std::function<void()> onLater;
    };

    virtual ~RootSheetFactory() = default;

    virtual QWidget* makeWelcome(std::function<void()> onContinue) = 0;
    virtual QWidget* makeSetup(SetupActions actions) = 0;
    // `onDismiss` is the sheet's own close button (it records the version as seen).
    virtual QWidget* makeWhatsNew(const QString& version, std::function<void()> onDismiss) = 0;
    virtual QWidget* makeUpdate(const AppUpdateManifest& manifest, UpdateActions actions) = 0;
};

// A title, a line and the sheet's buttons, wired to the actions.
class PlaceholderRootSheets final : public RootSheetFactory
{
public:
    QWidget* makeWelcome(std::function<void()> onContinue) override;
    QWidget* makeSetup(SetupActions actions) override;
    QWidget* makeWhatsNew(const QString& version, std::function<void()> onDismiss) override;
    QWidget* makeUpdate(const AppUpdateManifest& manifest, UpdateActions actions) override;
};
