/*
 * Works out where each part of a library card, file row or group header goes, and with which text,
 * font, ink and symbol, without painting anything. card(), row() and header() each take the
 * rectangle of one item and return a Cell in the same coordinates. For files, fileButtons() first
 * chooses the buttons with empty rectangles, and placeButtons() then gives them their places from
 * the right. The texts get the width that is left, so the order of the steps inside a cell
 * matters. No state is kept between calls. card() and row() need an item with a record, while
 * header() uses the item's group values.
 */
#include "Workspaces/Library/LibraryCellLayout.h"

#include "Library/LibraryFamily.h"
#include "Library/LibraryRecordLabels.h"
#include "Model/DeviceClassification.h"
#include "Model/LockedByteCountFormatter.h"
#include "Model/RestoreFileName.h"
#include "Shell/Kit/KitText.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"

#include <QFontMetrics>

#include <algorithm>

namespace LibraryCellLayout {

namespace {

// Names a preferred family, then the generic one; the style hint steers the font matching when
// neither is found.
QFont monospaced(double pointSize)
{
    QFont font = KitText::font(pointSize);
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    return font;
}

// Adds 2 to the measured advance as slack, so a text drawn in a rectangle of this width is less
// likely to be cut off.
int textWidth(const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text) + 2;
}

// Lays the buttons right to left from `right`, vertically centred on `centerY`; returns
// the left edge of the leftmost.
int placeButtons(QList<Zone>& zones, int right, int centerY)
{
    // x is the first position right of the free space, so callers pass inner.right() + 1:
    // QRect::right() is the last position inside. If the side were 28 and the spacing 6, a right
    // of 300 would put a plain button at 272 and a prominent one before it, 36 wide, at 230, which
    // is then returned.
    int x = right;
    for (qsizetype index = zones.size() - 1; index >= 0; --index) {
        Zone& zone = zones[index];
        const int width = zone.prominent ? buttonSide + 8 : buttonSide;
        x -= width;
        zone.rect = QRect(x, centerY - buttonSide / 2, width, buttonSide);
        x -= buttonSpacing;
    }
    // Takes back the spacing subtracted after the leftmost button. An empty list would return more
    // than `right`, but fileButtons() gives at least two.
    return x + buttonSpacing;
}

// Unsigned goes before update: a file that is unsigned and has an update is shown as unsigned, in
// the secondary ink. The mint look is left for signed files with nothing newer.
void setIcon(Cell& cell, const LibraryItem& item)
{
    cell.iconSymbol = fileSymbol(item.isUnsigned);
    cell.iconTint = item.isUnsigned ? Ink::secondary : item.update ? Ink::orange : Ink::primary;
    cell.mintIcon = !item.isUnsigned && !item.update;
    cell.iconToolTip = L10n::tr(item.isUnsigned ? QStringLiteral("library.row.unsigned.help")
                                                : QStringLiteral("library.row.signed.help"));
}

QString fileAccessibleLabel(const LocalFirmwareRecord& record)
{
    return L10n::tr(QStringLiteral("library.file.accessibility %@ %@ %@"), displayName(record), record.sizeText,
                    record.fileName);
}

} // namespace

QString displayName(const LocalFirmwareRecord& record)
{
    return LibraryRecordLabels::displayName(record);
}

// Builds the text from the file name and the record's device. A "UniversalMac_" file without a
// device, with version 14.5 and build 23F79, gives "macOS 14.5 (23F79)"; other files without a
// device get no system name. Without a version there is no text at all, even if a build could be
// read.
std::optional<QString> osVersionText(const LocalFirmwareRecord& record)
{
    const std::optional<QString> version = RestoreFileName::version(record.fileName);
    if (!version)
        return std::nullopt;
    QString text = *version;
    if (record.deviceIdentifier)
        text = DeviceClassification::platformName(*record.deviceIdentifier) + u' ' + text;
    else if (record.fileName.startsWith(QLatin1String("UniversalMac_")))
        text = QStringLiteral("macOS ") + text;
    // The build is optional: without one the text ends after the version.
    if (const std::optional<QString> build = RestoreFileName::buildID(record.fileName))
        text += QStringLiteral(" (") + *build + u')';
    return text;
}

