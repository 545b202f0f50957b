#pragma once

#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/SymbolName.h"
#include "Workspaces/TransfersPresentation.h"

#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class AppSettings;
class DownloadCardController;
class DownloadCardListModel;
class DownloadCardListView;
class IPSWViewModel;
class LinearProgressBar;
class PremiumEmptyState;
class QAbstractButton;
class QAction;
class QButtonGroup;
class QLabel;
class QPushButton;
class QToolButton;
class TransferOperations;
class WorkspaceBrowserPage;

// The transfers page: the scope segments with their counts, the selection bar with its bulk
// actions, the overall progress while anything runs, one card per listed download (one
// list view over a DownloadCardListModel) and the page's actions (select all, resume all,
// pause all, retry failed and the manage menu). It keeps only its scope and its open
// confirmation; the transfer list and the selection are the model's, and a change of either
// updates the controls in place.
class TransfersWorkspace : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    TransfersWorkspace(IPSWViewModel& model, AppSettings& settings, TransferOperations& operations,
                       QWidget* parent = nullptr);

    TransferScope scope() const { return m_scope; }
    void setScope(TransferScope scope);
    TransfersPresentation presentation() const;
    void environmentChanged() override;

    // --- Parts, for the window and the tests ---------------------------------------------
    WorkspaceBrowserPage* page() const { return m_page; }
    QAbstractButton* scopeButton(TransferScope scope) const;
    QWidget* selectionBar() const { return m_selectionBar; }
    QLabel* selectionCountLabel() const { return m_selectionCount; }
    QPushButton* pauseSelectedButton() const { return m_pauseSelected; }
    QPushButton* cancelSelectedButton() const { return m_cancelSelected; }
    QPushButton* removeSelectedButton() const { return m_removeSelected; }
    QToolButton* deselectButton() const { return m_deselect; }
    QWidget* summary() const { return m_summary; }
    DownloadCardListView* list() const { return m_list; }
    DownloadCardListModel* cards() const { return m_cards; }
    DownloadCardController* cardController() const { return m_controller; }
    PremiumEmptyState* noResultsState() const { return m_noResults; }
    PremiumEmptyState* emptyState() const { return m_empty; }
    // The page's actions in toolbar order: select toggle, resume all, pause all, retry
    // failed, manage (its menu holds the rest).
    QList<QAction*> toolbarActions() const;
    QAction* selectToggleAction() const { return m_selectToggle; }
    QAction* resumeAllAction() const { return m_resumeAll; }
    QAction* pauseAllAction() const { return m_pauseAll; }
    QAction* retryFailedAction() const { return m_retryFailed; }
    QMenu* manageMenu() const { return m_manageMenu; }
    QAction* clearFailedAction() const { return m_clearFailed; }
    QAction* clearCompletedAction() const { return m_clearCompleted; }
    QAction* showCompletedAction() const { return m_showCompleted; }
    QAction* cancelAllAction() const { return m_cancelAll; }
    // The confirmation shown, or null.
    QMessageBox* confirmation() const { return m_confirmation; }

    // The bar's and the menu's destructive actions (with their confirmations).
    void requestCancelSelected();
    void requestRemoveSelected();
    void requestCancelAll();
    void toggleSelectAll();
    void resetFilters();

private:
    QWidget* buildControls();
    QWidget* buildSelectionBar();
    void buildActions();
    void refresh();
    void confirm(const QString& titleKey, const QString& message, const QString& actionKey,
                 std::function<void()> action);

    IPSWViewModel& m_model;
    AppSettings& m_settings;
    TransferOperations& m_operations;
    TransferScope m_scope = TransferScope::all;

    WorkspaceBrowserPage* m_page = nullptr;
    QButtonGroup* m_scopes = nullptr;
    QWidget* m_selectionBar = nullptr;
    QLabel* m_selectionIcon = nullptr;
    QLabel* m_selectionCount = nullptr;
    QPushButton* m_pauseSelected = nullptr;
    QPushButton* m_cancelSelected = nullptr;
    QPushButton* m_removeSelected = nullptr;
    QToolButton* m_deselect = nullptr;
    QWidget* m_summary = nullptr;
    QLabel* m_summaryIcon = nullptr;
    QLabel* m_summaryText = nullptr;
    QLabel* m_summaryBytes = nullptr;
    LinearProgressBar* m_summaryBar = nullptr;
    DownloadCardListModel* m_cards = nullptr;
    DownloadCardListView* m_list = nullptr;
    DownloadCardController* m_controller = nullptr;
    PremiumEmptyState* m_noResults = nullptr;
    PremiumEmptyState* m_empty = nullptr;
    QAction* m_selectToggle = nullptr;
    QAction* m_resumeAll = nullptr;
    QAction* m_pauseAll = nullptr;
    QAction* m_retryFailed = nullptr;
    QAction* m_manage = nullptr;
    QMenu* m_manageMenu = nullptr;
    QAction* m_clearFailed = nullptr;
    QAction* m_clearCompleted = nullptr;
    QAction* m_showCompleted = nullptr;
    QAction* m_cancelAll = nullptr;
    QPointer<QMessageBox> m_confirmation;
    // The symbols of the page's icons, drawn again in the colours of a new look.
    QList<std::pair<QObject*, SymbolName>> m_symbols;
    // Kept for the page's life: names are few and a progress tick sorts the list again.
    mutable TransfersPresentation::NameKeys m_nameKeys;
};
