/*
 * Guides the user into a target mode and reports when the device is seen there. The family and the
 * switch together decide target(), from which both the step list and the status line are derived.
 * setFamily() and setShowsDFU() therefore update that state first and then refresh what depends on
 * it, while setDetectedMode() touches the status line alone. Theme changes arrive through
 * applyAccent(), which makes the steps again, and environment changes through
 * environmentChanged(), which must leave the step widgets in place.
 */
#include "Workspaces/Devices/DeviceModeGuideView.h"

#include "Settings/AppSettings.h"
#include "Settings/ThemePalette.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/L10n/L10n.h"
#include "Workspaces/Devices/DeviceTones.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The step's number, white on a 22-point circle of the theme's accent.
class GuideStepNumber final : public QWidget
{
public:
    GuideStepNumber(int number, const QColor& fill, QWidget* parent) : QWidget(parent), m_number(number), m_fill(fill)
    {
        setFixedSize(22, 22);
        // Lets mouse events pass through the circle to the widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawEllipse(rect());
        painter.setPen(Qt::white);
        painter.setFont(KitText::font(KitStyle::captionPointSize, QFont::Bold));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

private:
    int m_number;
    QColor m_fill;
};

// Translates the guide's target into the device's own mode type, so that it can be compared with
// the detected mode and used to look up a title.
ConnectedDeviceMode guideTargetMode(DeviceGuideFamilies::Target target)
{
    return target == DeviceGuideFamilies::Target::dfu ? ConnectedDeviceMode::dfu : ConnectedDeviceMode::recovery;
}

} // namespace

