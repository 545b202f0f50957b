#pragma once

#include "Shell/Kit/PaintedTextReporting.h"
#include "Workspaces/DownloadTaskCard.h"
#include "Workspaces/DownloadTaskCardLayout.h"

#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>

class AppSettings;
class DownloadCardListModel;

// Paints the download cards of a DownloadCardListModel from layoutDownloadCard() and turns
// clicks on a card's selection check, primary button and "…" button into requests. The
// settings it reads (density, details, theme) repaint the list when they change.
class DownloadTaskCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    DownloadTaskCardDelegate(AppSettings& settings, QListView* view);

    DownloadCardLayoutOptions layoutOptions() const;
    // The width the cards are laid out at: the view's viewport.
    int cardWidth() const;
    DownloadCardLayout layoutFor(const DownloadTaskCard& card) const;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // The help text of the control under the pointer: the primary button's label, "more"
    // for the "…" button, select or deselect for the check.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    std::optional<QString> helpText(const DownloadTaskCard& card, const QPoint& local) const;

    // How often each row was painted (for the measurements of the list's repaints).
    const QHash<int, int>& paintCounts() const { return m_paintCounts; }
    void resetPaintCounts() { m_paintCounts.clear(); }

Q_SIGNALS:
    void actionRequested(const QString& identifier, DownloadCardAction action);
    // The "…" button or a right click: the card's action menu at `globalRect`.
    void menuRequested(const QString& identifier, const QRect& globalRect);

private:
    AppSettings& m_settings;
    QListView* m_view;
    // The height of each card as last laid out, with what it was laid out from: a list of
    // a thousand cards asks for every height on each layout, and almost none has changed.
    struct MeasuredCard
    {
        DownloadTaskCard card;
        // Two widths: with and without the vertical scroll bar.
        int widths[2] = {0, 0};
        int heights[2] = {0, 0};
    };
    int measuredHeight(const DownloadTaskCard& card) const;

    mutable QHash<int, int> m_paintCounts;
    mutable QHash<QString, int> m_heights;
    mutable QHash<QString, MeasuredCard> m_measured;
};

// The list of download cards: one view over a DownloadCardListModel. Space toggles the
// current card's selection, Return presses its primary button, the menu key opens its menu.
class DownloadCardListView : public QListView, public PaintedTextReporting
{
    Q_OBJECT

public:
    DownloadCardListView(AppSettings& settings, DownloadCardListModel* model, QWidget* parent = nullptr);

    DownloadCardListModel* cardModel() const { return m_model; }
    DownloadTaskCardDelegate* cardDelegate() const { return m_delegate; }
    // The card's rectangle in viewport coordinates (the gap below it excluded).
    QRect cardRect(int row) const;
    QList<PaintedText> paintedTexts() const override;

    // Grows to its content instead of scrolling (the overview's few cards).
    void setFitsContent(bool fits);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateFittedHeight();

    DownloadCardListModel* m_model;
    DownloadTaskCardDelegate* m_delegate;
    bool m_fitsContent = false;
};
