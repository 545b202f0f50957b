#pragma once

#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/PaintedTextReporting.h"
#include "Shell/Kit/WorkspaceSection.h"

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class AppSettings;
class QLabel;
class QToolButton;
class SymbolView;
class WorkspaceBadgeSource;
class WorkspaceLoadGate;

// The seven workspaces as list rows: title, symbol and the badge count, read from the badge
// source when a row is drawn. The badge shows only with the sidebar metrics setting on; the
// accessible text says the count either way.
class SidebarModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { SectionRole = Qt::UserRole + 1, SymbolRole, CountRole, BadgeRole };

    SidebarModel(const WorkspaceBadgeSource& badges, AppSettings& settings, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    QModelIndex indexOf(WorkspaceSection section) const;
    // "Catalogue", or "Catalogue, 3" with a count.
    static QString accessibleText(const QString& title, int count);
    // The counts may have changed: every row is drawn again.
    void refresh();

private:
    const WorkspaceBadgeSource& m_badges;
    AppSettings& m_settings;
};

// A selection that is never emptied: a click below the last row, a deselecting click or a
// clear keeps the row that is selected.
class StickySelectionModel : public QItemSelectionModel
{
    Q_OBJECT

public:
    using QItemSelectionModel::QItemSelectionModel;

    void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;
    void clear() override;
    void reset() override;
    void clearCurrentIndex() override;
};

// Paints a row: the accent-tinted selection, the symbol, the title and the badge capsule.
class SidebarDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    struct Layout
    {
        QRect icon;
        QRect title;
        QRect badge; // empty without a badge
        QString badgeText;
    };

    static constexpr int rowHeight = 34;

    explicit SidebarDelegate(QObject* parent = nullptr);

    static Layout layout(const QStyleOptionViewItem& option, const QModelIndex& index);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class SidebarListView : public QListView, public PaintedTextReporting
{
    Q_OBJECT

public:
    explicit SidebarListView(QWidget* parent = nullptr);
    QList<PaintedText> paintedTexts() const override;
};

// The first column of the main window: the workspace list and below it a footer with the
// catalogue's state, the number of device models and the settings button. It keeps no
// selection of its own: the window sets it, and the list asks for a new one.
class SidebarView : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    struct Footer
    {
        // The catalogue's state: online when neither a load error nor a load warning is set.
        bool online = true;
        int distinctModelCount = 0;
        int deviceCount = 0;
    };

    SidebarView(const WorkspaceBadgeSource& badges, AppSettings& settings, WorkspaceLoadGate& gate,
                std::function<void()> openSettings, QWidget* parent = nullptr);

    WorkspaceSection selection() const { return m_selection; }
    void setSelection(WorkspaceSection section);
    void setFooter(const Footer& footer);
    void refreshBadges();

    SidebarModel* model() const { return m_model; }
    SidebarListView* list() const { return m_list; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* countLabel() const { return m_count; }
    QToolButton* settingsButton() const { return m_settingsButton; }
    bool showsWarningSymbol() const;

    void environmentChanged() override;

Q_SIGNALS:
    void selectionRequested(WorkspaceSection section);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void recolor();

    AppSettings& m_settings;
    WorkspaceLoadGate& m_gate;
    std::function<void()> m_openSettings;
    WorkspaceSection m_selection = WorkspaceSection::overview;
    SidebarModel* m_model;
    SidebarListView* m_list;
    SymbolView* m_onlineSymbol;
    SymbolView* m_warningSymbol;
    QLabel* m_status;
    QLabel* m_count;
    QToolButton* m_settingsButton;
};
