/*
 * Builds the cards that list a device's builds and betas, and the rows they are made of. Each
 * section reads the model in refresh(), compares the result with what it last showed, and only on
 * a difference makes new rows and hands them to its card, which owns them and deletes the old
 * ones. Changing the device or the colours clears that memory first, so the next refresh()
 * rebuilds. Build rows are plain widgets while messages are info rows, and that difference in type
 * is how the message texts are found again.
 */
#include "Shell/InspectorBuildSections.h"

#include "CatalogLoading/CatalogLoader.h"
#include "Model/FirmwareDateCache.h"
#include "Model/LockedByteCountFormatter.h"
#include "Shell/InspectorText.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/PremiumSectionHeader.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"
#include "Transfers/DownloadFamilyOperations.h"
#include "ViewModel/IPSWViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shared by the marks of build rows and the icons of info rows, so that titles line up when both
// kinds stand in one card.
constexpr int inspectorSymbolWidth = 18;

// The colour and the parent's pixel ratio are fixed into the pixmap here, so a change of either
// needs a new mark.
QLabel* inspectorMark(const QString& symbol, const QColor& color, const QString& help, QWidget* parent)
{
    auto* mark = new QLabel(parent);
    mark->setFixedWidth(inspectorSymbolWidth);
    mark->setAlignment(Qt::AlignCenter);
    mark->setPixmap(SymbolCatalog::pixmap(symbol, color, 14, parent->devicePixelRatioF()));
    if (!help.isEmpty())
        mark->setToolTip(help);
    return mark;
}

// A build row of either list: the signing mark, "version (build)" with a second line, a
// spacer and an optional trailing text.
QWidget* inspectorBuildRow(const IPSWFirmware& build, QLabel* mark, const std::optional<QString>& secondLine,
                           const std::optional<QString>& trailing, QWidget* action, QWidget* parent)
{
    const KitEnvironment environment = KitEnvironment::of(parent);
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    // The caller makes the mark under the card; from here the row owns it, and it goes when the
    // row is deleted.
    mark->setParent(row);
    layout->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel* title = KitText::label(QStringLiteral("%1 (%2)").arg(build.version, build.buildid),
                                   KitText::font(KitStyle::calloutPointSize, QFont::Medium), row);
    KitText::setColor(title, environment.primary());
    // A narrow column wraps the title rather than pushing the row past its edge.
    title->setWordWrap(true);
    texts->addWidget(title);
    if (secondLine) {
        QLabel* second = KitText::label(*secondLine, KitText::font(KitStyle::captionPointSize), row);
        KitText::setColor(second, environment.secondary());
        texts->addWidget(second);
    }
    // The stretch gives the texts all spare width, which pushes the trailing text and the action
    // to the right edge.
    layout->addLayout(texts, 1);
    if (trailing) {
        QLabel* text = KitText::label(*trailing, KitText::font(KitStyle::captionPointSize + 1), row);
        KitText::setColor(text, environment.secondary());
        layout->addWidget(text);
    }
    // Null for history rows; a beta row passes its download button, which arrives without a parent
    // and is owned by the row from here.
    if (action) {
        action->setParent(row);
        layout->addWidget(action);
    }
    row->setAccessibleName(title->text());
    return row;
}

// Tells messages from builds by type: a build row is a plain QWidget, so the cast gives null and
// the row is skipped.
QStringList inspectorMessageTexts(const InspectorCard* card)
{
    QStringList texts;
    for (QWidget* row : card->rows()) {
        if (auto* info = qobject_cast<InspectorInfoRow*>(row))
            texts.append(info->titleLabel()->text());
    }
    return texts;
}

} // namespace

// --- Rows and cards ------------------------------------------------------------------------

InspectorInfoRow::InspectorInfoRow(const QString& symbol, const QString& title, QWidget* parent)
    : QWidget(parent), m_symbol(symbol)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    m_icon = new QLabel(this);
    m_icon->setFixedWidth(inspectorSymbolWidth);
    m_icon->setAlignment(Qt::AlignCenter);
    // Top alignment keeps the icon beside the first line when a long title wraps.
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    m_title = KitText::label(title, KitText::font(KitStyle::calloutPointSize), this);
    m_title->setWordWrap(true);
    layout->addWidget(m_title, 1);
    m_value = KitText::label(QString(), KitText::font(KitStyle::calloutPointSize, QFont::Medium), this);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_value->setWordWrap(true);
    // A hidden widget takes no room in the layout, so the title has the full width until
    // setValue() brings a text; after that the equal stretches share the width.
    m_value->hide();
    layout->addWidget(m_value, 1);
    setAccessibleName(title);
    // Must come last, since it colours the icon and both labels.
    recolor();
}

