/*
 * Builds the activity page and turns the model's log into timeline rows. The constructor creates
 * the widgets once; after that a new scope, a new search text or a published log change leads to
 * refresh(), which filters the log, groups it by day, flattens the days into rows and decides
 * which of three stacked views shows. Clearing goes through the model, and the rows follow when it
 * announces the new log. The confirmation box and the entry menu open without blocking and delete
 * themselves on close, so they are tracked by QPointers that then turn null.
 */
#include "Workspaces/ActivityWorkspace.h"

#include "Settings/AppSettings.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/PremiumEmptyState.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/WorkspacePageViews.h"
#include "Support/L10n/L10n.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/ActivityTimelineView.h"
#include "Workspaces/WorkspaceLocale.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

ActivityWorkspace::ActivityWorkspace(IPSWViewModel& model, AppSettings& settings, Environment environment,
                                     QWidget* parent)
    : QWidget(parent), m_model(model), m_settings(settings), m_environment(std::move(environment))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_page = new WorkspaceBrowserPage(L10n::tr(QStringLiteral("workspace.activity")),
                                      L10n::tr(QStringLiteral("premium.activity.subtitle")), settings, this);
    outer->addWidget(m_page);

    auto* controls = new QWidget(this);
    auto* controlRow = new QHBoxLayout(controls);
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRow->setSpacing(12);
    auto* segments = new QWidget(controls);
    segments->setMaximumWidth(520);
    segments->setAccessibleName(L10n::tr(QStringLiteral("premium.activity.filter")));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_scopes = new QButtonGroup(this);
    for (ActivityScope scope : ActivityScopes::allCases()) {
        auto* button = new QPushButton(L10n::tr(ActivityScopes::titleKey(scope)), segments);
        button->setCheckable(true);
        button->setObjectName(QStringLiteral("scope-") + ActivityScopes::rawValue(scope));
        // The button's id is the scope's integer value; scopeButton() and the idClicked handler
        // both rely on that to convert between the two.
        m_scopes->addButton(button, int(scope));
        segmentRow->addWidget(button);
    }
    // Matches the initial value of m_scope, so the segments and the filter agree before the first
    // click.
    m_scopes->button(int(ActivityScope::all))->setChecked(true);
    // idClicked is emitted for clicks, not for setChecked(), so setScope() can check a button
    // without being called again.
    connect(m_scopes, &QButtonGroup::idClicked, this, [this](int id) { setScope(ActivityScope(id)); });
    controlRow->addWidget(segments);
    controlRow->addStretch(1);
    // The tool button takes its icon, text and enabled state from this action, so refresh() only
    // has to enable or disable the action.
    m_clear = new QAction(SymbolCatalog::icon("trash"_sym, KitStyle::red()), L10n::tr(QStringLiteral("activity.clear")),
                          this);
    m_clear->setToolTip(L10n::tr(QStringLiteral("activity.clear")));
    connect(m_clear, &QAction::triggered, this, &ActivityWorkspace::requestClear);
    auto* clearButton = new QToolButton(controls);
    clearButton->setDefaultAction(m_clear);
    clearButton->setAutoRaise(true);
    controlRow->addWidget(clearButton);
    m_page->addControl(controls);

    // Timeline, no-results state and empty state share one column; refresh() sets their visibility
    // so that the visible one fills the page.
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    m_rows = new ActivityTimelineModel(this);
    m_timeline = new ActivityTimelineView(m_rows, content);
    m_timeline->setObjectName(QStringLiteral("activity-timeline"));
    m_timeline->setAccessibleName(L10n::tr(QStringLiteral("workspace.activity")));
    connect(m_timeline, &ActivityTimelineView::copyRequested, this, &ActivityWorkspace::openEntryMenu);
    column->addWidget(m_timeline, 1);
    m_noResults = new PremiumEmptyState(
        L10n::tr(QStringLiteral("search.no_results")), L10n::tr(QStringLiteral("premium.activity.no_results.message")),
        "line.3.horizontal.decrease.circle"_sym, L10n::tr(QStringLiteral("filters.reset")), [this] { resetFilters(); },
        content);
    m_noResults->setMinimumHeight(380);
    // Gets no action title and no callback, unlike the no-results state: resetting filters cannot
    // fill an empty log.
    m_empty = new PremiumEmptyState(L10n::tr(QStringLiteral("premium.activity.empty.title")),
                                    L10n::tr(QStringLiteral("premium.activity.empty.message")), "waveform.path.ecg"_sym,
                                    std::nullopt, nullptr, content);
    m_empty->setMinimumHeight(380);
    column->addWidget(m_noResults);
    column->addWidget(m_empty);
    m_page->addFillingContent(content);

    connect(&model, &IPSWViewModel::publishedValueChanged, this, [this](PublishedProperty property) {
        if (property == PublishedProperty::activityLog)
            refresh();
    });
    // Must stay last: it uses the rows, the timeline, both empty states and the clear action,
    // which all have to exist by now.
    refresh();
}

QAbstractButton* ActivityWorkspace::scopeButton(ActivityScope scope) const
{
    return m_scopes->button(int(scope));
}

// Reached from a segment click and from code. A click has already checked its button, while a call
// from code has not, so the button is brought in line first, even when the scope itself is
// unchanged. An unchanged scope costs no rebuild.
void ActivityWorkspace::setScope(ActivityScope scope)
{
    if (QAbstractButton* button = scopeButton(scope); button && !button->isChecked())
        button->setChecked(true);
    if (m_scope == scope)
        return;
    m_scope = scope;
    refresh();
}

