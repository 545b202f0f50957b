/*
 * Builds the transfers page and keeps its widgets in step with the transfer list, the selection,
 * the chosen scope and the completed-transfers setting. Construction makes the actions first, then
 * the controls that show them, then the summary, the card list and the two empty states. From then
 * on refresh() works out texts, visibility and cards from a fresh TransfersPresentation when one
 * of those inputs changes. Bulk actions go to the model or to TransferOperations, and what the
 * model then publishes leads back to refresh(). Destructive ones ask for confirmation first,
 * unless the settings turn that off.
 */
#include "Workspaces/TransfersWorkspace.h"

#include "Settings/AppSettings.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/PremiumEmptyState.h"
#include "Shell/Kit/SurfaceFrame.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/WorkspacePageViews.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"
#include "Transfers/TransferSummary.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/DownloadCardController.h"
#include "Workspaces/DownloadCardListModel.h"
#include "Workspaces/DownloadTaskCardDelegate.h"
#include "Workspaces/LinearProgressBar.h"
#include "Workspaces/TransferOperations.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using Kind = DownloadState::Kind;

namespace {

QIcon transfersIcon(SymbolName symbol, const QWidget* owner)
{
    return SymbolCatalog::icon(symbol, KitEnvironment::of(owner).primary());
}

// Appends the new button to `symbols`, the list environmentChanged() walks to redraw icons. A
// button left out of it would keep the colours of the look it was created under.
QPushButton* barButton(const QString& key, SymbolName symbol, QWidget* parent,
                       QList<std::pair<QObject*, SymbolName>>& symbols)
{
    auto* button = new QPushButton(transfersIcon(symbol, parent), L10n::tr(key), parent);
    button->setToolTip(L10n::tr(key));
    symbols.append({button, symbol});
    return button;
}

} // namespace

TransfersWorkspace::TransfersWorkspace(IPSWViewModel& model, AppSettings& settings, TransferOperations& operations,
                                       QWidget* parent)
    : QWidget(parent), m_model(model), m_settings(settings), m_operations(operations)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_page = new WorkspaceBrowserPage(L10n::tr(QStringLiteral("workspace.transfers")),
                                      L10n::tr(QStringLiteral("premium.transfers.subtitle")), settings, this);
    outer->addWidget(m_page);
    // Must come before buildControls(), which wraps each of toolbarActions() in a tool button and
    // compares them with m_manage; until this call those pointers are null.
    buildActions();
    m_page->addControl(buildControls());
    m_page->addControl(buildSelectionBar());

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_summary = new QWidget(content);
    auto* summaryColumn = new QVBoxLayout(m_summary);
    summaryColumn->setContentsMargins(0, 0, 0, 0);
    summaryColumn->setSpacing(6);
    auto* summaryRow = new QHBoxLayout;
    summaryRow->setSpacing(6);
    m_summaryIcon = new QLabel(m_summary);
    m_summaryIcon->setPixmap(SymbolCatalog::pixmap("arrow.down.circle"_sym, KitEnvironment::of(this).secondary(), 12));
    m_summaryText = KitText::label(QString(), KitText::font(KitStyle::captionPointSize), m_summary);
    m_summaryBytes = KitText::label(QString(), KitText::font(KitStyle::captionPointSize), m_summary);
    summaryRow->addWidget(m_summaryIcon);
    summaryRow->addWidget(m_summaryText);
    summaryRow->addStretch(1);
    summaryRow->addWidget(m_summaryBytes);
    summaryColumn->addLayout(summaryRow);
    m_summaryBar = new LinearProgressBar(m_summary);
    summaryColumn->addWidget(m_summaryBar);
    column->addWidget(m_summary);

    m_cards = new DownloadCardListModel(this);
    m_list = new DownloadCardListView(settings, m_cards, content);
    m_list->setObjectName(QStringLiteral("transfers-list"));
    m_list->setAccessibleName(L10n::tr(QStringLiteral("workspace.transfers")));
    column->addWidget(m_list, 1);
    m_controller = new DownloadCardController(*m_list, operations, settings);

    m_noResults = new PremiumEmptyState(
        L10n::tr(QStringLiteral("search.no_results")), L10n::tr(QStringLiteral("premium.transfers.no_results.message")),
        "line.3.horizontal.decrease.circle"_sym, L10n::tr(QStringLiteral("filters.reset")), [this] { resetFilters(); },
        content);
    m_noResults->setMinimumHeight(400);
    // This state gets no action, unlike the one above: it shows only when there are no transfers
    // at all under the widest scope, so there is no filter to reset.
    m_empty = new PremiumEmptyState(L10n::tr(QStringLiteral("premium.transfers.empty.title")),
                                    L10n::tr(QStringLiteral("premium.transfers.empty.message")),
                                    "arrow.down.circle"_sym, std::nullopt, nullptr, content);
    m_empty->setMinimumHeight(400);
    column->addWidget(m_noResults);
    column->addWidget(m_empty);
    column->addStretch(0);
    m_page->addFillingContent(content);

    connect(&model, &IPSWViewModel::publishedValueChanged, this, [this](PublishedProperty property) {
        // The page draws on just these two published values, so changes to other properties of the
        // model cost no rebuild of the cards.
        if (property == PublishedProperty::downloadTasks || property == PublishedProperty::selectedManagedDownloadIDs)
            refresh();
    });
    connect(&settings, &AppSettings::showCompletedTransfersChanged, this, &TransfersWorkspace::refresh);
    // The segments, the selection count and the two clear actions were created without text, so
    // this first pass is what labels them.
    refresh();
}