void InspectorInfoRow::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    recolor();
}

void InspectorInfoRow::setTitle(const QString& title)
{
    m_title->setText(title);
    // Both setters compose the same name, so their order does not matter: title "Build" with value
    // "22A" reads "Build: 22A", and without a value just "Build".
    setAccessibleName(m_value->text().isEmpty() ? title : title + QStringLiteral(": ") + m_value->text());
}

void InspectorInfoRow::setValue(const QString& value)
{
    m_value->setText(value);
    // An empty value hides the label and gives its width back to the title.
    m_value->setVisible(!value.isEmpty());
    setAccessibleName(value.isEmpty() ? m_title->text() : m_title->text() + QStringLiteral(": ") + value);
}

void InspectorInfoRow::recolor()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    // The symbol is drawn in its colour, so a new symbol or a new colour scheme needs a new
    // pixmap.
    m_icon->setPixmap(SymbolCatalog::pixmap(m_symbol, environment.secondary(), 14, devicePixelRatioF()));
    KitText::setColor(m_title, environment.secondary());
    KitText::setColor(m_value, environment.primary());
}

InspectorCard::InspectorCard(QWidget* parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

// Takes ownership of the rows and deletes the previous ones at once. Pointers to old rows or their
// children are dead afterwards, and a row already in the card must not be passed in again.
void InspectorCard::setRows(const QList<QWidget*>& rows)
{
    // Deleting a widget also takes it out of the layout, so no separate removal is needed.
    for (QWidget* old : std::as_const(m_rows))
        delete old;
    for (QWidget* old : std::as_const(m_separators))
        delete old;
    m_rows = rows;
    m_separators.clear();
    // Each row gets a separator directly above it, so both lists have equal length and the same
    // index means the same row; refreshSeparators() relies on this.
    for (QWidget* row : rows) {
        auto* separator = new QWidget(this);
        separator->setFixedHeight(1);
        separator->setAutoFillBackground(true);
        m_separators.append(separator);
        m_layout->addWidget(separator);
        row->setParent(this);
        m_layout->addWidget(row);
    }
    refreshSeparators();
}

// Shows a line only between rows that are shown. With the first of three rows hidden, the second
// becomes the first shown and gets no line, and only the third has one. Call it again after hiding
// or showing a row, as nothing here watches for that.
void InspectorCard::refreshSeparators()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    QColor line = environment.primary();
    line.setAlphaF(0.08f);
    bool first = true;
    for (int i = 0; i < m_rows.size(); ++i) {
        // isVisible() would be false for every row while the card is off screen, and would drop
        // all the lines.
        const bool shown = !m_rows.at(i)->isHidden();
        m_separators.at(i)->setVisible(shown && !first);
        QPalette palette = m_separators.at(i)->palette();
        palette.setColor(QPalette::Window, line);
        m_separators.at(i)->setPalette(palette);
        if (shown)
            first = false;
    }
}

void InspectorCard::paintEvent(QPaintEvent*)
{
    // Read on every paint, so a change of colours needs only a repaint of the card's background
    // and border.
    const KitEnvironment environment = KitEnvironment::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset moves the outline off the widget's edge, where the outer half of the
    // pen stroke would be clipped: a width of 100 is outlined from 0.5 to 99.5.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    painter.fillPath(shape, environment.surfaceColor());
    QColor border = environment.primary();
    border.setAlphaF(float(environment.isDark() ? KitStyle::cardBorderOpacityDark : KitStyle::cardBorderOpacityLight));
    painter.setPen(QPen(border, KitStyle::cardBorderWidth));
    painter.drawPath(shape);
}

// --- History -------------------------------------------------------------------------------

