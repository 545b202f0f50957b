/*
 * Computes the rectangles and texts of one catalog cell, either as a card or as a row; nothing is
 * painted here. card() stacks its parts from the top down, while row() works inward from both
 * edges and gives the name what remains. Both use the same helpers for the download control and
 * the state label. cardHeight() and rowHeight() give the height such a cell needs and repeat the
 * same paddings, gaps and fonts, so a change to a layout has to be made in its height function as
 * well.
 */
#include "Workspaces/Catalog/CatalogCellLayout.h"

#include "Model/DeviceClassification.h"
#include "Shell/Kit/KitText.h"
#include "Support/L10n/L10n.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

constexpr int cardSpacing = 16;
constexpr int nameSpacing = 5;
constexpr int stateIconSide = 12;
constexpr int stateIconGap = 4;
// Used by both rowHeight() and row(), so the reserved height and the cap on the name's lines stay
// equal.
constexpr int rowNameLines = 2;

int lineHeight(const QFont& font)
{
    return QFontMetrics(font).height();
}

// A text laid out in `rect`, wrapping when `wraps`; `needed` is what the whole text takes
// at that width.
CatalogCellLayout::Text cellText(const QString& text, const QRect& rect, const QFont& font, CatalogCellLayout::Ink ink,
                                 int flags = Qt::AlignLeft | Qt::AlignVCenter)
{
    CatalogCellLayout::Text made{text, rect, font, flags, ink, {}};
    const QFontMetrics metrics(font);
    if (flags & Qt::TextWordWrap) {
        // The height of 100000 leaves the wrapped text practically unlimited room downward, and
        // the width is at least 1 so that an empty rect can still be measured.
        const QRect bounds = metrics.boundingRect(QRect(0, 0, std::max(1, rect.width()), 100000),
                                                  Qt::TextWordWrap | Qt::AlignLeft, text);
        // The width is capped at the rect's, so a wrapped text that does not fit shows in the
        // height; for a single line it shows in the width.
        made.needed = QSize(std::min(bounds.width(), rect.width()), bounds.height());
    } else {
        made.needed = QSize(KitText::neededWidth(text, font), metrics.height());
    }
    return made;
}

// The two halves plus one pixel between them.
int controlWidth()
{
    return CatalogCellLayout::controlDownloadWidth + 1 + CatalogCellLayout::controlChooserWidth;
}

// `right` is the first pixel after the control, hence the callers' inner.right() + 1. With right =
// 300 and a chooser C wide, the chooser starts at 300 - C, the download half ends at 300 - C - 2,
// and the pixel at 300 - C - 1 separates them.
void placeControl(CatalogCellLayout& layout, int right, int centreY)
{
    layout.control = QRect(right - controlWidth(), centreY - CatalogCellLayout::controlHeight / 2, controlWidth(),
                           CatalogCellLayout::controlHeight);
    layout.downloadHalf = QRect(layout.control.topLeft(),
                                QSize(CatalogCellLayout::controlDownloadWidth, CatalogCellLayout::controlHeight));
    layout.chooserHalf =
        QRect(layout.control.right() - CatalogCellLayout::controlChooserWidth + 1, layout.control.top(),
              CatalogCellLayout::controlChooserWidth, CatalogCellLayout::controlHeight);
}

// The status label (symbol and title) from `left` on the line centred at `centreY`, at most
// `maximumWidth` wide.
void placeState(CatalogCellLayout& layout, const CatalogDeviceItem& item, int left, int centreY, int maximumWidth)
{
    const QFont font = CatalogCellLayout::captionFont();
    const int height = lineHeight(font);
    layout.stateIcon = QRect(left, centreY - stateIconSide / 2, stateIconSide, stateIconSide);
    const int textLeft = left + stateIconSide + stateIconGap;
    const QString title = item.rowState.status.title();
    // The icon and its gap take 16 of the allowed width: at a maximum of 150 the title gets at
    // most 134. It never goes below zero in a very narrow cell.
    const int width =
        std::min(KitText::neededWidth(title, font), std::max(0, maximumWidth - stateIconSide - stateIconGap));
    layout.stateText = QRect(textLeft, centreY - height / 2, width, height);
    layout.texts.append(cellText(title, layout.stateText, font, CatalogCellLayout::Ink::secondary));
}

} // namespace

QFont CatalogCellLayout::headlineFont()
{
    return KitText::font(13, QFont::DemiBold);
}

QFont CatalogCellLayout::calloutFont(QFont::Weight weight)
{
    return KitText::font(12, weight);
}

QFont CatalogCellLayout::captionFont()
{
    return KitText::font(10);
}