QWidget* TransfersWorkspace::buildControls()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* segments = new QWidget(row);
    segments->setMaximumWidth(690);
    segments->setAccessibleName(L10n::tr(QStringLiteral("premium.transfers.filter")));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_scopes = new QButtonGroup(this);
    m_scopes->setExclusive(true);
    for (TransferScope scope : TransferScopes::allCases()) {
        auto* button = new QPushButton(segments);
        button->setCheckable(true);
        button->setObjectName(QStringLiteral("scope-") + TransferScopes::rawValue(scope));
        // The enum value doubles as the button id, from 0 for all to 4 for failed. scopeButton()
        // and the idClicked handler rely on that mapping to go from scope to button and back.
        m_scopes->addButton(button, int(scope));
        segmentRow->addWidget(button);
    }
    // Checked directly instead of through setScope(): it matches the initial m_scope, and
    // refresh() can't run yet because the summary and the card list don't exist at this point.
    m_scopes->button(int(TransferScope::all))->setChecked(true);
    // idClicked reports clicks only, not setChecked(), so setScope() can check a button itself
    // without being called again from here.
    connect(m_scopes, &QButtonGroup::idClicked, this, [this](int id) { setScope(TransferScope(id)); });
    layout->addWidget(segments);
    layout->addStretch(1);
    for (QAction* action : toolbarActions()) {
        auto* button = new QToolButton(row);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        if (action == m_manage) {
            // The manage action has no triggered handler of its own, only a menu, so a click has
            // to open that menu at once. The style sheet drops the arrow Qt would draw beside the
            // icon.
            button->setPopupMode(QToolButton::InstantPopup);
            button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
        }
        layout->addWidget(button);
    }
    return row;
}

