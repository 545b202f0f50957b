#pragma once

#include "Model/PlanResolution.h"
#include "Model/PlanStatus.h"
#include "Workspaces/Plans/PlanPresentation.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// The rows of a plan's files (PlanPresentation::planFileRow), one a file in planned order.
class PlanFileListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { RowRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    // Replaces the rows when they differ.
    void setStatus(const PlanStatus& status);
    const QList<PlanPresentation::PlanFileRow>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<PlanPresentation::PlanFileRow> m_rows;
};

// Paints a file row: the devices line (callout, medium) over the build line (caption,
// secondary), the state label at the trailing edge, a faint divider under the row.
class PlanFileRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static int rowHeight();
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The unfolded file list of a plan card: the file rows in a list view as tall as its rows
// (the page scrolls, not the list), then the devices the plan leaves out, by reason.
class PlanFileList : public QWidget
{
    Q_OBJECT

public:
    explicit PlanFileList(QWidget* parent = nullptr);

    void setContent(const PlanStatus& status, const PlanResolution& resolution);

    QListView* view() const { return m_view; }
    PlanFileListModel* model() const { return m_model; }
    QWidget* exclusions() const { return m_exclusions; }
    QLabel* exclusionTitle() const { return m_exclusionTitle; }
    QList<QLabel*> exclusionLines() const { return m_lines; }

private:
    PlanFileListModel* m_model;
    QListView* m_view;
    QWidget* m_exclusions;
    QLabel* m_exclusionTitle;
    QVBoxLayout* m_exclusionStack;
    QList<QLabel*> m_lines;
};
