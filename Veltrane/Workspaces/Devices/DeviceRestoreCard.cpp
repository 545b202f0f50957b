/*
 * Shows the firmwares a device can be restored with and passes the user's choices on through three
 * callbacks. The constructor builds a fixed pool of hidden rows, the buttons and the note once;
 * update() then fills, shows or hides them from a State. A click on a row reports its id to the
 * pick callback and leaves the marks alone: the radio mark moves when the owner calls update()
 * with the new chosen option. Button icons are made in environmentChanged(), which update() also
 * calls once it has settled the restore symbol.
 */
#include "Workspaces/Devices/DeviceRestoreCard.h"

#include "Shell/Kit/AdaptiveButtonRow.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/L10n/L10n.h"
#include "Workspaces/Devices/DeviceBadge.h"
#include "Workspaces/Devices/DeviceTones.h"
#include "Workspaces/Devices/RefusalNote.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

FirmwareOptionRow::FirmwareOptionRow(QWidget* parent) : QAbstractButton(parent)
{
    // QAbstractButton takes its focus policy from the style, so it is set here to let both Tab and
    // a click give the row the focus that Space needs.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    m_mark = new ToneSymbol("circle"_sym, 16, QSize(18, 18), DeviceDetailModel::Tone::secondary, this);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_title = new ToneLabel(QString(), KitText::font(KitStyle::calloutPointSize, QFont::DemiBold),
                            ToneLabel::Role::primary, this);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(KitStyle::captionPointSize);
    m_build = new ToneLabel(QString(), mono, ToneLabel::Role::secondary, this);
    column->addWidget(m_title);
    column->addWidget(m_build);
    row->addLayout(column, 1);
    row->addSpacing(8);
    // The badges are made once and hidden; a hidden widget takes no room in the layout, so unused
    // slots leave no gap.
    for (int i = 0; i < maximumBadges; ++i) {
        auto* badge = new DeviceBadge(this);
        badge->hide();
        row->addWidget(badge, 0, Qt::AlignVCenter);
        m_badges.append(badge);
    }
}

// Refills a pooled row in place. With one badge, slot 0 is shown and slots 1 and 2 are hidden,
// which clears what an earlier firmware left there; badges beyond maximumBadges are dropped.
void FirmwareOptionRow::setRow(const DeviceDetailModel::OptionRow& row, bool chosen, const QColor& tint)
{
    m_id = row.id;
    m_chosen = chosen;
    m_tint = tint;
    m_mark->setSymbol(chosen ? "largecircle.fill.circle"_sym : "circle"_sym,
                      chosen ? DeviceDetailModel::Tone::tint : DeviceDetailModel::Tone::secondary);
    m_mark->setTint(tint);
    m_title->setText(row.title);
    m_build->setText(row.build);
    // Hiding an empty build line frees its height, so the title stands alone in the column.
    m_build->setVisible(!row.build.isEmpty());
    for (int i = 0; i < maximumBadges; ++i) {
        if (i < row.badges.size()) {
            m_badges.at(i)->setBadge(row.badges.at(i), tint);
            m_badges.at(i)->show();
        } else {
            m_badges.at(i)->hide();
        }
    }
    // The button's own text is never set, as the words live in child labels, so assistive
    // technology needs the name given here.
    setAccessibleName(row.title + u' ' + row.build);
    // paintEvent() reads m_chosen and m_tint, and assigning them does not schedule a repaint.
    update();
}

QStringList FirmwareOptionRow::badgeTexts() const
{
    QStringList texts;
    for (const DeviceBadge* badge : m_badges) {
        // isHidden() reads the badge's own flag, so the answer is right even before the window is
        // on screen, when isVisible() would be false.
        if (!badge->isHidden())
            texts << badge->text();
    }
    return texts;
}

QString FirmwareOptionRow::titleText() const
{
    return m_title->text();
}