QString cardSubtitle(const LocalFirmwareRecord& record)
{
    // The headline names the device; the subtitle says which system the file holds.
    if (const std::optional<QString> os = osVersionText(record))
        return record.deviceIdentifier ? *os + QStringLiteral(" \u2022 ") + *record.deviceIdentifier : *os;
    // From here on the file name gave no version, so the subtitle falls back to the device's name
    // and identifier, or to the file name when the device is unknown too.
    if (!record.deviceIdentifier)
        return record.fileName;
    if (record.deviceName)
        return *record.deviceName + QStringLiteral(" \u2022 ") + *record.deviceIdentifier;
    return *record.deviceIdentifier;
}

// Either sign is enough: the file name's prefix, which needs no known device, or a Mac identifier.
// fileButtons() offers the companion button on this answer.
bool isMacFirmware(const LocalFirmwareRecord& record)
{
    return record.fileName.startsWith(QLatin1String("UniversalMac_"))
        || (record.deviceIdentifier && DeviceClassification::isMacIdentifier(*record.deviceIdentifier));
}

SymbolName fileSymbol(bool isUnsigned)
{
    return isUnsigned ? "clock.badge.xmark"_sym : "shippingbox.fill"_sym;
}

QString updateText(const LibraryUpdateInfo& update)
{
    return L10n::tr(QStringLiteral("premium.library.update_available %@ %@"), update.local, update.latest);
}

QString groupSummary(qsizetype recordCount, qint64 totalBytes)
{
    // The count is passed twice: the first picks the plural form, the second fills the number in
    // the text.
    return L10n::trPlural(QStringLiteral("library.group.summary %lld %@"), qint64(recordCount), qint64(recordCount),
                          FirmwareStorage::byteCountFormatter().string(totalBytes));
}

// The symbol literals need a text known at compile time, so the family's symbol, known only at run
// time, is compared name by name. A new family symbol needs a branch here, or its groups show the
// plain box.
SymbolName groupSymbol(const std::optional<QString>& identifier)
{
    if (!identifier)
        return "questionmark.folder"_sym;
    const QString symbol = libraryFamilySymbol(*identifier);
    // The family symbols are the catalogue's own names; map them back to literals.
    if (symbol == u"iphone")
        return "iphone"_sym;
    if (symbol == u"ipad")
        return "ipad"_sym;
    if (symbol == u"ipodtouch")
        return "ipodtouch"_sym;
    if (symbol == u"appletv")
        return "appletv"_sym;
    if (symbol == u"applewatch")
        return "applewatch"_sym;
    if (symbol == u"laptopcomputer")
        return "laptopcomputer"_sym;
    if (symbol == u"homepod")
        return "homepod"_sym;
    return "shippingbox"_sym;
}

// The list is in left-to-right order, with reveal and trash always last, so these two keep their
// places at the right end whichever optional buttons come before them. The rectangles stay empty
// until placeButtons() runs.
QList<Zone> fileButtons(const LibraryItem& item, const QString& deleteLabel, const SymbolName& deleteSymbol, bool onRow)
{
    QList<Zone> zones;
    if (item.hasUpdateAction) {
        const QString help = L10n::tr(QStringLiteral("library.row.update.help"));
        zones.append({Button::update,
                      {},
                      "arrow.down.circle"_sym,
                      L10n::tr(QStringLiteral("premium.library.update")),
                      help,
                      true,
                      false});
    }
    if (isMacFirmware(*item.record)) {
        zones.append({Button::companion,
                      {},
                      "macbook.and.iphone"_sym,
                      L10n::tr(QStringLiteral("companion.open_with_firmware")),
                      L10n::tr(QStringLiteral("companion.handoff.help")),
                      false,
                      false});
    }
    const QString reveal = L10n::tr(QStringLiteral("download.show_in_finder"));
    // Only a row gives the reveal button a help text; on a card it is empty.
    zones.append({Button::reveal, {}, "folder"_sym, reveal, onRow ? reveal : QString(), false, false});
    zones.append({Button::trash, {}, deleteSymbol, deleteLabel, deleteLabel, false, true});
    return zones;
}