QWidget* TransfersWorkspace::buildSelectionBar()
{
    auto* bar = new PremiumSurface(14, this);
    m_selectionBar = bar;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(13, 9, 13, 9);
    row->setSpacing(12);
    m_selectionIcon = new QLabel(bar);
    m_selectionIcon->setPixmap(
        SymbolCatalog::pixmap("checkmark.circle.fill"_sym, KitEnvironment::of(this).accent(), 16));
    m_selectionCount = KitText::label(QString(), KitText::font(KitStyle::calloutPointSize, QFont::DemiBold), bar);
    m_pauseSelected = barButton(QStringLiteral("premium.transfers.pause_selected"), "pause.fill"_sym, bar, m_symbols);
    m_cancelSelected = barButton(QStringLiteral("premium.transfers.cancel_selected"), "xmark"_sym, bar, m_symbols);
    m_removeSelected = barButton(QStringLiteral("premium.transfers.remove_selected"), "trash"_sym, bar, m_symbols);
    m_deselect = new QToolButton(bar);
    m_deselect->setIcon(transfersIcon("xmark.circle"_sym, bar));
    m_symbols.append({m_deselect, "xmark.circle"_sym});
    m_deselect->setToolTip(L10n::tr(QStringLiteral("premium.transfers.deselect_all")));
    m_deselect->setAccessibleName(m_deselect->toolTip());
    row->addWidget(m_selectionIcon);
    row->addWidget(m_selectionCount);
    row->addStretch(1);
    row->addWidget(m_pauseSelected);
    row->addWidget(m_cancelSelected);
    row->addWidget(m_removeSelected);
    row->addWidget(m_deselect);
    // The selection is read at the moment of the click, through a new presentation, so the handler
    // needs no copy that could go stale between refreshes.
    connect(m_pauseSelected, &QPushButton::clicked, this,
            [this] { m_operations.pauseTransfers(presentation().selectedDevices()); });
    connect(m_cancelSelected, &QPushButton::clicked, this, &TransfersWorkspace::requestCancelSelected);
    connect(m_removeSelected, &QPushButton::clicked, this, &TransfersWorkspace::requestRemoveSelected);
    connect(m_deselect, &QToolButton::clicked, this, [this] { m_model.setSelectedManagedDownloadIDs({}); });
    return bar;
}

// Creates the page's actions and connects them. Actions from `make` belong to the page and those
// from addAction() to the menu, which the page owns too, so the raw pointers kept in m_symbols
// last as long as the page does.
void TransfersWorkspace::buildActions()
{
    const auto make = [this](SymbolName symbol, const QString& key) {
        auto* action = new QAction(transfersIcon(symbol, this), L10n::tr(key), this);
        action->setToolTip(L10n::tr(key));
        m_symbols.append({action, symbol});
        return action;
    };
    m_selectToggle = make("checklist"_sym, QStringLiteral("premium.transfers.select_all"));
    m_resumeAll = make("play.fill"_sym, QStringLiteral("download.resume_all"));
    m_pauseAll = make("pause.fill"_sym, QStringLiteral("download.pause_all"));
    m_retryFailed = make("arrow.counterclockwise"_sym, QStringLiteral("download.retry_all"));
    m_manage = make("ellipsis.circle"_sym, QStringLiteral("premium.transfers.manage"));
    m_manageMenu = new QMenu(this);
    m_clearFailed = m_manageMenu->addAction(transfersIcon("xmark.bin"_sym, this), QString());
    m_clearCompleted = m_manageMenu->addAction(transfersIcon("checkmark.circle"_sym, this), QString());
    m_symbols.append({m_clearFailed, "xmark.bin"_sym});
    m_symbols.append({m_clearCompleted, "checkmark.circle"_sym});
    m_manageMenu->addSeparator();
    m_showCompleted = m_manageMenu->addAction(L10n::tr(QStringLiteral("premium.transfers.show_completed")));
    m_showCompleted->setCheckable(true);
    m_manageMenu->addSeparator();
    // Left out of m_symbols on purpose of its colour: the icon is drawn in the fixed red, and
    // environmentChanged() would repaint it in the primary colour.
    m_cancelAll = m_manageMenu->addAction(SymbolCatalog::icon("xmark.octagon"_sym, KitStyle::red()),
                                          L10n::tr(QStringLiteral("download.cancel_all")));
    m_manage->setMenu(m_manageMenu);

    connect(m_selectToggle, &QAction::triggered, this, &TransfersWorkspace::toggleSelectAll);
    connect(m_resumeAll, &QAction::triggered, this, [this] { m_operations.resumeAllTransfers(); });
    connect(m_pauseAll, &QAction::triggered, this, [this] { m_operations.pauseAllTransfers(); });
    connect(m_retryFailed, &QAction::triggered, this, [this] { m_operations.retryFailedTransfers(); });
    connect(m_clearFailed, &QAction::triggered, this, [this] { m_operations.clearFailedTransfers(); });
    connect(m_clearCompleted, &QAction::triggered, this, [this] { m_operations.clearCompletedTransfers(); });
    connect(m_showCompleted, &QAction::toggled, this, [this](bool on) {
        // Writes only a real change. The setting's own signal runs refresh(), which sets this
        // check mark again, so the comparison helps keep the two from feeding each other.
        if (m_settings.showCompletedTransfers() != on)
            m_settings.setShowCompletedTransfers(on);
    });
    connect(m_cancelAll, &QAction::triggered, this, &TransfersWorkspace::requestCancelAll);
}

