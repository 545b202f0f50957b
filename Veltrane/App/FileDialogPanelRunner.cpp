/*
 * Turns an open-panel request into a modal QFileDialog and the answer into one URL, or nothing.
 * While exec() runs its own event loop, m_open points at the stack dialog, which lets
 * cancelModal() reject it from inside that loop.
 */
#include "App/FileDialogPanelRunner.h"

#include <QFileDialog>

std::optional<QUrl> FileDialogPanelRunner::runModal(const OpenPanelRequest& request)
{
    QFileDialog dialog;
    dialog.setWindowTitle(request.title);
    dialog.setLabelText(QFileDialog::LookIn, request.message);
    if (!request.directory.isEmpty())
        dialog.setDirectory(request.directory);
    if (request.canChooseDirectories && !request.canChooseFiles) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    dialog.setOption(QFileDialog::ReadOnly, !request.canCreateDirectories);
    m_open = &dialog;
    const int answer = dialog.exec();
    m_open = nullptr;
    const QList<QUrl> chosen = dialog.selectedUrls();
    // A rejected dialog can still report a selection, so the list alone does not prove acceptance.
    if (answer != QDialog::Accepted || chosen.isEmpty())
        return std::nullopt;
    return chosen.first();
}

void FileDialogPanelRunner::cancelModal()
{
    if (m_open)
        m_open->reject();
}