// The 36 is the height of the two text lines in row(), from 18 above the centre to 18 below; the
// 34-point icon fits within it. A padding of 8 gives 52. A change to those offsets has to be made
// here too.
int rowHeight(int rowPadding)
{
    return 2 * rowPadding + 36;
}

// Must go with the padding header() takes off again: 8 on each side gives 46 and leaves 30 inside.
int headerHeight(int rowPadding)
{
    return 2 * rowPadding + 30;
}

// Lays the upper parts from the top down and the button bar from the bottom up. The two do not
// look at each other, so the caller's rectangle must be tall enough for both.
Cell card(const QRect& rect, const LibraryItem& item, const QString& deleteLabel, const SymbolName& deleteSymbol)
{
    Cell cell;
    cell.surface = rect;
    cell.cornerRadius = 14;
    const QRect inner = rect.adjusted(16, 16, -16, -16);
    setIcon(cell, item);
    cell.iconTile = QRect(inner.topLeft(), QSize(46, 46));
    cell.iconRadius = 14;
    const LocalFirmwareRecord& record = *item.record;

    const QFont sizeFont = KitText::font(10, QFont::DemiBold);
    // The size is measured first because the name gets what it leaves. In a card 300 wide at 0,
    // the inside runs from 16 to 283; a size 50 wide starts at 234, and the name gets 74 up to
    // 226, which is 152.
    const int sizeWidth = textWidth(sizeFont, record.sizeText);
    const QRect sizeRect(inner.right() - sizeWidth + 1, inner.top(), sizeWidth, 16);
    cell.texts.append({sizeRect, record.sizeText, sizeFont, Ink::secondary, 1, Qt::AlignRight | Qt::AlignTop});

    const int textLeft = cell.iconTile.right() + 13;
    const int textRight = sizeRect.left() - 8;
    const QFont nameFont = KitText::font(13, QFont::DemiBold);
    const int nameLine = QFontMetrics(nameFont).height();
    // Two lines are reserved even for a short name, so the subtitle starts at the same height on
    // each card. The width is held at 0 when a narrow card leaves no room.
    cell.texts.append({QRect(textLeft, inner.top(), std::max(0, textRight - textLeft), 2 * nameLine),
                       displayName(record), nameFont, Ink::primary, 2, Qt::AlignLeft | Qt::AlignTop});
    const QFont captionFont = KitText::font(10);
    const int captionLine = QFontMetrics(captionFont).height();
    cell.texts.append(
        {QRect(textLeft, inner.top() + 2 * nameLine + 3, std::max(0, inner.right() - textLeft), 2 * captionLine),
         cardSubtitle(record), captionFont, Ink::secondary, 2, Qt::AlignLeft | Qt::AlignTop});
    int y = std::max(cell.iconTile.bottom(), inner.top() + 2 * nameLine + 3 + 2 * captionLine) + 12;

    if (item.update) {
        const QFont badgeFont = KitText::font(10, QFont::Medium);
        const QString text = updateText(*item.update);
        // Of the 36 added to the text, 27 lie before it and 9 after: a text of 100 makes a badge
        // of 136. The cap keeps a long text inside the card.
        const int width = std::min(inner.width(), textWidth(badgeFont, text) + 18 + 18);
        cell.badge = QRect(inner.left(), y, width, 22);
        cell.texts.append({QRect(cell.badge.left() + 27, y, std::max(0, width - 36), 22), text, badgeFont, Ink::orange,
                           1, Qt::AlignLeft | Qt::AlignVCenter});
    }
    // The badge's height is added without an update too, so the file name stands at the same
    // height on cards with and without a badge.
    y += 22 + 10;

    const QFont fileFont = monospaced(9);
    const int fileLine = QFontMetrics(fileFont).height();
    cell.texts.append({QRect(inner.left(), y, inner.width(), 2 * fileLine), record.fileName, fileFont, Ink::tertiary, 2,
                       Qt::AlignLeft | Qt::AlignTop});

    // The action bar at the bottom.
    cell.zones = fileButtons(item, deleteLabel, deleteSymbol, false);
    // The + 1 makes the buttons end on the last line inside the card. With a side of 28 and
    // inner.bottom() at 283, the centre is 270 and the buttons run from 256 to 283.
    const int barCenter = inner.bottom() - buttonSide / 2 + 1;
    const int buttonsLeft = placeButtons(cell.zones, inner.right() + 1, barCenter);
    if (record.modifiedText) {
        // Starts 18 in from the left and ends 8 before the leftmost button; with little room the
        // width becomes 0 rather than negative.
        cell.texts.append(
            {QRect(inner.left() + 18, barCenter - 9, std::max(0, buttonsLeft - 8 - inner.left() - 18), 18),
             *record.modifiedText, captionFont, Ink::secondary, 1, Qt::AlignLeft | Qt::AlignVCenter});
    }
    cell.accessibleLabel = fileAccessibleLabel(record);
    return cell;
}

