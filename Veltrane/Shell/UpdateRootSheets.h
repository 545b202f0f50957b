#pragma once

#include "Shell/RootSheetFactory.h"
#include "Update/Views/WhatsNewSheet.h"

class FileRevealing;
class UpdateViewSource;

// The main window's what's-new and update sheets; the welcome and setup sheets come from
// the factory it is given.
class UpdateRootSheets final : public RootSheetFactory
{
public:
    UpdateRootSheets(RootSheetFactory& onboarding, UpdateViewSource& updates, FileRevealing& revealer,
                     QString notesPath = WhatsNewSheet::defaultNotesPath());

    QWidget* makeWelcome(std::function<void()> onContinue) override;
    QWidget* makeSetup(SetupActions actions) override;
    QWidget* makeWhatsNew(const QString& version, std::function<void()> onDismiss) override;
    QWidget* makeUpdate(const AppUpdateManifest& manifest, UpdateActions actions) override;

private:
    RootSheetFactory& m_onboarding;
    UpdateViewSource& m_updates;
    FileRevealing& m_revealer;
    QString m_notesPath;
};