void FirmwareOptionRow::paintEvent(QPaintEvent*)
{
    const KitEnvironment environment = KitEnvironment::of(this);
    QColor fill = m_chosen ? m_tint : environment.primary();
    // A chosen row gets 8% of the tint, any other row 2.5% of the primary colour. The child labels
    // and badges paint over this fill.
    fill.setAlphaF(m_chosen ? 0.08f : 0.025f);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, fill);
    if (hasFocus()) {
        QColor ring = environment.accent();
        ring.setAlphaF(0.6f);
        painter.setPen(QPen(ring, 2));
        // A 2-wide pen straddles its path by 1 on each side, so the 1 inset keeps the ring inside
        // the widget; its radius of 7 plus that 1 meets the fill's corner radius of 8.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    }
}

// Each callback may be empty: the click handlers test it before calling. Texts that depend on the
// device stay blank until the first update().
DeviceRestoreCard::DeviceRestoreCard(std::function<void(const QString&)> pick, std::function<void()> restore,
                                     std::function<void()> chooseFile, QWidget* parent)
    : PremiumSurface(14, parent),
      m_pick(std::move(pick)),
      m_restoreAction(std::move(restore)),
      m_chooseFileAction(std::move(chooseFile))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    column->addWidget(new ToneLabel(L10n::tr(QStringLiteral("devices.restore.title")),
                                    KitText::font(KitStyle::calloutPointSize + 1, QFont::DemiBold),
                                    ToneLabel::Role::primary, this));
    auto* subtitle = new ToneLabel(L10n::tr(QStringLiteral("devices.restore.subtitle")),
                                   KitText::font(KitStyle::captionPointSize), ToneLabel::Role::secondary, this);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);

    m_placeholder = new QWidget(this);
    auto* placeholder = new QHBoxLayout(m_placeholder);
    placeholder->setContentsMargins(0, 0, 0, 0);
    placeholder->setSpacing(8);
    m_placeholderSymbol =
        new ToneSymbol("tray"_sym, 14, QSize(16, 16), DeviceDetailModel::Tone::secondary, m_placeholder);
    placeholder->addWidget(m_placeholderSymbol, 0, Qt::AlignTop);
    m_placeholderText =
        new ToneLabel(QString(), KitText::font(KitStyle::calloutPointSize), ToneLabel::Role::secondary, m_placeholder);
    m_placeholderText->setWordWrap(true);
    placeholder->addWidget(m_placeholderText, 1);
    column->addWidget(m_placeholder);

    m_rowsBox = new QWidget(this);
    auto* rows = new QVBoxLayout(m_rowsBox);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    for (int i = 0; i < DeviceDetailModel::listedOptionCount; ++i) {
        auto* row = new FirmwareOptionRow(m_rowsBox);
        // The id is read from the row at click time, because a pooled row stands for different
        // firmwares over its life.
        connect(row, &QAbstractButton::clicked, this, [this, row] {
            if (m_pick)
                m_pick(row->optionID());
        });
        row->hide();
        rows->addWidget(row);
        m_rows.append(row);
    }
    column->addWidget(m_rowsBox);

    auto* buttons = new AdaptiveButtonRow(8, this);
    m_restore = new QPushButton(this);
    // Keeps Return from pressing the button if the card stands inside a dialog.
    m_restore->setAutoDefault(false);
    connect(m_restore, &QPushButton::clicked, this, [this] {
        if (m_restoreAction)
            m_restoreAction();
    });
    buttons->addWidget(m_restore);
    m_chooseFile = new QPushButton(L10n::tr(QStringLiteral("devices.restore.choose_file")), this);
    m_chooseFile->setAutoDefault(false);
    connect(m_chooseFile, &QPushButton::clicked, this, [this] {
        if (m_chooseFileAction)
            m_chooseFileAction();
    });
    buttons->addWidget(m_chooseFile);
    column->addWidget(buttons);
    // The refusal passed here is just a starting value; update() sets the real one before it shows
    // the note.
    m_note = new RefusalNote(DeviceRefusal::configuratorMissing, this);
    m_note->hide();
    column->addWidget(m_note);
    // With a Maximum height policy the card does not grow past its size hint, so spare page height
    // goes elsewhere.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