// Fills the row from the right: buttons, size, date, update badge. `right` is the edge still free,
// already moved 13 past the last part placed, and the name and file name get the rest.
Cell row(const QRect& rect, const LibraryItem& item, const QString& deleteLabel, const SymbolName& deleteSymbol,
         int rowPadding)
{
    Cell cell;
    cell.surface = rect;
    cell.cornerRadius = 9;
    const QRect inner = rect.adjusted(rowPadding, rowPadding, -rowPadding, -rowPadding);
    const int centerY = inner.center().y();
    setIcon(cell, item);
    cell.iconTile = QRect(inner.left(), centerY - 17, 34, 34);
    cell.iconRadius = 10;
    const LocalFirmwareRecord& record = *item.record;

    cell.zones = fileButtons(item, deleteLabel, deleteSymbol, true);
    int right = placeButtons(cell.zones, inner.right() + 1, centerY) - 13;

    const QFont sizeFont = KitText::font(12, QFont::Medium);
    // A fixed width of 78, so the parts to its left do not shift with the length of the size text.
    cell.texts.append({QRect(right - 78, centerY - 10, 78, 20), record.sizeText, sizeFont, Ink::primary, 1,
                       Qt::AlignRight | Qt::AlignVCenter});
    right -= 78 + 13;
    const QFont captionFont = KitText::font(10);
    // A missing date keeps no empty column: the badge and the names move up to the size.
    if (record.modifiedText) {
        // 132 points, wider when the date needs it (a long month name, another language).
        const int dateWidth = std::max(132, textWidth(captionFont, *record.modifiedText));
        cell.texts.append({QRect(right - dateWidth, centerY - 9, dateWidth, 18), *record.modifiedText, captionFont,
                           Ink::secondary, 1, Qt::AlignRight | Qt::AlignVCenter});
        right -= dateWidth + 13;
    }
    if (item.update) {
        const QFont badgeFont = KitText::font(10, QFont::Medium);
        const QString text = updateText(*item.update);
        // Here 18 is added before the text and nothing after it, and the width has no cap as on a
        // card; a long badge takes its room from the names.
        const int width = textWidth(badgeFont, text) + 18;
        cell.badge = QRect(right - width, centerY - 10, width, 20);
        cell.texts.append({QRect(cell.badge.left() + 18, centerY - 10, width - 18, 20), text, badgeFont, Ink::orange, 1,
                           Qt::AlignLeft | Qt::AlignVCenter});
        right -= width + 13;
    }

    const int textLeft = cell.iconTile.right() + 14;
    // The + 13 takes back the gap already subtracted, and 12 is put in its place. If the nearest
    // part starts at 400, `right` is 387 and the names end at 388.
    const int textWidthLeft = std::max(0, right - 12 + 13 - textLeft);
    const QFont nameFont = KitText::font(12, QFont::DemiBold);
    cell.texts.append({QRect(textLeft, centerY - 18, textWidthLeft, 19), displayName(record), nameFont, Ink::primary, 1,
                       Qt::AlignLeft | Qt::AlignVCenter});
    cell.texts.append({QRect(textLeft, centerY + 2, textWidthLeft, 16), record.fileName, monospaced(9), Ink::secondary,
                       1, Qt::AlignLeft | Qt::AlignVCenter});
    cell.accessibleLabel = fileAccessibleLabel(record);
    return cell;
}

