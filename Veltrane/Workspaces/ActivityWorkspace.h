#pragma once

#include "Workspaces/ActivityTimeline.h"

#include <QDateTime>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimeZone>
#include <QWidget>

#include <functional>

class AppSettings;
class ActivityTimelineModel;
class ActivityTimelineView;
class IPSWViewModel;
class PremiumEmptyState;
class QAbstractButton;
class QAction;
class QButtonGroup;
class WorkspaceBrowserPage;

// What the activity page tells its days by, and where it copies to.
struct ActivityPageEnvironment
{
    // The clock and the calendar's time zone the days are told by.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    QTimeZone zone = QTimeZone::systemTimeZone();
    // Puts a line on the clipboard; none: the application's clipboard.
    std::function<void(const QString&)> copyText;
};

// The activity page: the log as a timeline of days, newest first, narrowed by the kind
// segments and the window's search text; an entry's menu copies its line, and the page's
// clear action empties the log (asking first while confirmations are on). It reads the
// model's published log and keeps only its scope.
class ActivityWorkspace : public QWidget
{
    Q_OBJECT

public:
    using Environment = ActivityPageEnvironment;

    ActivityWorkspace(IPSWViewModel& model, AppSettings& settings, Environment environment = Environment(),
                      QWidget* parent = nullptr);

    ActivityScope scope() const { return m_scope; }
    void setScope(ActivityScope scope);
    const QString& searchText() const { return m_search; }
    // The window's search field for this page; resetFilters() empties it through
    // searchTextReset().
    void setSearchText(const QString& text);

    QList<ActivityLogEntry> filteredEntries() const;
    QList<ActivityDaySection> daySections() const;
    QString dayTitle(const QDate& day) const;

    void requestClear();
    void clearLog();
    void resetFilters();
    void copyEntry(const ActivityLogEntry& entry);

    // --- Parts, for the window and the tests ---------------------------------------------
    WorkspaceBrowserPage* page() const { return m_page; }
    QAbstractButton* scopeButton(ActivityScope scope) const;
    QAction* clearAction() const { return m_clear; }
    ActivityTimelineView* timeline() const { return m_timeline; }
    ActivityTimelineModel* timelineModel() const { return m_rows; }
    PremiumEmptyState* noResultsState() const { return m_noResults; }
    PremiumEmptyState* emptyState() const { return m_empty; }
    QMessageBox* confirmation() const { return m_confirmation; }
    QMenu* entryMenu() const { return m_menu; }

Q_SIGNALS:
    void searchTextReset();

private:
    void refresh();
    void openEntryMenu(const ActivityLogEntry& entry, const QPoint& globalPosition);

    IPSWViewModel& m_model;
    AppSettings& m_settings;
    Environment m_environment;
    ActivityScope m_scope = ActivityScope::all;
    QString m_search;

    WorkspaceBrowserPage* m_page = nullptr;
    QButtonGroup* m_scopes = nullptr;
    QAction* m_clear = nullptr;
    ActivityTimelineModel* m_rows = nullptr;
    ActivityTimelineView* m_timeline = nullptr;
    PremiumEmptyState* m_noResults = nullptr;
    PremiumEmptyState* m_empty = nullptr;
    QPointer<QMessageBox> m_confirmation;
    QPointer<QMenu> m_menu;
};
