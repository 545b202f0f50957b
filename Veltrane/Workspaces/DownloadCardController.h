#pragma once

#include "Workspaces/DownloadTaskCard.h"

#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

class AppSettings;
class DownloadCardListModel;
class DownloadCardListView;
class TransferOperations;

// Carries out what the cards of one list ask for: the primary buttons, the selection checks
// and the action menu (a QMenu at the card's "…" button or at the click), with the cancel
// and remove confirmations while the settings ask for them. The card is looked up by its
// device when the request arrives, so a list that changed meanwhile acts on what it shows.
class DownloadCardController : public QObject
{
    Q_OBJECT

public:
    DownloadCardController(DownloadCardListView& view, TransferOperations& operations, AppSettings& settings);

    // Runs an action of the card of `identifier`; cancel and remove ask first while
    // confirmations are on. Nothing happens for a device the list does not show.
    void perform(const QString& identifier, DownloadCardAction action);
    // The card's action menu, opened at `globalRect` (its bottom left corner); returns it.
    QMenu* openMenu(const QString& identifier, const QRect& globalRect);
    // Builds the menu without opening it (its actions run the card's actions).
    QMenu* makeMenu(const DownloadTaskCard& card, QWidget* parent);

    // The confirmation shown, or null.
    QMessageBox* confirmation() const { return m_confirmation; }
    QMenu* menu() const { return m_menu; }

private:
    void run(const DownloadTaskCard& card, DownloadCardAction action);
    void confirm(const DownloadTaskCard& card, DownloadCardAction action);

    DownloadCardListView& m_view;
    TransferOperations& m_operations;
    AppSettings& m_settings;
    QPointer<QMessageBox> m_confirmation;
    QPointer<QMenu> m_menu;
};
