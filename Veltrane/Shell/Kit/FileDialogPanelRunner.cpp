/*
 * Runs an open-panel request as a blocking file dialog and gives back the first chosen URL, or
 * nothing when the dialog is dismissed. exec() spins its own event loop, so openDialog() and
 * cancelModal() can be called while runModal() is still on the stack; m_open is what they share
 * with it, set just before that loop and cleared right after.
 */
#include "Shell/Kit/FileDialogPanelRunner.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>

std::optional<QUrl> FileDialogPanelRunner::runModal(const OpenPanelRequest& request)
{
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The widget dialog has no message area: the title names the task, the message is the
    // dialog's tooltip.
    dialog.setWindowTitle(request.title.isEmpty() ? request.message : request.title);
    dialog.setToolTip(request.message);
    if (!request.directory.isEmpty())
        dialog.setDirectory(request.directory);
    if (request.canChooseDirectories && !request.canChooseFiles) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    dialog.setOption(QFileDialog::ReadOnly, !request.canCreateDirectories);
    // The patterns form one filter: "*.a" and "*.b" become "*.a *.b", which shows both kinds at
    // once instead of two entries to switch between.
    if (!request.nameFilters.isEmpty())
        dialog.setNameFilter(request.nameFilters.join(u' '));
    m_open = &dialog;
    const int answer = dialog.exec();
    m_open = nullptr;
    const QList<QUrl> chosen = dialog.selectedUrls();
    if (answer != QDialog::Accepted || chosen.isEmpty())
        return std::nullopt;
    return chosen.first();
}

QFileDialog* FileDialogPanelRunner::openDialog() const
{
    return m_open;
}

void FileDialogPanelRunner::cancelModal()
{
    // Rejecting makes exec() return, so the waiting runModal() answers with no URL. With no dialog
    // up this does nothing.
    if (m_open)
        m_open->reject();
}

void clearWindowFocus()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // A window remembers its focus widget even while inactive, so background windows are
        // covered too.
        QWidget* focused = window->focusWidget();
        if (focused && focused != window)
            focused->clearFocus();
    }
}
