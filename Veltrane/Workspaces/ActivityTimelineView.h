#pragma once

#include "Shell/Kit/PaintedTextReporting.h"
#include "Workspaces/ActivityTimeline.h"
#include "Workspaces/DownloadTaskCardLayout.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

// One row of the timeline: a day's title, or an entry of that day's card.
struct ActivityTimelineRow
{
    enum class Kind { dayHeader, entry };
    Kind kind = Kind::entry;
    QString dayTitle;
    ActivityLogEntry entry;
    QString time;
    bool isFirstSection = false; // a header: the first day shown (no space above it)
    bool isFirstInDay = false;
    bool isLastInDay = false; // an entry: no divider below it
};

// The timeline's rows: day headers and entries, newest day first. setSections() replaces
// them all (a new log, scope or search).
class ActivityTimelineModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit ActivityTimelineModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const QList<ActivityTimelineRow>& rows() const { return m_rows; }
    // A copy: what a caller does with a row may rebuild the rows.
    ActivityTimelineRow row(int index) const { return m_rows.at(index); }
    void setRows(QList<ActivityTimelineRow> rows);
    int entryCount() const;
    int dividerCount() const;

private:
    QList<ActivityTimelineRow> m_rows;
};

struct ActivityRowLayout
{
    int height = 0;
    QRect badge;
    std::optional<int> dividerY;
    QList<CardText> texts;
};

namespace ActivityRowMetrics {

constexpr int padding = 13;
constexpr int badgeSide = 30;
constexpr int headerIndent = 44;
constexpr int dividerIndent = 48;
constexpr int sectionSpacing = 18;
constexpr int headerGap = 8;
constexpr double cornerRadius = 14;

ActivityRowLayout layout(const ActivityTimelineRow& row, int width);
SymbolName kindSymbol(ActivityLogKind kind);
QColor kindColor(ActivityLogKind kind);

} // namespace ActivityRowMetrics

class ActivityRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ActivityRowDelegate(QListView* view);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QListView* m_view;
};

// The timeline: one list view of day headers and entries; the context menu of an entry
// (or the menu key on the current one) offers to copy its line.
class ActivityTimelineView : public QListView, public PaintedTextReporting
{
    Q_OBJECT

public:
    ActivityTimelineView(ActivityTimelineModel* model, QWidget* parent = nullptr);

    ActivityTimelineModel* timelineModel() const { return m_model; }
    QList<PaintedText> paintedTexts() const override;

Q_SIGNALS:
    void copyRequested(const ActivityLogEntry& entry, const QPoint& globalPosition);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ActivityTimelineModel* m_model;
};