void ActivityWorkspace::setSearchText(const QString& text)
{
    if (m_search == text)
        return;
    m_search = text;
    refresh();
}

// Computed from the model's current log at each call; nothing is cached, so the result cannot lag
// behind the model.
QList<ActivityLogEntry> ActivityWorkspace::filteredEntries() const
{
    return ActivityTimeline::filterEntries(m_model.activityLog(), m_scope, m_search);
}

QList<ActivityDaySection> ActivityWorkspace::daySections() const
{
    return ActivityTimeline::daySections(filteredEntries(), m_environment.zone);
}

QString ActivityWorkspace::dayTitle(const QDate& day) const
{
    // "Now" is converted to the same zone that daySections() groups by; otherwise a day could be
    // titled against the wrong date. For example, 23:30 UTC on 4 May is 01:30 on 5 May in a zone
    // two hours ahead, so today is 5 May there.
    const QDate today = m_environment.now().toTimeZone(m_environment.zone).date();
    return ActivityTimeline::dayTitle(day, today, WorkspaceLocale::current());
}

// Rebuilds all rows from the log. Each day gives a header followed by its entries: two days with
// two and one entries give five rows, in the order header, entry, entry, header, entry.
void ActivityWorkspace::refresh()
{
    const QList<ActivityDaySection> sections = daySections();
    const QLocale locale = WorkspaceLocale::current();
    QList<ActivityTimelineRow> rows;
    for (qsizetype s = 0; s < sections.size(); ++s) {
        const ActivityDaySection& section = sections.at(s);
        ActivityTimelineRow header;
        header.kind = ActivityTimelineRow::Kind::dayHeader;
        header.dayTitle = dayTitle(section.day);
        header.isFirstSection = s == 0;
        rows.append(header);
        for (qsizetype e = 0; e < section.entries.size(); ++e) {
            ActivityTimelineRow row;
            row.entry = section.entries.at(e);
            row.time = ActivityTimeline::timeText(row.entry, m_environment.zone, locale);
            row.isFirstInDay = e == 0;
            // A day with a single entry has both flags set, as its row is the first and the last
            // of the card.
            row.isLastInDay = e == section.entries.size() - 1;
            rows.append(row);
        }
    }
    m_rows->setRows(std::move(rows));
    // The unfiltered log is asked here, to tell "nothing logged" from "nothing matches": an empty
    // log shows m_empty and disables clearing, while a filled log without sections shows
    // m_noResults with its reset action.
    const bool logEmpty = m_model.activityLog().isEmpty();
    const bool shown = !sections.isEmpty();
    m_timeline->setVisible(shown);
    m_noResults->setVisible(!shown && !logEmpty);
    m_empty->setVisible(logEmpty);
    m_clear->setEnabled(!logEmpty);
}

// Clears at once when confirmations are off. Otherwise it only opens the question and returns; the
// log is emptied later, if the destructive button is clicked.
void ActivityWorkspace::requestClear()
{
    if (!m_settings.confirmDestructiveActions()) {
        clearLog();
        return;
    }
    // A question still open is closed first, so that repeated requests do not stack boxes.
    if (m_confirmation)
        m_confirmation->close();
    auto* dialog = new QMessageBox(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setIcon(QMessageBox::Warning);
    dialog->setText(L10n::tr(QStringLiteral("premium.activity.clear.title")));
    dialog->setInformativeText(L10n::tr(QStringLiteral("premium.activity.clear.message")));
    QPushButton* clear = dialog->addButton(L10n::tr(QStringLiteral("activity.clear")), QMessageBox::DestructiveRole);
    QPushButton* keep = dialog->addButton(L10n::tr(QStringLiteral("premium.dialog.keep")), QMessageBox::RejectRole);
    // Return and Escape both land on the keep button, so clearing takes a deliberate choice.
    dialog->setDefaultButton(keep);
    dialog->setEscapeButton(keep);
    connect(clear, &QPushButton::clicked, this, &ActivityWorkspace::clearLog);
    m_confirmation = dialog;
    dialog->open();
}

void ActivityWorkspace::clearLog()
{
    // The model recounts the kinds whenever its log is assigned: one refresh, no second one.
    m_model.setActivityLog({});
}

// Each setter refreshes only if its value really changes. The search text is emptied before the
// signal goes out, so a listener that passes the same text back through setSearchText() triggers
// no further rebuild.
void ActivityWorkspace::resetFilters()
{
    setScope(ActivityScope::all);
    setSearchText(QString());
    Q_EMIT searchTextReset();
}

void ActivityWorkspace::copyEntry(const ActivityLogEntry& entry)
{
    const QString line = ActivityTimeline::copyLine(entry, m_environment.zone, WorkspaceLocale::current());
    // A given copyText replaces the application's clipboard entirely; the code below is then not
    // reached.
    if (m_environment.copyText) {
        m_environment.copyText(line);
        return;
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(line);
    }
}

void ActivityWorkspace::openEntryMenu(const ActivityLogEntry& entry, const QPoint& globalPosition)
{
    if (m_menu)
        m_menu->close();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(SymbolCatalog::icon("doc.on.doc"_sym, KitEnvironment::of(this).primary()),
                                    L10n::tr(QStringLiteral("activity.copy_entry")));
    copy->setObjectName(QStringLiteral("activity.copy_entry"));
    // The entry is captured by value: popup() returns at once, and the rows may be rebuilt while
    // the menu is still open.
    connect(copy, &QAction::triggered, this, [this, entry] { copyEntry(entry); });
    m_menu = menu;
    menu->popup(globalPosition);
}
