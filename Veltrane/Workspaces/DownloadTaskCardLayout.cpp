/*
 * Turns one download card, the layout options and a width into a DownloadCardLayout: the
 * rectangles, texts, symbols, dots and total height of the card, with nothing drawn here. The work
 * runs from top to bottom, through the header, an optional metadata line and a detail block chosen
 * by the state's kind, with a running `y` passed from one part to the next. CardBuilder appends
 * each measured element to the layout and returns its rectangle, and placeLine() uses it to flow
 * several items along a line. Because heights come from measured, wrapped text, each part has to
 * be placed before the next one knows where it starts.
 */
#include "Workspaces/DownloadTaskCardLayout.h"

#include "Model/DeviceClassification.h"
#include "Model/LockedByteCountFormatter.h"
#include "Shell/Kit/DownloadStatePresentation.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Support/L10n/L10n.h"
#include "Workspaces/TransferText.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

using Kind = DownloadState::Kind;

namespace DownloadTaskCardMetrics {

int padding(InterfaceDensity density)
{
    switch (density) {
    case InterfaceDensity::comfortable: return 16;
    case InterfaceDensity::balanced: return 12;
    case InterfaceDensity::compact: return 8;
    }
    // Reached when the value matches none of the cases; it gives the balanced padding.
    return 12;
}

} // namespace DownloadTaskCardMetrics

namespace {

constexpr double caption2PointSize = 9;
constexpr int selectionSide = 22;
constexpr int tileSide = 40;
constexpr int primarySide = 28;
constexpr QSize moreSize{26, 22};
constexpr int headerSpacing = 12;
constexpr int dotSide = 3;
constexpr int rowSpacing = 7;
constexpr int barHeight = 6;

// Keeps the size and weight of the Kit font and replaces its families. The style hint steers Qt to
// a typewriter face when neither family is installed.
QFont monoFont(double pointSize, QFont::Weight weight = QFont::Normal)
{
    QFont font = KitText::font(pointSize, weight);
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

// Builds the texts, symbols and dots of one card, line by line.
class CardBuilder
{
public:
    // Keeps a reference, so the layout must outlive the builder.
    explicit CardBuilder(DownloadCardLayout& layout) : m_layout(layout) {}

    // One line at (x, y), at most `maxWidth` wide; wraps onto more lines when `wraps`.
    QRect text(const QString& text, const QFont& font, CardTone tone, int x, int y, int maxWidth, bool wraps,
               int alignment = Qt::AlignLeft)
    {
        // Without `wraps`, `maxWidth` does not limit the text: the rectangle is as wide as the
        // text's advance, so the caller must have reserved the room.
        const QFontMetrics metrics(font);
        QSize needed(metrics.horizontalAdvance(text), metrics.height());
        int flags = alignment | Qt::AlignTop;
        if (wraps && needed.width() > maxWidth) {
            flags |= Qt::TextWordWrap;
            // The height of 100000 leaves the wrapped text effectively unbounded downwards, so the
            // result is its full height. The minimum of 1 keeps the width positive when the caller
            // has no room left.
            const QRect bounds = metrics.boundingRect(QRect(0, 0, std::max(1, maxWidth), 100000), flags, text);
            needed = QSize(bounds.width(), bounds.height());
            // A word longer than the line (a file name, an address) breaks anywhere.
            if (needed.width() > maxWidth) {
                // Word wrap is cleared before the other mode is set, so that the flags stored for
                // this text hold one wrap mode and match the measurement.
                flags = (flags & ~Qt::TextWordWrap) | Qt::TextWrapAnywhere;
                const QRect broken = metrics.boundingRect(QRect(0, 0, std::max(1, maxWidth), 100000), flags, text);
                needed = QSize(broken.width(), broken.height());
            }
        }
        const int width = wraps ? std::min(maxWidth, std::max(needed.width(), 1)) : needed.width();
        // Right-aligned text gets the whole `maxWidth`, since the alignment needs the free space
        // on its left; other text gets a rectangle that hugs it, which lets placeLine() continue
        // from its right edge.
        const QRect rect(x, y, alignment & Qt::AlignRight ? maxWidth : width, needed.height());
        m_layout.texts.append(CardText{text, rect, font, tone, flags, needed});
        return rect;
    }

    QRect symbol(const QString& name, int x, int centreY, int side, CardTone tone, double opacity = 1)
    {
        const QRect rect(x, centreY - side / 2, side, side);
        m_layout.symbols.append(CardSymbol{name, rect, tone, opacity});
        return rect;
    }

    QRect dot(int x, int centreY)
    {
        // The halving rounds down: 3 / 2 is 1, so the dot covers one pixel on each side of
        // `centreY`.
        const QRect rect(x, centreY - dotSide / 2, dotSide, dotSide);
        m_layout.dots.append(rect);
        return rect;
    }

private:
    DownloadCardLayout& m_layout;
};

// An item of an information line: an optional symbol and a text, placed in order with dots
// between them; items that do not fit on the line go on the next one.
struct LineItem
{
    QString symbol;
    QString text;
    QFont font;
    CardTone tone = CardTone::secondary;
    CardTone symbolTone = CardTone::secondary;
};

// The width on one unwrapped line. The height + 4 reserved for a symbol has to equal the step
// placeLine() takes before the text, or the fit test and the placement would disagree.
int itemWidth(const LineItem& item)
{
    const QFontMetrics metrics(item.font);
    const int symbol = item.symbol.isEmpty() ? 0 : metrics.height() + 4;
    return symbol + metrics.horizontalAdvance(item.text);
}

// Places `items` from (x, y) within `width`; returns the height used.
int placeLine(CardBuilder& builder, const QList<LineItem>& items, int x, int y, int width, int spacing)
{
    int lineX = x;
    int lineY = y;
    int lineHeight = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const LineItem& item = items.at(i);
        const QFontMetrics metrics(item.font);
        // An item wider than the whole line counts as exactly one line, and its text then wraps
        // inside that width.
        const int needed = std::min(itemWidth(item), width);
        const int separator = i == 0 ? 0 : spacing + dotSide + spacing;
        // With width 100, spacing 8 and a first item of 60, the separator is 8 + 3 + 8 = 19: a
        // second item of 20 ends at 99 and stays, one of 30 would end at 109 and moves down. The
        // comparison is strict, so a line that fits exactly is not broken; the downloading state
        // relies on that when it passes the summed width of its items.
        if (i > 0 && lineX + separator + needed > x + width) {
            // No dot is drawn at a break, so a new line starts straight with its item, 4 pixels
            // below the tallest item of the line above.
            lineY += lineHeight + 4;
            lineX = x;
            lineHeight = 0;
        } else if (i > 0) {
            builder.dot(lineX + spacing, lineY + metrics.height() / 2);
            lineX += separator;
        }
        int textX = lineX;
        if (!item.symbol.isEmpty()) {
            builder.symbol(item.symbol, lineX, lineY + metrics.height() / 2, metrics.height() - 2, item.symbolTone);
            textX += metrics.height() + 4;
        }
        const QRect rect = builder.text(item.text, item.font, item.tone, textX, lineY, x + width - textX, true);
        // QRect::right() is the last pixel inside the rectangle, so the next free position is one
        // further.
        lineX = rect.right() + 1;
        lineHeight = std::max(lineHeight, rect.height());
    }
    // Includes each wrapped line and the gaps between them; an empty list gives 0.
    return lineY + lineHeight - y;
}

} // namespace