// The settings are kept by reference and must outlive the view. The companion value is used only
// here, to decide whether the Mac section gets its button row.
DeviceModeGuideView::DeviceModeGuideView(DeviceGuideFamily family, std::optional<ConnectedDeviceMode> detectedMode,
                                         AppSettings& settings, std::optional<CompanionAccess> companion,
                                         QWidget* parent)
    : QWidget(parent), m_settings(settings), m_family(family), m_detected(detectedMode)
{
    setObjectName(QStringLiteral("device-mode-guide"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_picker = new QComboBox(this);
    m_picker->setObjectName(QStringLiteral("guide-family"));
    m_picker->setAccessibleName(L10n::tr(QStringLiteral("devices.guide.family")));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (DeviceGuideFamily each : RawValues::allCases<DeviceGuideFamily>())
        m_picker->addItem(DeviceGuideFamilies::title(each), RawValues::text(each));
    header->addWidget(m_picker);

    auto* segments = new QWidget(this);
    segments->setAccessibleName(L10n::tr(QStringLiteral("devices.guide.target")));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_switch = new QButtonGroup(this);
    // With an exclusive group, checking one button unchecks the other. setFamily() and
    // setShowsDFU() rely on this and check just the button they want.
    m_switch->setExclusive(true);
    m_recovery = new QPushButton(ConnectedDeviceModes::title(ConnectedDeviceMode::recovery), segments);
    m_dfu = new QPushButton(ConnectedDeviceModes::title(ConnectedDeviceMode::dfu), segments);
    m_recovery->setObjectName(QStringLiteral("guide-recovery"));
    m_dfu->setObjectName(QStringLiteral("guide-dfu"));
    for (QPushButton* button : {m_recovery, m_dfu}) {
        button->setCheckable(true);
        // Inside a dialog a push button is auto-default unless told otherwise, and Return could
        // then press a segment.
        button->setAutoDefault(false);
        segmentRow->addWidget(button);
    }
    // The ids carry meaning: the idClicked handler below treats 1 as DFU.
    m_switch->addButton(m_recovery, 0);
    m_switch->addButton(m_dfu, 1);
    m_recovery->setChecked(true);
    header->addWidget(segments);
    header->addStretch(1);
    column->addLayout(header);

    // The steps have a container of their own, so rebuildSteps() can empty its layout without
    // touching the rest of the column.
    m_stepsBox = new QWidget(this);
    m_steps = new QVBoxLayout(m_stepsBox);
    m_steps->setContentsMargins(0, 0, 0, 0);
    m_steps->setSpacing(10);
    column->addWidget(m_stepsBox);

    m_macRows = new QWidget(this);
    m_macRows->setObjectName(QStringLiteral("guide-mac-note"));
    auto* macColumn = new QVBoxLayout(m_macRows);
    macColumn->setContentsMargins(0, 0, 0, 0);
    macColumn->setSpacing(10);
    auto* noteRow = new QHBoxLayout;
    noteRow->setSpacing(6);
    noteRow->addWidget(new ToneSymbol("cable.connector.horizontal"_sym, 12, QSize(14, 14),
                                      DeviceDetailModel::Tone::secondary, m_macRows),
                       0, Qt::AlignTop);
    auto* note = new ToneLabel(L10n::tr(QStringLiteral("devices.guide.mac.note")),
                               KitText::font(KitStyle::captionPointSize + 1), ToneLabel::Role::secondary, m_macRows);
    note->setWordWrap(true);
    noteRow->addWidget(note, 1);
    macColumn->addLayout(noteRow);
    // Without a companion the button pointer keeps its null initial value, which companionButton()
    // then returns.
    if (companion) {
        auto* companionRow = new QHBoxLayout;
        companionRow->setSpacing(10);
        auto* companionNote =
            new ToneLabel(L10n::tr(QStringLiteral("companion.guide.note")),
                          KitText::font(KitStyle::captionPointSize + 1), ToneLabel::Role::secondary, m_macRows);
        companionNote->setWordWrap(true);
        companionRow->addWidget(companionNote, 1);
        m_companionButton = new OpenInTidewellButton(*companion, std::nullopt, false, m_macRows);
        companionRow->addWidget(m_companionButton, 0, Qt::AlignTop);
        macColumn->addLayout(companionRow);
    }
    column->addWidget(m_macRows);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    m_statusSymbol = new ToneSymbol("dot.radiowaves.left.and.right"_sym, 14, QSize(16, 16),
                                    DeviceDetailModel::Tone::secondary, this);
    statusRow->addWidget(m_statusSymbol);
    m_status = new ToneLabel(QString(), KitText::font(KitStyle::calloutPointSize), ToneLabel::Role::secondary, this);
    m_status->setObjectName(QStringLiteral("guide-status"));
    m_status->setWordWrap(true);
    statusRow->addWidget(m_status, 1);
    column->addLayout(statusRow);

    // QComboBox emits activated for a user's choice only, so the setCurrentIndex() call in
    // setFamily() does not come back here. Item data that does not parse leaves the family
    // unchanged.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (const auto picked = RawValues::parse<DeviceGuideFamily>(m_picker->itemData(index).toString()))
            setFamily(*picked);
    });
    // idClicked follows clicks and not setChecked(), so checking a button from code does not
    // re-enter setShowsDFU().
    connect(m_switch, &QButtonGroup::idClicked, this, [this](int id) { setShowsDFU(id == 1); });
    connect(&m_settings, &AppSettings::selectedThemeChanged, this, &DeviceModeGuideView::applyAccent);

    // The family it opens with counts as picked: a Mac opens on the DFU steps.
    const DeviceGuideFamily initial = m_family;
    // Starting from a different family makes setFamily() see a change. For iPhoneModern itself
    // there is none, and the rebuildSteps() call below is what creates its first rows.
    m_family = DeviceGuideFamily::iPhoneModern;
    setFamily(initial);
    rebuildSteps();
    environmentChanged();
}