// Redraws the icons and colours that were fixed when the widgets were made. It uses the labels the
// constructor creates, so it must not run before construction is done.
void TransfersWorkspace::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    for (const auto& [object, symbol] : m_symbols) {
        const QIcon icon = SymbolCatalog::icon(symbol, environment.primary());
        // QAction and QAbstractButton each have their own setIcon() and share only QObject as a
        // base, hence the cast to find out which one an entry is.
        if (auto* action = qobject_cast<QAction*>(object))
            action->setIcon(icon);
        else if (auto* button = qobject_cast<QAbstractButton*>(object))
            button->setIcon(icon);
    }
    m_selectionIcon->setPixmap(SymbolCatalog::pixmap("checkmark.circle.fill"_sym, environment.accent(), 16));
    m_summaryIcon->setPixmap(SymbolCatalog::pixmap("arrow.down.circle"_sym, environment.secondary(), 12));
    KitText::setColor(m_summaryText, environment.secondary());
    KitText::setColor(m_summaryBytes, environment.secondary());
}

QList<QAction*> TransfersWorkspace::toolbarActions() const
{
    return {m_selectToggle, m_resumeAll, m_pauseAll, m_retryFailed, m_manage};
}

QAbstractButton* TransfersWorkspace::scopeButton(TransferScope scope) const
{
    return m_scopes->button(int(scope));
}

void TransfersWorkspace::setScope(TransferScope scope)
{
    // Brings the segments in line when the scope is set from code, as resetFilters() does. After a
    // click the button is already checked and this does nothing; the exclusive group unchecks the
    // previous one.
    if (QAbstractButton* button = scopeButton(scope); button && !button->isChecked())
        button->setChecked(true);
    if (m_scope == scope)
        return;
    m_scope = scope;
    refresh();
}

// Computed anew on each call from the current model, settings and scope. The only thing carried
// over is m_nameKeys, the cache of sort keys, which is mutable so that this can stay const.
TransfersPresentation TransfersWorkspace::presentation() const
{
    return TransfersPresentation(m_model.downloadTasks(), m_model.selectedManagedDownloadIDs(), m_scope,
                                 m_settings.showCompletedTransfers(), &m_nameKeys);
}

