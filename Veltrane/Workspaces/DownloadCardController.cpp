/*
 * Turns the card delegate's signals into calls on the transfer operations. A request names its
 * device only; perform() finds the card and either hands it to run() or, for a destructive action,
 * to confirm(). Menu entries come back through perform(), so a cancel picked from the menu is
 * confirmed like any other. The dialog's destructive button looks the card up again and goes
 * straight to run().
 */
#include "Workspaces/DownloadCardController.h"

#include "Settings/AppSettings.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/L10n/L10n.h"
#include "Workspaces/DownloadCardListModel.h"
#include "Workspaces/DownloadTaskCardDelegate.h"
#include "Workspaces/TransferOperations.h"

#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

// The view is the QObject parent, so the controller is deleted with it. The operations and the
// settings are held by reference and must outlive it.
DownloadCardController::DownloadCardController(DownloadCardListView& view, TransferOperations& operations,
                                               AppSettings& settings)
    : QObject(&view), m_view(view), m_operations(operations), m_settings(settings)
{
    connect(view.cardDelegate(), &DownloadTaskCardDelegate::actionRequested, this, &DownloadCardController::perform);
    connect(view.cardDelegate(), &DownloadTaskCardDelegate::menuRequested, this,
            [this](const QString& identifier, const QRect& rect) { openMenu(identifier, rect); });
}

void DownloadCardController::perform(const QString& identifier, DownloadCardAction action)
{
    const int row = m_view.cardModel()->rowOf(identifier);
    if (row < 0)
        return;
    const DownloadTaskCard card = m_view.cardModel()->card(row);
    if ((action == DownloadCardAction::cancel || action == DownloadCardAction::remove)
        && m_settings.confirmDestructiveActions()) {
        confirm(card, action);
        return;
    }
    run(card, action);
}

void DownloadCardController::run(const DownloadTaskCard& card, DownloadCardAction action)
{
    switch (action) {
    case DownloadCardAction::toggleSelection: m_operations.toggleTransferSelection(card.device.identifier); break;
    case DownloadCardAction::pause: m_operations.pauseDownload(card.device); break;
    case DownloadCardAction::resume: m_operations.resumeDownload(card.device); break;
    case DownloadCardAction::enqueue: m_operations.enqueueDownload(card.device); break;
    case DownloadCardAction::cancel: m_operations.cancelDownload(card.device); break;
    case DownloadCardAction::remove: m_operations.removeDownload(card.device); break;
    case DownloadCardAction::showInFinder:
        // Only a completed state is asked for its file. A menu may have been opened in another
        // state, since entries fire with the card as it is at the click.
        if (card.state.is(DownloadState::Kind::completed))
            m_operations.revealFile(card.state.url());
        break;
    case DownloadCardAction::copyIdentifier: m_operations.copyText(card.device.identifier); break;
    case DownloadCardAction::copyDownloadURL:
        // downloadURL() serves as the check that a task with a usable address exists; the text
        // copied is the task's own string, not the parsed form.
        if (const std::optional<QUrl> url = card.downloadURL())
            m_operations.copyText(card.task->firmware.url);
        break;
    }
}

void DownloadCardController::confirm(const DownloadTaskCard& card, DownloadCardAction action)
{
    // One question at a time: a new request closes the one still open. The QPointer turns null by
    // itself once WA_DeleteOnClose has deleted a dialog.
    if (m_confirmation)
        m_confirmation->close();
    const bool cancelling = action == DownloadCardAction::cancel;
    auto* dialog = new QMessageBox(m_view.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setIcon(QMessageBox::Warning);
    dialog->setText(L10n::tr(cancelling ? QStringLiteral("premium.confirm.cancel.title")
                                        : QStringLiteral("premium.confirm.remove.title")));
    dialog->setInformativeText(L10n::tr(cancelling ? QStringLiteral("premium.confirm.cancel.message")
                                                   : QStringLiteral("premium.confirm.remove.message")));
    QPushButton* destructive =
        dialog->addButton(L10n::tr(cancelling ? QStringLiteral("download.cancel") : QStringLiteral("download.remove")),
                          QMessageBox::DestructiveRole);
    QPushButton* keep = dialog->addButton(L10n::tr(QStringLiteral("premium.dialog.keep")), QMessageBox::RejectRole);
    // Both Return and Escape land on keeping the download, so a reflex key press destroys nothing.
    dialog->setDefaultButton(keep);
    dialog->setEscapeButton(keep);
    const QString identifier = card.device.identifier;
    // Captures the identifier rather than the card, which may change while the question is open;
    // if the device has left the list, nothing happens. Calls run(), because perform() would ask
    // again.
    connect(destructive, &QPushButton::clicked, this, [this, identifier, action] {
        const int row = m_view.cardModel()->rowOf(identifier);
        if (row >= 0)
            run(m_view.cardModel()->card(row), action);
    });
    m_confirmation = dialog;
    // open() returns at once, so the answer arrives only through the button's signal.
    dialog->open();
}

QMenu* DownloadCardController::makeMenu(const DownloadTaskCard& card, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const KitEnvironment environment = KitEnvironment::of(&m_view);
    const QString identifier = card.device.identifier;
    for (const DownloadCardMenuItem& item : card.menuItems()) {
        switch (item.kind) {
        case DownloadCardMenuItem::Kind::divider: menu->addSeparator(); break;
        case DownloadCardMenuItem::Kind::text: {
            QAction* text = menu->addAction(L10n::tr(item.key));
            // A disabled entry serves as a plain line of text that cannot be triggered.
            text->setEnabled(false);
            break;
        }
        case DownloadCardMenuItem::Kind::action: {
            const QColor tint = item.destructive ? KitStyle::red() : environment.primary();
            QAction* entry = menu->addAction(SymbolCatalog::icon(item.symbol, tint), L10n::tr(item.key));
            // The untranslated key identifies the entry whatever language its text is in.
            entry->setObjectName(item.key);
            const DownloadCardAction action = item.action;
            connect(entry, &QAction::triggered, this, [this, identifier, action] { perform(identifier, action); });
            break;
        }
        }
    }
    return menu;
}

QMenu* DownloadCardController::openMenu(const QString& identifier, const QRect& globalRect)
{
    const int row = m_view.cardModel()->rowOf(identifier);
    if (row < 0)
        return nullptr;
    if (m_menu)
        m_menu->close();
    QMenu* menu = makeMenu(m_view.cardModel()->card(row), &m_view);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The QPointer clears itself when the closed menu is deleted. popup() does not wait, so the
    // returned menu is still open and deletes itself later.
    m_menu = menu;
    menu->popup(globalRect.bottomLeft());
    return menu;
}
