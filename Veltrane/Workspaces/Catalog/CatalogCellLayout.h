#pragma once

#include "Workspaces/Catalog/CatalogDeviceModel.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

// Where everything of one catalogue card or row goes: worked out from the cell's rectangle
// and the item alone, so that the delegate paints from it, hit-tests its clicks against it
// and reports its texts from it, and the tests read it without painting. Main thread (it
// measures fonts).
struct CatalogCellLayout
{
    enum class Ink { primary, secondary, tinted };

    struct Text
    {
        QString text;
        QRect rect;
        QFont font;
        int flags = Qt::AlignLeft | Qt::AlignVCenter;
        Ink ink = Ink::primary;
        QSize needed; // the room the whole text needs at the rectangle's width
    };

    QRect surface;    // the card's rounded surface or the row's fill
    QRect selectMark; // the selection button
    QRect symbol;     // the device symbol; empty on a compact row
    QRect nameButton; // opens the inspector
    QRect stateIcon;  // the status symbol
    QRect stateText;  // the status title
    QRect control;    // the whole split download control
    QRect downloadHalf;
    QRect chooserHalf;
    QList<Text> texts; // name, identifier or summary, version, size or detail, state title

    static CatalogCellLayout card(const QRect& cell, const CatalogDeviceItem& item, int rowPadding);
    static CatalogCellLayout row(const QRect& cell, const CatalogDeviceItem& item, int rowPadding, bool compact);

    // The heights a card needs at least and a row has.
    static int cardHeight(int rowPadding);
    static int rowHeight(int rowPadding, bool compact);

    // Text styles.
    static QFont headlineFont();
    static QFont calloutFont(QFont::Weight weight = QFont::Normal);
    static QFont captionFont();
    static QFont monospacedCaptionFont();

    // The texts: the card's "iOS 17.5" (or unknown), the row's version line (or an em dash)
    // and detail line ("21F79 · 6.2 GB").
    static QString platformVersion(const CatalogDeviceItem& item);
    static QString versionLine(const CatalogDeviceItem& item);
    static QString detailLine(const CatalogDeviceItem& item);

    static constexpr int controlDownloadWidth = 32;
    static constexpr int controlChooserWidth = 24;
    static constexpr int controlHeight = 30;
    static constexpr int gridSpacing = 14;
};