void TransfersWorkspace::refresh()
{
    // One snapshot serves the whole pass, so the counts, the buttons and the cards agree with each
    // other. The summary below it covers the full transfer list, whatever the scope.
    const TransfersPresentation shown = presentation();
    const TransferSummary summary(m_model.downloadTasks());

    // The counts ignore the completed-transfers setting. With 2 downloading and 3 hidden completed
    // tasks, the segment for all says 5 while the list shows 2 cards.
    for (TransferScope scope : TransferScopes::allCases()) {
        scopeButton(scope)->setText(L10n::tr(QStringLiteral("premium.transfers.scope_segment %@ %lld"),
                                             L10n::tr(TransferScopes::titleKey(scope)), shown.taskCount(scope)));
    }

    // Counts only selected devices that are listed and selectable. With 5 devices selected in the
    // model, 2 of them listed under the current scope, the bar says 2; with none listed it
    // disappears.
    const int selected = shown.selectedCount();
    m_selectionBar->setVisible(selected > 0);
    m_selectionCount->setText(
        L10n::trPlural(QStringLiteral("premium.transfers.selected_format"), qint64(selected), selected));
    m_pauseSelected->setEnabled(shown.pausableSelectedCount() > 0);
    m_cancelSelected->setEnabled(shown.cancellableSelectedCount() > 0);

    const bool anySelectable = shown.selectableCount() > 0;
    const bool allSelected = shown.allSelected();
    m_selectToggle->setVisible(anySelectable);
    const QString toggleKey =
        allSelected ? QStringLiteral("premium.transfers.deselect_all") : QStringLiteral("premium.transfers.select_all");
    m_selectToggle->setText(L10n::tr(toggleKey));
    m_selectToggle->setToolTip(L10n::tr(toggleKey));
    // One pass over the list for the toolbar (the summary's device lists are sorted by name,
    // far more than a yes or no needs).
    int failed = 0;
    int completed = 0;
    bool hasPaused = false;
    bool hasActive = false;
    bool hasCancellable = false;
    // Looks at every task, not just the listed ones, because these actions work on the whole list.
    // Verifying counts as active but not as cancellable: with a single verifying task, pause all
    // is visible while cancel all is disabled. With 2 failed and 1 paused, resume all and retry
    // show, pause all is hidden and cancel all is enabled.
    for (const DeviceDownloadTask& task : m_model.downloadTasks()) {
        const DownloadState::Kind kind = task.state.kind();
        failed += kind == Kind::failed ? 1 : 0;
        completed += kind == Kind::completed ? 1 : 0;
        hasPaused = hasPaused || kind == Kind::paused;
        hasActive = hasActive || kind == Kind::downloading || kind == Kind::queued || kind == Kind::verifying;
        hasCancellable = hasCancellable || kind == Kind::downloading || kind == Kind::queued || kind == Kind::paused;
    }
    m_resumeAll->setVisible(hasPaused);
    m_pauseAll->setVisible(hasActive);
    m_retryFailed->setVisible(failed >= 1);
    m_clearFailed->setText(L10n::tr(QStringLiteral("premium.transfers.clear_failed_count"), failed));
    m_clearFailed->setEnabled(failed >= 1);
    m_clearCompleted->setText(L10n::tr(QStringLiteral("download.clear_completed_count"), completed));
    m_clearCompleted->setEnabled(completed >= 1);
    {
        // Keeps the toggled handler from running while the check mark merely mirrors the setting;
        // the blocker's scope ends right after the call, so user toggles still get through.
        const QSignalBlocker quiet(m_showCompleted);
        m_showCompleted->setChecked(m_settings.showCompletedTransfers());
    }
    m_cancelAll->setEnabled(hasCancellable);

    m_summary->setVisible(hasActive);
    m_summaryText->setText(summary.overallProgressSummary());
    m_summaryBytes->setText(summary.transferByteSummary());
    m_summaryBar->setValue(summary.overallTransferProgress());

    QList<DownloadTaskCard> cards;
    cards.reserve(shown.visibleTasks().size());
    const QSet<QString>& selection = m_model.selectedManagedDownloadIDs();
    for (const DeviceDownloadTask& task : shown.visibleTasks())
        cards.append(DownloadTaskCard::forTask(task, selection.contains(task.device.identifier), true));
    m_cards->setCards(std::move(cards));

    // Exactly one of the list and the two empty states is visible. An empty transfer list under
    // all shows m_empty, but under failed it shows m_noResults. So does the scope all when its
    // only tasks are completed and hidden, where the reset action brings them back.
    const bool listed = !shown.visibleTasks().isEmpty();
    const bool nothingAtAll = m_scope == TransferScope::all && m_model.downloadTasks().isEmpty();
    m_list->setVisible(listed);
    m_noResults->setVisible(!listed && !nothingAtAll);
    m_empty->setVisible(!listed && nothingAtAll);
}

