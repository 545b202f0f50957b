#pragma once

#include "SettingsWindow/SettingsSearchEntry.h"
#include "Shell/Kit/KitThemed.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

// One search result, a button: the page's symbol in the accent, the entry's title, its
// wrapped detail and the page's title, and a chevron at the trailing edge. Space and
// Return press it.
class SettingsResultRow : public QAbstractButton, public KitThemed
{
    Q_OBJECT

public:
    explicit SettingsResultRow(const SettingsSearchEntry& entry, QWidget* parent = nullptr);

    const SettingsSearchEntry& entry() const { return m_entry; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    QLabel* pageLabel() const { return m_page; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void environmentChanged() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SettingsSearchEntry m_entry;
    QLabel* m_title;
    QLabel* m_detail;
    QLabel* m_page;
};

// The detail column while the user searches: a header with the number of results, then
// the results as one rounded list of rows (a divider, indented past the symbol, under each
// row but the last), or, with no result, the empty state.
class SettingsSearchResults : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    static constexpr int dividerIndent = 58;

    explicit SettingsSearchResults(QWidget* parent = nullptr);

    // Shows these results, in their order, in place of the ones shown.
    void setEntries(const QList<SettingsSearchEntry>& entries);

    QList<SettingsResultRow*> rows() const { return m_rows; }
    // The dividers under the rows, in order (one fewer than the rows).
    QList<QWidget*> dividers() const { return m_dividers; }
    QWidget* emptyState() const { return m_empty; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* countLabel() const { return m_count; }
    QScrollArea* scrollArea() const { return m_scroll; }

    void environmentChanged() override;

Q_SIGNALS:
    void chosen(const SettingsSearchEntry& entry);

private:
    QLabel* m_title;
    QLabel* m_count;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QWidget* m_empty;
    QLabel* m_emptyIcon;
    QLabel* m_emptyTitle;
    QLabel* m_emptyDetail;
    QList<SettingsResultRow*> m_rows;
    QList<QWidget*> m_dividers;
};
