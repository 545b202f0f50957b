/*
 * Supplies the main window's sheets, handing welcome and setup on to another factory and creating
 * the other two here. That factory, the update source and the revealer are held by reference and
 * must outlive this object.
 */
#include "Shell/UpdateRootSheets.h"

#include "Update/Views/UpdateAvailableSheet.h"

UpdateRootSheets::UpdateRootSheets(RootSheetFactory& onboarding, UpdateViewSource& updates, FileRevealing& revealer,
                                   QString notesPath)
    : m_onboarding(onboarding), m_updates(updates), m_revealer(revealer), m_notesPath(std::move(notesPath))
{
}

QWidget* UpdateRootSheets::makeWelcome(std::function<void()> onContinue)
{
    return m_onboarding.makeWelcome(std::move(onContinue));
}

QWidget* UpdateRootSheets::makeSetup(SetupActions actions)
{
    return m_onboarding.makeSetup(std::move(actions));
}

QWidget* UpdateRootSheets::makeWhatsNew(const QString& version, std::function<void()> onDismiss)
{
    // No parent is passed, so the caller has to take charge of the sheet.
    return new WhatsNewSheet(version, std::move(onDismiss), m_notesPath);
}

QWidget* UpdateRootSheets::makeUpdate(const AppUpdateManifest& manifest, UpdateActions actions)
{
    // Filled by position: download, skip, later.
    UpdateAvailableSheet::Actions sheetActions{std::move(actions.onDownload), std::move(actions.onSkip),
                                               std::move(actions.onLater)};
    return new UpdateAvailableSheet(manifest, std::move(sheetActions), m_updates, m_revealer);
}
