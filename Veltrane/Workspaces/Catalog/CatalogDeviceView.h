#pragma once

#include "Settings/InterfaceDensity.h"
#include "Shell/Kit/PaintedTextReporting.h"
#include "Workspaces/Catalog/CatalogDeviceDelegate.h"

#include <QListView>

class CatalogDeviceModel;

// The one view of the catalogue's devices: a wrapping grid of cards or a list of rows over
// CatalogDeviceModel, painted by CatalogDeviceDelegate. It is as tall as its content (the
// page scrolls it) and paints only what is in sight.
//
// Grid: columns = max(1, ⌊(W + 14) / (minimum + 14)⌋) with the density's minimum card width
// (comfortable 270, balanced and compact 250), cards share the width with gaps of 14, cells
// at least 250, 236 or 220 high.
class CatalogDeviceView : public QListView, public PaintedTextReporting
{
    Q_OBJECT

public:
    explicit CatalogDeviceView(CatalogDeviceModel& model, QWidget* parent = nullptr);

    static int minimumCardWidth(InterfaceDensity density);
    static int minimumCellHeight(InterfaceDensity density);
    static int rowPadding(InterfaceDensity density);
    static int columnCount(int width, InterfaceDensity density);

    void setPresentation(CatalogDeviceDelegate::Presentation presentation);
    void setDensity(InterfaceDensity density);
    void setCompact(bool compact);
    void setTint(const QColor& tint);

    CatalogDeviceDelegate* deviceDelegate() const { return m_delegate; }
    CatalogDeviceModel& deviceModel() const { return m_model; }
    int columns() const { return m_columns; }
    int cardWidth() const { return m_cardWidth; }
    // The rectangle of a shown device's cell in the viewport; empty when it is not shown.
    QRect cellRect(const QString& identifier) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

    QList<PaintedText> paintedTexts() const override;
    // The tooltip at a point of the viewport: the download half's "Download 18.2", the
    // chooser's title, the status detail (else its title) or the inspector hint; empty
    // elsewhere.
    QString toolTipAt(const QPoint& position) const;

Q_SIGNALS:
    // The context menu or the keyboard asked for the device's menu at `globalPosition`.
    void contextMenuRequested(const QString& identifier, const QPoint& globalPosition);
    void selectionKeyPressed(const QString& identifier);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void relayout();
    void fitHeight();
    int contentHeight(int width) const;

    CatalogDeviceModel& m_model;
    CatalogDeviceDelegate* m_delegate;
    InterfaceDensity m_density = InterfaceDensity::comfortable;
    bool m_compact = false;
    int m_columns = 1;
    int m_cardWidth = 270;
};