// This signature hides QWidget::update(), so a plain repaint request on a DeviceRestoreCard has to
// name the base class.
void DeviceRestoreCard::update(const State& state, const QColor& tint)
{
    // The missing identifier is tested first, so it wins even when options were passed. When
    // neither case holds, the placeholder keeps its old text, but it is hidden below.
    if (!state.hasIdentifier) {
        m_placeholderSymbol->setSymbol("questionmark.circle"_sym, DeviceDetailModel::Tone::secondary);
        m_placeholderText->setText(L10n::tr(QStringLiteral("devices.restore.model_unknown")));
    } else if (state.options.isEmpty()) {
        m_placeholderSymbol->setSymbol("tray"_sym, DeviceDetailModel::Tone::secondary);
        m_placeholderText->setText(L10n::tr(QStringLiteral("devices.restore.no_firmware")));
    }
    const bool listsOptions = state.hasIdentifier && !state.options.isEmpty();
    m_placeholder->setVisible(!listsOptions);
    m_rowsBox->setVisible(listsOptions);
    for (int i = 0; i < m_rows.size(); ++i) {
        FirmwareOptionRow* row = m_rows.at(i);
        // With two options, rows 0 and 1 are filled and the rest hidden; options beyond the pool's
        // size are not listed. Rows are hidden one by one even when their box is hidden, which
        // shownRows() relies on.
        if (!listsOptions || i >= state.options.size()) {
            row->hide();
            continue;
        }
        const DeviceFirmwareOption& option = state.options.at(i);
        // Options are matched by id, so the chosen one need not be the same object as the one in
        // the list.
        const bool chosen = state.chosen && state.chosen->id() == option.id();
        row->setRow(DeviceDetailModel::optionRow(option, state.identifier, state.preferred), chosen, tint);
        row->show();
    }
    m_restore->setVisible(state.chosen.has_value());
    if (state.chosen) {
        m_restore->setText(DeviceDetailModel::restoreButtonTitle(*state.chosen));
        m_restoreSymbol = DeviceDetailModel::restoreButtonSymbol(*state.chosen);
    }
    // Must follow the assignment of m_restoreSymbol, since this call turns the symbol into the
    // button's icon.
    environmentChanged();
    m_restore->setEnabled(DeviceDetailModel::restoreEnabled(state.refusal, state.chosen));
    // A refusal also blocks picking a file, while having no chosen firmware does not.
    m_chooseFile->setEnabled(!state.refusal);
    if (state.refusal)
        m_note->setRefusal(*state.refusal);
    m_note->setVisible(state.refusal.has_value());
}

QList<FirmwareOptionRow*> DeviceRestoreCard::shownRows() const
{
    QList<FirmwareOptionRow*> shown;
    for (FirmwareOptionRow* row : m_rows) {
        if (!row->isHidden())
            shown << row;
    }
    return shown;
}

RefusalNote* DeviceRestoreCard::refusalNote() const
{
    // A hidden note still holds the text of an earlier refusal, so null is returned instead of the
    // stale note.
    return m_note->isHidden() ? nullptr : m_note;
}

QString DeviceRestoreCard::placeholderText() const
{
    return m_placeholder->isHidden() ? QString() : m_placeholderText->text();
}

void DeviceRestoreCard::environmentChanged()
{
    // The symbols take the buttons' own text colour, whatever the scheme.
    m_restore->setIcon(SymbolCatalog::icon(m_restoreSymbol, m_restore->palette().color(QPalette::ButtonText)));
    m_chooseFile->setIcon(
        SymbolCatalog::icon("doc.badge.plus"_sym, m_chooseFile->palette().color(QPalette::ButtonText)));
}
