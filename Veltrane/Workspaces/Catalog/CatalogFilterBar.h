#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

class BrowserFilterChip;
class BrowserSortMenu;
class CatalogFacetMenu;
class IPSWViewModel;
class QAbstractButton;
class UiContext;

// Lays out the four facet pills, the reset button and the sort menu: one row when the wide
// form fits (pills, reset, a gap of at least 12, the sort menu at the right), otherwise the
// pills flowing in rows with the sort menu right-aligned below. It measures the wide form
// from the items' size hints to choose.
class CatalogFacetRow : public QWidget
{
    Q_OBJECT

public:
    CatalogFacetRow(QList<QWidget*> leading, QWidget* trailing, QWidget* parent = nullptr);

    // The width the one-row form needs with the items shown now.
    int wideWidth() const;
    bool isWide() const { return wideWidth() <= width(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Places the items again (after one was shown or hidden, or changed its size).
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int place(int width, bool apply) const;
    QList<QWidget*> shownLeading() const;

    QList<QWidget*> m_leading;
    QWidget* m_trailing;
};

// The catalogue's filter bar: the family chips (all families first), the library, signing,
// train and released facets, the reset button (while a search, a facet or a family is in
// force) and the sort menu. It reads and writes the application model's catalogue state,
// follows every refilter, and keeps its controls: a change updates them in place.
class CatalogFilterBar : public QWidget
{
    Q_OBJECT

public:
    explicit CatalogFilterBar(IPSWViewModel& model, QWidget* parent = nullptr);

    void setTint(const QColor& tint);
    // Reads the model again.
    void refresh();

    QList<BrowserFilterChip*> familyChips() const; // the shown ones, all families first
    CatalogFacetMenu* libraryMenu() const { return m_library; }
    CatalogFacetMenu* signingMenu() const { return m_signing; }
    CatalogFacetMenu* trainMenu() const { return m_train; }
    CatalogFacetMenu* releasedMenu() const { return m_released; }
    QAbstractButton* resetButton() const { return m_reset; }
    BrowserSortMenu* sortMenu() const { return m_sort; }
    CatalogFacetRow* facetRow() const { return m_row; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshChips();
    void refreshFacets();
    void chipClicked(int index);
    void applyCompact(bool compact);

    IPSWViewModel& m_model;
    QColor m_tint;
    QWidget* m_chipArea;
    QList<BrowserFilterChip*> m_chips;
    CatalogFacetMenu* m_library;
    CatalogFacetMenu* m_signing;
    CatalogFacetMenu* m_train;
    CatalogFacetMenu* m_released;
    QAbstractButton* m_reset;
    BrowserSortMenu* m_sort;
    CatalogFacetRow* m_row;
    QPointer<UiContext> m_context;
};