// Picking the Mac overwrites m_showsDFU and the former choice is not kept: going from an iPhone on
// recovery to the Mac and back ends on the iPhone's DFU steps. Setting the same family again
// refreshes the status but keeps the step rows.
void DeviceModeGuideView::setFamily(DeviceGuideFamily family)
{
    const bool changed = family != m_family;
    m_family = family;
    m_picker->setCurrentIndex(m_picker->findData(RawValues::text(family)));
    // Has to come before the button is checked and the steps are rebuilt, since both read
    // m_showsDFU, the steps through target().
    if (family == DeviceGuideFamily::mac)
        m_showsDFU = true;
    const bool isMac = family == DeviceGuideFamily::mac;
    m_recovery->setEnabled(!isMac);
    m_dfu->setEnabled(!isMac);
    (m_showsDFU ? m_dfu : m_recovery)->setChecked(true);
    m_macRows->setVisible(isMac);
    if (changed)
        rebuildSteps();
    refreshStatus();
}

// A request for recovery on the Mac is turned into DFU before anything is compared. The button is
// checked ahead of the early return, so the switch matches the state even when nothing changed:
// setShowsDFU(false) on the Mac checks DFU again and returns.
void DeviceModeGuideView::setShowsDFU(bool showsDFU)
{
    if (m_family == DeviceGuideFamily::mac)
        showsDFU = true;
    (showsDFU ? m_dfu : m_recovery)->setChecked(true);
    if (showsDFU == m_showsDFU)
        return;
    m_showsDFU = showsDFU;
    rebuildSteps();
    refreshStatus();
}

void DeviceModeGuideView::setDetectedMode(std::optional<ConnectedDeviceMode> mode)
{
    m_detected = mode;
    refreshStatus();
}

DeviceGuideFamilies::Target DeviceModeGuideView::target() const
{
    return m_showsDFU || m_family == DeviceGuideFamily::mac ? DeviceGuideFamilies::Target::dfu
                                                            : DeviceGuideFamilies::Target::recovery;
}

// Without a detected mode the answer is false. A device in recovery while the guide targets DFU
// does not count either.
bool DeviceModeGuideView::isDetected() const
{
    return m_detected && *m_detected == guideTargetMode(target());
}

QString DeviceModeGuideView::statusText() const
{
    return m_status->text();
}

QString DeviceModeGuideView::statusSymbol() const
{
    return m_statusSymbol->symbolName();
}

QWidget* DeviceModeGuideView::macNote() const
{
    // isHidden() reports the explicit setVisible(false) from setFamily(). isVisible() would also
    // be false for a Mac guide whose window has not been shown yet.
    return m_macRows->isHidden() ? nullptr : m_macRows;
}