QFont CatalogCellLayout::monospacedCaptionFont()
{
    QFont font = KitText::font(10);
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

// Without a version this is a translated "unknown" text; versionLine() shows a dash in the same
// case.
QString CatalogCellLayout::platformVersion(const CatalogDeviceItem& item)
{
    if (!item.rowState.version)
        return L10n::tr(QStringLiteral("catalog.state.unknown"));
    return DeviceClassification::platformName(item.device.identifier) + u' ' + *item.rowState.version;
}

QString CatalogCellLayout::versionLine(const CatalogDeviceItem& item)
{
    if (!item.rowState.version)
        return L10n::tr(QStringLiteral("\u2014"));
    return L10n::tr(QStringLiteral("%@ %@"), DeviceClassification::platformName(item.device.identifier),
                    *item.rowState.version);
}

// Missing parts are left out along with their separator; with neither build nor size the line is
// empty.
QString CatalogCellLayout::detailLine(const CatalogDeviceItem& item)
{
    QStringList parts;
    if (item.rowState.build)
        parts.append(*item.rowState.build);
    if (item.rowState.sizeText)
        parts.append(*item.rowState.sizeText);
    return parts.join(QStringLiteral(" \u00b7 "));
}

// The sum of what card() stacks: two paddings, the 40 pixel symbol, three gaps, two name lines
// with the identifier, the metadata line and the control. With a rowPadding of 10 the padding is
// raised to 14, and the parts that do not depend on fonts or the control come to 28 + 40 + 48 + 5
// = 121.
int CatalogCellLayout::cardHeight(int rowPadding)
{
    const int padding = std::max(14, rowPadding);
    return 2 * padding + 40 + cardSpacing + 2 * lineHeight(headlineFont()) + nameSpacing
        + lineHeight(monospacedCaptionFont()) + cardSpacing + lineHeight(calloutFont(QFont::Medium)) + cardSpacing
        + controlHeight;
}

// Reserves two name lines even for a short name, so the height does not depend on the item. The
// block is at least 32, the height of the selection mark and the symbol; with a rowPadding of 8 a
// row is therefore never lower than 2 * 12 + 32 = 56.
int CatalogCellLayout::rowHeight(int rowPadding, bool compact)
{
    const int padding = std::max(12, rowPadding);
    const int name = rowNameLines * lineHeight(calloutFont(QFont::Medium));
    const int block = compact ? name + nameSpacing + lineHeight(monospacedCaptionFont()) + nameSpacing
            + std::max(stateIconSide, lineHeight(captionFont()))
                              : name + nameSpacing + lineHeight(monospacedCaptionFont());
    return 2 * padding + std::max(32, block);
}

CatalogCellLayout CatalogCellLayout::card(const QRect& cell, const CatalogDeviceItem& item, int rowPadding)
{
    CatalogCellLayout layout;
    layout.surface = cell;
    const int padding = std::max(14, rowPadding);
    const QRect inner = cell.adjusted(padding, padding, -padding, -padding);

    // Header: the symbol, and the selection mark at the right.
    layout.symbol = QRect(inner.left(), inner.top(), 40, 40);
    // QRect::right() is the last pixel inside, so starting 27 before it makes the 28 wide mark end
    // flush with the inner edge. Six pixels above and below centre it on the 40 pixel symbol.
    layout.selectMark = QRect(inner.right() - 27, inner.top() + 6, 28, 28);
    int y = inner.top() + 40 + cardSpacing;

    // Name (two lines reserved) and identifier.
    const QFont headline = headlineFont();
    const int nameHeight = 2 * lineHeight(headline);
    layout.texts.append(cellText(item.device.name, QRect(inner.left(), y, inner.width(), nameHeight), headline,
                                 Ink::primary, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap));
    const QFont mono = monospacedCaptionFont();
    const int identifierY = y + nameHeight + nameSpacing;
    layout.texts.append(cellText(item.device.identifier,
                                 QRect(inner.left(), identifierY, inner.width(), lineHeight(mono)), mono,
                                 Ink::secondary));
    // One rectangle spans the name and the identifier, including the gap between them.
    layout.nameButton = QRect(inner.left(), y, inner.width(), identifierY + lineHeight(mono) - y);
    y = layout.nameButton.bottom() + 1 + cardSpacing;

    // Metadata: the platform version, and the size (or an em dash) at the right.
    const QFont callout = calloutFont(QFont::Medium);
    const QString size = item.rowState.sizeText ? *item.rowState.sizeText : QStringLiteral("\u2014");
    // The size is measured first and keeps its full width; the version gets the rest less a gap of
    // 6, down to zero.
    const int sizeWidth = KitText::neededWidth(size, mono);
    const int metadataHeight = lineHeight(callout);
    layout.texts.append(cellText(platformVersion(item),
                                 QRect(inner.left(), y, std::max(0, inner.width() - sizeWidth - 6), metadataHeight),
                                 callout, Ink::primary));
    layout.texts.append(
        cellText(size, QRect(inner.right() + 1 - sizeWidth, y, sizeWidth, metadataHeight), mono, Ink::secondary));
    y += metadataHeight + cardSpacing;

    // Status: the state label, and the download control at the right.
    const int centreY = y + controlHeight / 2;
    placeControl(layout, inner.right() + 1, centreY);
    // The state label may grow until 4 pixels before the control.
    placeState(layout, item, inner.left(), centreY, layout.control.left() - 4 - inner.left());
    return layout;
}

// `left` and `right` close in on the space for the name: marks and symbol push from the left, the
// control and columns from the right. The name is measured last because its wrapping depends on
// the width that is left.
CatalogCellLayout CatalogCellLayout::row(const QRect& cell, const CatalogDeviceItem& item, int rowPadding, bool compact)
{
    CatalogCellLayout layout;
    layout.surface = cell;
    const int spacing = compact ? 10 : 16;
    const QRect inner = cell.adjusted(14, std::max(12, rowPadding), -14, -std::max(12, rowPadding));
    const int centreY = inner.center().y();

    layout.selectMark = QRect(inner.left(), centreY - 16, 24, 32);
    // Counted from the inner edge, the name starts at 24 + 10 = 34 in a compact row and at 24 + 16
    // + 32 + 16 = 88 in a full one.
    int left = layout.selectMark.right() + 1 + spacing;
    if (!compact) {
        layout.symbol = QRect(left, centreY - 16, 32, 32);
        left = layout.symbol.right() + 1 + spacing;
    }
    placeControl(layout, inner.right() + 1, centreY);
    int right = layout.control.left() - spacing;

    const QFont caption = captionFont();
    const QFont mono = monospacedCaptionFont();
    if (!compact) {
        // The two columns before the control: the state (at least 150) and the version
        // with its detail line (at least 155).
        const QString stateTitle = item.rowState.status.title();
        // A title 100 wide needs 116 and still gets 150, so short states line up from row to row;
        // one 180 wide widens the column to 196.
        const int stateWidth = std::max(150, stateIconSide + stateIconGap + KitText::neededWidth(stateTitle, caption));
        placeState(layout, item, right - stateWidth, centreY, stateWidth);
        right -= stateWidth + spacing;
        const QFont versionFont = calloutFont();
        const QString version = versionLine(item);
        const QString detail = detailLine(item);
        // Wide enough for the longer of the two lines. At their minimum widths the two columns
        // take 150 + 16 + 155 + 16 = 337 from the name.
        const int versionWidth =
            std::max({155, KitText::neededWidth(version, versionFont), KitText::neededWidth(detail, mono)});
        const int columnLeft = right - versionWidth;
        const int versionHeight = lineHeight(versionFont);
        const int top = centreY - (versionHeight + nameSpacing + lineHeight(mono)) / 2;
        layout.texts.append(
            cellText(version, QRect(columnLeft, top, versionWidth, versionHeight), versionFont, Ink::primary));
        layout.texts.append(
            cellText(detail, QRect(columnLeft, top + versionHeight + nameSpacing, versionWidth, lineHeight(mono)), mono,
                     Ink::secondary));
        right = columnLeft - spacing;
    }

    // The name block takes what is left; the name wraps to a second line when it needs one,
    // and the block is centred on the row.
    const QFont nameFont = calloutFont(QFont::Medium);
    const int width = std::max(0, right - left);
    const QFontMetrics nameMetrics(nameFont);
    const int nameNeeded =
        nameMetrics
            .boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap | Qt::AlignLeft, item.device.name)
            .height();
    // A name needing more than two lines gets a rect two lines high, while cellText() still
    // records the full height in `needed`.
    const int nameHeight = std::min(nameNeeded, rowNameLines * lineHeight(nameFont));
    const int belowHeight =
        compact ? lineHeight(mono) + nameSpacing + std::max(stateIconSide, lineHeight(caption)) : lineHeight(mono);
    const int blockHeight = nameHeight + nameSpacing + belowHeight;
    int y = centreY - blockHeight / 2;
    // Put in front because the state and version texts of a full row are already in the list; the
    // name is thus the first text in rows and cards alike.
    layout.texts.prepend(cellText(item.device.name, QRect(left, y, width, nameHeight), nameFont, Ink::primary,
                                  Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap));
    y += nameHeight + nameSpacing;
    if (compact) {
        layout.texts.append(
            cellText(item.rowState.versionSummary(), QRect(left, y, width, lineHeight(mono)), mono, Ink::secondary));
        y += lineHeight(mono) + nameSpacing;
        // placeState() expects a centre line, so half the height of the last line is added to its
        // top.
        placeState(layout, item, left, y + std::max(stateIconSide, lineHeight(caption)) / 2, width);
    } else {
        // Index 1 places the identifier right after the name, which gives a full row the order
        // name, identifier, state, version, detail.
        layout.texts.insert(
            1, cellText(item.device.identifier, QRect(left, y, width, lineHeight(mono)), mono, Ink::secondary));
    }
    // Covers the whole inner height, not just the text block, so its size does not vary with the
    // number of name lines.
    layout.nameButton = QRect(left, inner.top(), width, inner.height());
    return layout;
}