InspectorHistorySection::InspectorHistorySection(IPSWViewModel& model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("inspector-history"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(
        new PremiumSectionHeader(L10n::tr(QStringLiteral("premium.inspector.history")), std::nullopt, nullptr, this));
    // The card has no rows until the first setDevice() or refresh().
    m_card = new InspectorCard(this);
    column->addWidget(m_card);
}

void InspectorHistorySection::setDevice(const QString& identifier)
{
    if (m_identifier == identifier)
        return;
    m_identifier = identifier;
    m_shown.clear();
    // A marker that refresh() does not produce, so its comparison fails and the rows are rebuilt.
    // Clearing the builds alone is not enough: going from a device with some builds and a loading
    // message to one with no builds and the same message would compare equal and leave the old
    // rows standing.
    m_shownMessages = {QStringLiteral("-")};
    refresh();
}

// Cheap to call on every model change: widgets are rebuilt only when the visible builds or the
// messages differ from the last time.
void InspectorHistorySection::refresh()
{
    const FirmwareCatalog& catalog = m_model.firmwareCatalog();
    const auto entry = catalog.entries().constFind(m_identifier);
    // A device the catalogue does not know is treated like one without builds.
    const QList<IPSWFirmware> builds = entry != catalog.entries().cend() ? entry->firmwares : QList<IPSWFirmware>{};
    const bool loading = m_model.catalogLoader().details().historyFetchesInFlight().contains(m_identifier);

    QStringList messages;
    if (builds.isEmpty()) {
        messages.append(L10n::tr(loading ? QStringLiteral("catalog.download.loading_builds")
                                         : QStringLiteral("catalog.download.no_builds")));
    } else {
        // If the limit were 10, 13 builds would give 10 rows and a message counting the other 3.
        if (builds.size() > historyLimit)
            messages.append(L10n::countText(QStringLiteral("premium.inspector.history.more %lld"),
                                            qint64(builds.size() - historyLimit)));
        // Builds can be listed before the full history has arrived; this message says so, and can
        // follow the one about further builds.
        if (!catalog.hasDeviceHistory(m_identifier))
            messages.append(L10n::tr(loading ? QStringLiteral("catalog.download.loading_builds")
                                             : QStringLiteral("catalog.download.partial_builds")));
    }
    const QList<IPSWFirmware> shown = builds.mid(0, historyLimit);
    // Builds beyond the limit are not compared; they count only through the number in the message.
    if (shown == m_shown && messages == m_shownMessages)
        return;
    m_shown = shown;
    m_shownMessages = messages;

    const KitEnvironment environment = KitEnvironment::of(this);
    QList<QWidget*> rows;
    for (const IPSWFirmware& build : shown) {
        QLabel* mark = build.isSigned ? inspectorMark(QStringLiteral("checkmark.seal.fill"), KitStyle::green(),
                                                      L10n::tr(QStringLiteral("premium.inspector.signed")), m_card)
                                      : inspectorMark(QStringLiteral("clock.badge.xmark"), environment.secondary(),
                                                      L10n::tr(QStringLiteral("premium.inspector.not_signed")), m_card);
        std::optional<QString> size;
        if (build.filesize)
            size = FirmwareStorage::byteCountFormatter().string(*build.filesize);
        rows.append(
            inspectorBuildRow(build, mark, InspectorText::releaseDate(build.releasedate), size, nullptr, m_card));
    }
    // Taken before the messages are appended, so it counts builds only.
    m_buildRows = int(rows.size());
    // Without builds there is exactly one message, either loading or none found, so first() has an
    // element.
    if (builds.isEmpty()) {
        rows.append(new InspectorInfoRow(QStringLiteral("clock"), messages.first()));
    } else {
        for (const QString& message : std::as_const(messages))
            rows.append(new InspectorInfoRow(QStringLiteral("ellipsis"), message));
    }
    m_card->setRows(rows);
}

QStringList InspectorHistorySection::messageTexts() const
{
    return inspectorMessageTexts(m_card);
}

void InspectorHistorySection::environmentChanged()
{
    // The rows take their colours when made: make them again, after the caller has walked
    // this widget's children (the old rows go).
    m_shown.clear();
    m_shownMessages = {QStringLiteral("-")};
    QMetaObject::invokeMethod(this, &InspectorHistorySection::refresh, Qt::QueuedConnection);
}

// --- Betas ---------------------------------------------------------------------------------

InspectorBetasSection::InspectorBetasSection(IPSWViewModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("inspector-betas"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(
        new PremiumSectionHeader(L10n::tr(QStringLiteral("catalog.download.betas")), std::nullopt, nullptr, this));
    m_card = new InspectorCard(this);
    column->addWidget(m_card);
    m_warning = KitText::label(L10n::tr(QStringLiteral("premium.inspector.beta_warning")),
                               KitText::font(KitStyle::captionPointSize), this);
    m_warning->setWordWrap(true);
    column->addWidget(m_warning);
    KitText::setColor(m_warning, KitEnvironment::of(this).secondary());
}

void InspectorBetasSection::setDevice(const IPSWDevice& device)
{
    // The name counts too, because the stored device is what a download button hands to the queue.
    if (m_device.identifier == device.identifier && m_device.name == device.name)
        return;
    m_device = device;
    m_shown.clear();
    m_shownMessages = {QStringLiteral("-")};
    refresh();
}

void InspectorBetasSection::refresh()
{
    const QList<IPSWFirmware> betas = m_model.betaFirmwares(m_device.identifier);
    const bool loading = m_model.catalogLoader().details().betaFetchesInFlight().contains(m_device.identifier);
    QStringList messages;
    // A message appears only in place of the list; while betas are shown, a running fetch leaves
    // no trace here.
    if (betas.isEmpty())
        messages.append(L10n::tr(loading ? QStringLiteral("catalog.download.loading_betas")
                                         : QStringLiteral("catalog.download.no_betas")));
    if (betas == m_shown && messages == m_shownMessages)
        return;
    m_shown = betas;
    m_shownMessages = messages;

    const KitEnvironment environment = KitEnvironment::of(this);
    QList<QWidget*> rows;
    // The old buttons are deleted with their rows in setRows() below, so the list must not keep
    // them.
    m_buttons.clear();
    for (const IPSWFirmware& build : betas) {
        QLabel* mark = build.isSigned
            ? inspectorMark(QStringLiteral("hammer.circle.fill"), KitStyle::orange(), {}, m_card)
            : inspectorMark(QStringLiteral("clock.badge.xmark"), environment.secondary(), {}, m_card);
        std::optional<QString> size;
        if (build.filesize)
            size = FirmwareStorage::byteCountFormatter().string(*build.filesize);
        std::optional<QString> note;
        // Beta marks carry no tooltip; an unsigned build is put into words by this trailing note
        // instead.
        if (!build.isSigned)
            note = L10n::tr(QStringLiteral("catalog.download.unsigned_suffix"));
        auto* download = new QPushButton(SymbolCatalog::icon("arrow.down"_sym, environment.primary()), QString());
        download->setObjectName(QStringLiteral("inspector-beta-download"));
        const QString title = L10n::tr(QStringLiteral("download.action.download"));
        download->setToolTip(title);
        download->setAccessibleName(title);
        // Keeps Enter from pressing this button when the section stands in a dialog.
        download->setAutoDefault(false);
        download->setFixedWidth(36);
        // The build is copied, since the list it comes from ends with this call. The device is
        // read from the member at the click, which matches the row because setDevice() rebuilds
        // all rows when it replaces the device.
        connect(download, &QPushButton::clicked, this,
                [this, build] { m_model.dependencies().downloads->enqueueDownload(m_device, build); });
        m_buttons.append(download);
        // The size takes the second line here, where history rows show the release date, and
        // leaves the trailing place to the unsigned note.
        rows.append(inspectorBuildRow(build, mark, size, note, download, m_card));
    }
    if (betas.isEmpty())
        rows.append(new InspectorInfoRow(QStringLiteral("hammer.circle"), messages.first()));
    m_card->setRows(rows);
}

QStringList InspectorBetasSection::messageTexts() const
{
    return inspectorMessageTexts(m_card);
}

void InspectorBetasSection::environmentChanged()
{
    // The warning label outlives the rebuilds, so it is recoloured directly.
    KitText::setColor(m_warning, KitEnvironment::of(this).secondary());
    m_shown.clear();
    // Needed most when there are no betas: the cleared list would equal the empty one and the
    // unchanged message would match, so the row would keep its old colours.
    m_shownMessages = {QStringLiteral("-")};
    QMetaObject::invokeMethod(this, &InspectorBetasSection::refresh, Qt::QueuedConnection);
}