DownloadCardLayout layoutDownloadCard(const DownloadTaskCard& card, const DownloadCardLayoutOptions& options, int width)
{
    DownloadCardLayout layout;
    CardBuilder builder(layout);
    const int pad = DownloadTaskCardMetrics::padding(options.density);
    const int left = pad;
    // At least 120 even in a very narrow view, where the card is then laid out wider than `width`.
    // With a padding of 12, a width of 600 gives 576 and `right` 588, while a width of 100 gives
    // 120 and `right` 132.
    const int innerWidth = std::max(120, width - 2 * pad);
    const int right = left + innerWidth;

    const QFont callout = KitText::font(KitStyle::calloutPointSize, QFont::DemiBold);
    const QFont caption = KitText::font(KitStyle::captionPointSize);
    const QFont captionBold = KitText::font(KitStyle::captionPointSize, QFont::DemiBold);
    const QFont captionMono = monoFont(KitStyle::captionPointSize);
    const QFont caption2 = KitText::font(caption2PointSize);
    const QFont caption2Mono = monoFont(caption2PointSize);
    const QFontMetrics captionMetrics(caption);

    // --- Header: the trailing controls first, then what is left for the title block.
    int trailing = right;
    // The header rectangles are placed at y 0 first and moved by centred() below, once the height
    // of the title block is known. `trailing` is the right limit for the next control: from
    // `right` 588 the "…" button starts at 562, the primary slot at 522, and the badge ends at
    // 510.
    layout.more = QRect(trailing - moreSize.width(), 0, moreSize.width(), moreSize.height());
    trailing = layout.more.left() - headerSpacing;
    const QRect primaryRect(trailing - primarySide, 0, primarySide, primarySide);
    // Button and spinner share one slot, so the badge and title keep their place when a card gains
    // or loses its primary action. Exactly one of the two is set.
    if (card.primaryAction())
        layout.primary = primaryRect;
    else
        layout.spinner = primaryRect;
    trailing = primaryRect.left() - headerSpacing;
    const QString badgeTitle = DownloadStatePresentation::statusTitle(card.state);
    const QFontMetrics badgeMetrics(captionBold);
    const int badgeIcon = badgeMetrics.height();
    const int badgeWidth = KitStyle::badgePaddingX * 2 + badgeIcon + 4 + badgeMetrics.horizontalAdvance(badgeTitle);
    const int badgeHeight = badgeMetrics.height() + 2 * KitStyle::badgePaddingY;
    layout.badge = QRect(trailing - badgeWidth, 0, badgeWidth, badgeHeight);
    trailing = layout.badge.left() - headerSpacing;

    int x = left;
    // Without the check, the tile and title start 34 pixels further left.
    if (card.showsSelectionCheck()) {
        layout.selection = QRect(x, 0, selectionSide, selectionSide);
        x += selectionSide + headerSpacing;
    }
    layout.tile = QRect(x, 0, tileSide, tileSide);
    x += tileSide + headerSpacing;
    const int titleWidth = std::max(40, trailing - x);
    const QFontMetrics calloutMetrics(callout);
    // The name is measured before it is placed, since its wrapped height decides the header height
    // and with it the vertical position of everything in the header.
    const QRect nameBounds =
        calloutMetrics.boundingRect(QRect(0, 0, titleWidth, 100000), Qt::TextWordWrap, card.device.name);
    const int nameHeight = std::max(calloutMetrics.height(), nameBounds.height());
    const int identifierHeight = QFontMetrics(captionMono).height();
    const int blockHeight = nameHeight + 2 + identifierHeight;
    // A name of 18 and an identifier of 15 make a block of 35, so the tile's 40 wins and the block
    // starts 2 pixels below the top; a name on two lines makes the block taller and the controls
    // are centred against it.
    const int headerHeight = std::max(tileSide, blockHeight);
    const int top = pad;
    // Changes only the vertical position; the size and the horizontal placement stay as computed
    // above.
    const auto centred = [top, headerHeight](QRect rect) {
        rect.moveTop(top + (headerHeight - rect.height()) / 2);
        return rect;
    };
    if (layout.selection)
        layout.selection = centred(*layout.selection);
    layout.tile = centred(layout.tile);
    layout.more = centred(layout.more);
    if (layout.primary)
        layout.primary = centred(*layout.primary);
    if (layout.spinner)
        layout.spinner = centred(QRect(layout.spinner->center() - QPoint(8, 8), QSize(16, 16)));
    layout.badge = centred(layout.badge);
    const int blockTop = top + (headerHeight - blockHeight) / 2;
    builder.text(card.device.name, callout, CardTone::primary, x, blockTop, titleWidth, true);
    builder.text(card.device.identifier, captionMono, CardTone::secondary, x, blockTop + nameHeight + 2, titleWidth,
                 true);
    // 11 is half of what the 18 pixel symbol leaves free in the 40 pixel tile. QRect::center()
    // rounds down for an even height, and the + 1 makes up for it.
    builder.symbol(DeviceClassification::deviceSymbolName(card.device.identifier), layout.tile.left() + 11,
                   layout.tile.center().y() + 1, 18, CardTone::state);
    builder.symbol(DownloadStatePresentation::statusSymbol(card.state).toString(),
                   layout.badge.left() + KitStyle::badgePaddingX, layout.badge.center().y() + 1, badgeIcon - 2,
                   CardTone::state);
    builder.text(badgeTitle, captionBold, CardTone::state,
                 layout.badge.left() + KitStyle::badgePaddingX + badgeIcon + 4,
                 layout.badge.top() + KitStyle::badgePaddingY, badgeMetrics.horizontalAdvance(badgeTitle), false);

    int y = top + headerHeight;

    // --- Metadata row.
    if (options.showDetails && card.hasKnownFirmware()) {
        y += DownloadTaskCardMetrics::spacing;
        const IPSWFirmware& firmware = card.task->firmware;
        QList<LineItem> items;
        items.append({QStringLiteral("applelogo"),
                      DeviceClassification::platformName(card.device.identifier) + QLatin1Char(' ') + firmware.version,
                      caption});
        items.append({QString(), firmware.buildid, captionMono});
        // An unknown size shows a dash, so the item keeps its place in the line.
        items.append({QString(),
                      firmware.filesize ? FirmwareStorage::byteCountFormatter().string(*firmware.filesize)
                                        : QStringLiteral("\u2014"),
                      caption});
        if (firmware.isSigned)
            items.append({QStringLiteral("checkmark.seal.fill"), L10n::tr(QStringLiteral("download.signed")), caption,
                          CardTone::green, CardTone::green});
        // A first attempt goes unmentioned; the count appears from the second on.
        if (card.task->attemptCount >= 2)
            items.append({QString(),
                          L10n::tr(QStringLiteral("premium.transfer.attempt_format"), card.task->attemptCount),
                          caption});
        // rowSpacing / 2 is 3 in integer arithmetic, so items here are 3 + 3 + 3 = 9 pixels apart,
        // tighter than the 19 of the state lines.
        y += placeLine(builder, items, left, y, innerWidth, rowSpacing / 2);
    }

    // --- State detail.
    y += DownloadTaskCardMetrics::spacing;
    const int lineHeight = captionMetrics.height();
    // Captures `y` by reference and moves it past the text, which may wrap. The symbol is centred
    // on the first line, not on the whole text.
    const auto labelLine = [&](const QString& symbol, const QString& key) {
        builder.symbol(symbol, left, y + lineHeight / 2, lineHeight - 2, CardTone::secondary);
        const QRect rect = builder.text(L10n::tr(key), caption, CardTone::secondary, left + lineHeight + 4, y,
                                        innerWidth - lineHeight - 4, true);
        y += rect.height();
    };
    // Each case places its content from `y` and leaves `y` just below it, which the height at the
    // end depends on.
    switch (card.state.kind()) {
    case Kind::downloading: {
        // NaN is replaced first, because std::clamp would hand it back unchanged and the bar would
        // get a fraction that is not a number.
        const double fraction = std::clamp(std::isnan(card.state.progress()) ? 0.0 : card.state.progress(), 0.0, 1.0);
        layout.bar = QRect(left, y, innerWidth, barHeight);
        layout.barFraction = fraction;
        y += barHeight + rowSpacing;
        // Null when details are switched off or the card has none; the rate line then stays empty
        // and only the percentage is shown.
        const DownloadProgressDetails* live = options.showDetails ? card.liveDetails() : nullptr;
        QList<LineItem> percent{{QString(), TransferText::percentText(card.state.progress()),
                                 KitText::font(KitStyle::captionPointSize, QFont::DemiBold)}};
        if (live)
            percent.append({QString(), TransferText::byteText(*live), caption});
        QList<LineItem> rate;
        if (live) {
            rate.append({QStringLiteral("speedometer"), live->speedText(), caption});
            rate.append({QStringLiteral("clock"), TransferText::timeRemainingText(*live), caption});
        }
        // Repeats the sum placeLine() makes with a spacing of 8, separators included, so both
        // groups can be tested for a shared line before anything is placed.
        int percentWidth = 0;
        for (qsizetype i = 0; i < percent.size(); ++i)
            percentWidth += itemWidth(percent.at(i)) + (i ? 8 + dotSide + 8 : 0);
        int rateWidth = 0;
        for (qsizetype i = 0; i < rate.size(); ++i)
            rateWidth += itemWidth(rate.at(i)) + (i ? 8 + dotSide + 8 : 0);
        if (rate.isEmpty()) {
            // With groups of 179 and 209 the shared line needs 179 + 8 + 209 = 396: at an inner
            // width of 576 the rate sits flush right on the same line, at 380 it goes below with a
            // gap of 5.
            y += placeLine(builder, percent, left, y, innerWidth, 8);
        } else if (percentWidth + 8 + rateWidth <= innerWidth) {
            // The returned height is dropped on purpose of the shared line: `y` moves once, by the
            // height of the rate group.
            placeLine(builder, percent, left, y, percentWidth, 8);
            y += placeLine(builder, rate, right - rateWidth, y, rateWidth, 8);
        } else {
            y += placeLine(builder, percent, left, y, innerWidth, 8) + 5;
            y += placeLine(builder, rate, left, y, innerWidth, 8);
        }
        break;
    }
    case Kind::queued:
        labelLine(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("premium.transfer.queued_message"));
        break;
    case Kind::paused:
        // The bar and percentage appear whenever paused progress exists, whatever the details
        // option says; that option only adds the byte text. Without progress the plain label line
        // is used.
        if (const DownloadProgressDetails* paused = card.pausedDetailsWithProgress()) {
            layout.bar = QRect(left, y, innerWidth, barHeight);
            layout.barFraction = std::clamp(paused->fractionCompleted, 0.0, 1.0);
            layout.barUsesAccent = false;
            y += barHeight + rowSpacing;
            QList<LineItem> items{
                {QStringLiteral("pause.circle"), L10n::tr(QStringLiteral("premium.transfer.paused_message")), caption},
                {QString(), TransferText::percentText(paused->fractionCompleted),
                 KitText::font(KitStyle::captionPointSize, QFont::DemiBold)}};
            if (options.showDetails)
                items.append({QString(), TransferText::byteText(*paused), caption});
            y += placeLine(builder, items, left, y, innerWidth, 8);
        } else {
            labelLine(QStringLiteral("pause.circle"), QStringLiteral("premium.transfer.paused_message"));
        }
        break;
    case Kind::verifying: {
        const QFontMetrics small(caption2);
        // The height of title and message at one line each with the gap of 2, used to centre the
        // spinner beside them.
        const int column = QFontMetrics(captionBold).height() + 2 + small.height();
        layout.detailSpinner = QRect(left, y + (column - 16) / 2, 16, 16);
        const int textX = left + 16 + 9;
        const QRect title = builder.text(L10n::tr(QStringLiteral("download.verifying")), captionBold, CardTone::primary,
                                         textX, y, right - textX, true);
        // bottom() is the last pixel inside the title, so + 3 leaves a gap of 2, and the + 1 below
        // brings `y` back to the first free pixel.
        const QRect message = builder.text(L10n::tr(QStringLiteral("premium.transfer.verifying_message")), caption2,
                                           CardTone::secondary, textX, title.bottom() + 3, right - textX, true);
        y = message.bottom() + 1;
        break;
    }
    case Kind::completed: {
        builder.symbol(QStringLiteral("checkmark.circle.fill"), left, y + lineHeight / 2, lineHeight, CardTone::green);
        const int textX = left + lineHeight + 8;
        const QString message = L10n::tr(QStringLiteral("premium.transfer.completed_message"));
        // Measured unwrapped, to find where a file name could start on the same line. If the
        // message itself has to wrap, `available` turns negative and the name goes below it.
        const int messageWidth = captionMetrics.horizontalAdvance(message);
        const QString fileName = card.state.url().fileName();
        const int fileX = textX + messageWidth + 16;
        const QRect messageRect = builder.text(message, caption, CardTone::secondary, textX, y, right - textX, true);
        int bottom = messageRect.bottom();
        if (!fileName.isEmpty()) {
            const int available = right - fileX;
            // With `right` 588 and `textX` 35, a message of 300 puts `fileX` at 351 and leaves
            // 237, so the name stands beside it, right-aligned; a message of 500 leaves 37, under
            // the 80 required, and the name moves below.
            const QRect file = available >= 80
                ? builder.text(fileName, caption2Mono, CardTone::tertiary, fileX, y, available, true, Qt::AlignRight)
                : builder.text(fileName, caption2Mono, CardTone::tertiary, textX, messageRect.bottom() + 3,
                               right - textX, true);
            // A name beside the message can wrap to more lines than the message, so the lower of
            // the two edges counts.
            bottom = std::max(bottom, file.bottom());
        }
        y = bottom + 1;
        break;
    }
    case Kind::failed: {
        builder.symbol(QStringLiteral("exclamationmark.octagon.fill"), left, y + lineHeight / 2, lineHeight,
                       CardTone::red);
        const int textX = left + lineHeight + 8;
        const QRect title = builder.text(L10n::tr(QStringLiteral("premium.transfer.failed_message")), captionBold,
                                         CardTone::primary, textX, y, right - textX, true);
        // The error text wraps in full and the card grows with it. An empty error still takes the
        // height of one line.
        const QRect error = builder.text(card.state.error(), caption, CardTone::secondary, textX, title.bottom() + 3,
                                         right - textX, true);
        y = error.bottom() + 1;
        break;
    }
    case Kind::idle: {
        const QRect rect = builder.text(L10n::tr(QStringLiteral("premium.transfer.ready_message")), caption,
                                        CardTone::secondary, left, y, innerWidth, true);
        y += rect.height();
        break;
    }
    }
    // `y` is the first free pixel below the content, so the bottom padding equals the one at the
    // top.
    layout.height = y + pad;
    return layout;
}