// Replaces the step rows completely, with the current family, target and accent. Call it after
// those have been updated. Pointers to earlier step widgets are dangling afterwards.
void DeviceModeGuideView::rebuildSteps()
{
    while (QLayoutItem* item = m_steps->takeAt(0)) {
        if (QLayout* row = item->layout()) {
            // The number and the label are children of m_stepsBox and not of the row layout, so
            // deleting the layout alone would leave them on screen.
            while (QLayoutItem* inner = row->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item->widget();
        // For a row the item is the layout itself, so this frees the QHBoxLayout; widget() is null
        // for it and the delete above does nothing.
        delete item;
    }
    const DeviceGuideFamilies::Target mode = target();
    m_stepTexts = DeviceGuideFamilies::steps(m_family, DeviceGuideFamilies::modeWord(mode),
                                             DeviceGuideFamilies::stepCount(m_family, mode));
    const QColor accent = ThemePalette::accentRGB(m_settings.selectedTheme()).toColor();
    int number = 0;
    for (const QString& text : std::as_const(m_stepTexts)) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        // The increment comes first, so numbering starts at 1. Top alignment keeps the circle
        // beside the first line when the text wraps.
        row->addWidget(new GuideStepNumber(++number, accent, m_stepsBox), 0, Qt::AlignTop);
        auto* label =
            new ToneLabel(text, KitText::font(KitStyle::calloutPointSize), ToneLabel::Role::primary, m_stepsBox);
        label->setWordWrap(true);
        label->setObjectName(QStringLiteral("guide-step"));
        row->addWidget(label, 1);
        m_steps->addLayout(row);
    }
}

// The label and symbol are reused between states, so each branch sets text, font, colour and
// symbol. Leaving one out would carry it over, such as the green of a detected device into the
// waiting line.
void DeviceModeGuideView::refreshStatus()
{
    const QString modeTitle = ConnectedDeviceModes::title(guideTargetMode(target()));
    if (isDetected()) {
        m_status->setText(L10n::tr(QStringLiteral("devices.guide.detected %@"), modeTitle));
        m_status->setFont(KitText::font(KitStyle::calloutPointSize, QFont::DemiBold));
        m_status->setFixedColor(KitStyle::green());
        m_statusSymbol->setSymbol("checkmark.circle.fill"_sym, DeviceDetailModel::Tone::green);
    } else {
        m_status->setText(L10n::tr(QStringLiteral("devices.guide.waiting %@"), modeTitle));
        m_status->setFont(KitText::font(KitStyle::calloutPointSize));
        m_status->setRole(ToneLabel::Role::secondary);
        m_statusSymbol->setSymbol("dot.radiowaves.left.and.right"_sym, DeviceDetailModel::Tone::secondary);
    }
}

void DeviceModeGuideView::applyAccent()
{
    // The numbers are drawn in the accent: made again in the new one.
    rebuildSteps();
    styleSwitch();
}

void DeviceModeGuideView::styleSwitch()
{
    // The switch's chosen segment is filled with the accent.
    const KitEnvironment environment = KitEnvironment::of(this);
    const QColor accent = ThemePalette::accentRGB(m_settings.selectedTheme()).toColor();
    QColor border = environment.primary();
    border.setAlphaF(0.25);
    // The disabled segment that is still checked, as DFU is on the Mac, gets the accent at 45% so
    // the choice stays readable while looking inactive.
    QColor dimmed = accent;
    dimmed.setAlphaF(0.45);
    // Colours with transparency are written as HexArgb because the plain name() drops the alpha:
    // the border at 25% becomes #40 followed by its six colour digits.
    const QString style =
        QStringLiteral("QPushButton { padding: 3px 14px; border: 1px solid %1; background: transparent; color: %2; }"
                       "QPushButton:checked { background: %3; border-color: %3; color: white; }"
                       "QPushButton:disabled { color: %4; }"
                       "QPushButton:checked:disabled { background: %5; color: white; }"
                       "QPushButton:focus { border: 2px solid %6; }")
            .arg(border.name(QColor::HexArgb), environment.primary().name(), accent.name(),
                 environment.tertiary().name(), dimmed.name(QColor::HexArgb), accent.lighter(150).name());
    // Only the outer corners are rounded. The row has no spacing, so the two buttons meet in the
    // middle and look like one control.
    m_recovery->setStyleSheet(style
                              + QStringLiteral("QPushButton { border-top-left-radius: 6px; "
                                               "border-bottom-left-radius: 6px; }"));
    m_dfu->setStyleSheet(style
                         + QStringLiteral("QPushButton { border-top-right-radius: 6px; "
                                          "border-bottom-right-radius: 6px; }"));
}

void DeviceModeGuideView::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    QPalette palette = m_picker->palette();
    palette.setColor(QPalette::ButtonText, environment.primary());
    m_picker->setPalette(palette);
    for (int i = 0; i < m_picker->count(); ++i) {
        // Icons are rendered in a given colour, so a new primary colour means making the icon of
        // each item again.
        if (const auto each = RawValues::parse<DeviceGuideFamily>(m_picker->itemData(i).toString()))
            m_picker->setItemIcon(i, SymbolCatalog::icon(DeviceGuideFamilies::symbol(*each), environment.primary()));
    }
    // Not the steps: the environment's walk is going through them now.
    styleSwitch();
    update();
}