// Deselecting clears the whole selection, devices outside the current scope included, whereas
// selecting covers only the listed selectable ones. allSelected() is also true with nothing to
// select, so a call in that state clears the selection; refresh() hides the action then.
void TransfersWorkspace::toggleSelectAll()
{
    const TransfersPresentation shown = presentation();
    if (shown.allSelected())
        m_model.setSelectedManagedDownloadIDs({});
    else
        m_operations.selectTransfers(shown.selectableDevices());
}

// Undoes both things that can empty the list while transfers exist: the scope and the hiding of
// completed tasks.
void TransfersWorkspace::resetFilters()
{
    setScope(TransferScope::all);
    m_settings.setShowCompletedTransfers(true);
}

void TransfersWorkspace::requestCancelSelected()
{
    // The devices are looked up when the lambda runs, which may be well after the dialog opened,
    // so a selection changed meanwhile is the one acted on.
    const auto cancel = [this] { m_operations.cancelTransfers(presentation().selectedDevices()); };
    if (!m_settings.confirmDestructiveActions()) {
        cancel();
        return;
    }
    // The message counts only the devices whose download can be cancelled, though the operation is
    // handed every selected device.
    confirm(QStringLiteral("premium.transfers.cancel_selected.title"),
            L10n::trPlural(QStringLiteral("premium.transfers.cancel_selected.message"),
                           qint64(presentation().cancellableSelectedCount()),
                           presentation().cancellableSelectedCount()),
            QStringLiteral("premium.transfers.cancel_selected"), cancel);
}

void TransfersWorkspace::requestRemoveSelected()
{
    const auto remove = [this] { m_operations.removeTransfers(presentation().selectedDevices()); };
    if (!m_settings.confirmDestructiveActions()) {
        remove();
        return;
    }
    // Here the message counts every selected device, since removal isn't limited to cancellable
    // downloads.
    confirm(QStringLiteral("premium.transfers.remove_selected.title"),
            L10n::trPlural(QStringLiteral("premium.transfers.remove_selected.message"),
                           qint64(presentation().selectedDevices().size()), presentation().selectedDevices().size()),
            QStringLiteral("premium.transfers.remove_selected"), remove);
}

void TransfersWorkspace::requestCancelAll()
{
    const auto cancelAll = [this] { m_operations.cancelAllTransfers(); };
    if (!m_settings.confirmDestructiveActions()) {
        cancelAll();
        return;
    }
    confirm(QStringLiteral("confirm.cancel_all.title"), L10n::tr(QStringLiteral("confirm.cancel_all.message")),
            QStringLiteral("download.cancel_all"), cancelAll);
}

// Shows a question without blocking: open() returns at once, and `action` runs later, only if the
// destructive button is clicked. Callers must therefore pass a callable that holds no references
// to their locals.
void TransfersWorkspace::confirm(const QString& titleKey, const QString& message, const QString& actionKey,
                                 std::function<void()> action)
{
    // At most one confirmation is open at a time. Closing the earlier one doesn't click its
    // destructive button, so its action is dropped.
    if (m_confirmation)
        m_confirmation->close();
    auto* dialog = new QMessageBox(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setIcon(QMessageBox::Warning);
    dialog->setText(L10n::tr(titleKey));
    dialog->setInformativeText(message);
    QPushButton* destructive = dialog->addButton(L10n::tr(actionKey), QMessageBox::DestructiveRole);
    QPushButton* keep = dialog->addButton(L10n::tr(QStringLiteral("premium.dialog.keep")), QMessageBox::RejectRole);
    // Both Return and Escape lead to the harmless choice; the destructive one has to be picked
    // deliberately.
    dialog->setDefaultButton(keep);
    dialog->setEscapeButton(keep);
    connect(destructive, &QPushButton::clicked, this, std::move(action));
    // A QPointer, because the dialog deletes itself on close; confirmation() then gives null
    // instead of a dangling pointer.
    m_confirmation = dialog;
    dialog->open();
}
