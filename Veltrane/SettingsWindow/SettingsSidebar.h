#pragma once

#include "SettingsWindow/SettingsDestination.h"
#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/PaintedTextReporting.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class AppSettings;
class QLabel;
class SearchField;

// The sidebar's rows: for each group its title, then its pages. A title row is neither
// selectable nor enabled, so neither a click nor the arrow keys can land on it. A page row
// says its title, symbol and, as its tooltip, its subtitle. Texts are read in the language
// in use each time a row is drawn; the language is chosen once, at start, so the group
// titles stay those of the first use, as the groups keep them.
class SettingsSidebarModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { DestinationRole = Qt::UserRole + 1, IsHeaderRole, SymbolRole };

    explicit SettingsSidebarModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QModelIndex indexOf(SettingsDestination destination) const;
    // The page of a row; none for a group title.
    std::optional<SettingsDestination> destinationAt(const QModelIndex& index) const;

private:
    struct Row
    {
        QString header; // the group title's key on a title row
        SettingsDestination destination = SettingsDestination::general;
    };
    QList<Row> m_rows;
};

// Paints a group title (small, secondary) or a page row (the symbol in the accent, the
// title, the accent-tinted selection and the focus ring).
class SettingsSidebarDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 30;
    static constexpr int headerHeight = 32;

    using QStyledItemDelegate::QStyledItemDelegate;

    // Where a row draws its symbol and its text.
    static QRect iconRect(const QRect& row);
    static QRect textRect(const QRect& row, bool header);
    static QFont titleFont();
    static QFont headerFont();

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The list of pages: up and down step over group titles, and the highlighted row is the
// page shown (none while searching).
class SettingsSidebarList : public QListView, public PaintedTextReporting
{
    Q_OBJECT

public:
    explicit SettingsSidebarList(QWidget* parent = nullptr);
    QList<PaintedText> paintedTexts() const override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
};

// The settings window's first column: the search field, the page list in its four groups
// and the version line at the bottom, on the theme's sidebar surface. It keeps nothing of
// its own: the view tells it which row to highlight and hears which page was asked for.
class SettingsSidebar : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    SettingsSidebar(AppSettings& settings, const QString& versionText, QWidget* parent = nullptr);

    SearchField* searchField() const { return m_search; }
    SettingsSidebarList* list() const { return m_list; }
    SettingsSidebarModel* model() const { return m_model; }
    QLabel* versionLabel() const { return m_version; }

    // The highlighted page; none highlights nothing. Asks for no page.
    void setHighlighted(std::optional<SettingsDestination> destination);
    std::optional<SettingsDestination> highlighted() const;

    void environmentChanged() override;

Q_SIGNALS:
    // A row was chosen by click or keyboard.
    void pageRequested(SettingsDestination destination);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppSettings& m_settings;
    SearchField* m_search;
    SettingsSidebarModel* m_model;
    SettingsSidebarList* m_list;
    QLabel* m_version;
    bool m_syncing = false;
};