Cell header(const QRect& rect, const LibraryItem& item, int rowPadding)
{
    Cell cell;
    cell.surface = rect;
    cell.cornerRadius = 9;
    const QRect inner = rect.adjusted(rowPadding, rowPadding, -rowPadding, -rowPadding);
    const int centerY = inner.center().y();
    // The zone is the whole header, not just the chevron, so it needs no placeButtons(). Its label
    // is the group's title.
    cell.zones.append({Button::disclosure, rect, item.expanded ? "chevron.down"_sym : "chevron.right"_sym, item.title,
                       QString(), false, false});
    // The disclosure chevron, then the device symbol in a 22-point column.
    cell.iconTile = QRect(inner.left() + 20, centerY - 11, 22, 22);
    cell.iconSymbol = groupSymbol(item.identifier);
    cell.iconTint = Ink::secondary;

    const QFont summaryFont = KitText::font(10);
    const QString summary = groupSummary(item.recordCount, item.totalBytes);
    const int summaryWidth = textWidth(summaryFont, summary);
    // From here `right` is the left edge of what has been placed, so the count and the title end
    // before the summary.
    int right = inner.right() + 1 - summaryWidth;
    cell.texts.append({QRect(right, centerY - 9, summaryWidth, 18), summary, summaryFont, Ink::secondary, 1,
                       Qt::AlignRight | Qt::AlignVCenter});
    right -= 10;
    // A group without unsigned files leaves this space to the title. With `right` at 300 and a
    // count 60 wide, the badge starts at 224, its text at 240, and the title must end by 214.
    if (item.unsignedCount > 0) {
        const QString count = L10n::tr(QStringLiteral("library.group.unsigned_count %lld"), qint64(item.unsignedCount));
        const int width = textWidth(summaryFont, count);
        cell.badge = QRect(right - width - 16, centerY - 9, width + 16, 18); // symbol and count
        cell.texts.append({QRect(right - width, centerY - 9, width, 18), count, summaryFont, Ink::secondary, 1,
                           Qt::AlignRight | Qt::AlignVCenter});
        right -= width + 16 + 10;
    }
    const int textLeft = cell.iconTile.right() + 11;
    const QFont titleFont = KitText::font(12, QFont::DemiBold);
    // An identifier equal to the title would only repeat it. Then, or when the group has none, the
    // title stands alone in the middle; otherwise it moves up 6 to make room for the identifier
    // below.
    const bool showsIdentifier = item.identifier && *item.identifier != item.title;
    cell.texts.append(
        {QRect(textLeft, showsIdentifier ? centerY - 16 : centerY - 10, std::max(0, right - textLeft), 19), item.title,
         titleFont, Ink::primary, 1, Qt::AlignLeft | Qt::AlignVCenter});
    if (showsIdentifier) {
        cell.texts.append({QRect(textLeft, centerY + 3, std::max(0, right - textLeft), 14), *item.identifier,
                           monospaced(8), Ink::secondary, 1, Qt::AlignLeft | Qt::AlignVCenter});
    }
    // As in groupSummary(), the first count only picks the plural form; title, count and size then
    // fill the text in that order.
    cell.accessibleLabel =
        L10n::trPlural(QStringLiteral("library.group.accessibility %@ %lld %@"), qint64(item.recordCount), item.title,
                       qint64(item.recordCount), FirmwareStorage::byteCountFormatter().string(item.totalBytes));
    return cell;
}

} // namespace LibraryCellLayout
