/*
 * Lays out the preferences step of the setup and paints its theme swatches. A click on a mode
 * button or a swatch goes straight into AppSettings, whose change signals come back to re-check
 * the mode buttons or repaint the swatches; the combo box, toggles and spin box are tied to
 * settings by binding objects. A swatch reads the stored theme each time it paints, so a repaint
 * is all it needs to follow a change. The page's constructor first creates and places the
 * controls, then shows the mode and chains the tab order, because both of these work on the
 * finished widgets.
 */
#include "Onboarding/SetupPreferencesPage.h"

#include "Onboarding/CompactLanguagePicker.h"
#include "Onboarding/OnboardingKit.h"
#include "Onboarding/OnboardingPaint.h"
#include "Settings/AppSettings.h"
#include "Settings/StartupWorkspace.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SettingBinding.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/ThemedLinkButton.h"
#include "Shell/Kit/ToggleSwitch.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/TitleKeyTable.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Shared by sizeHint() and paintEvent(), so the height asked for matches what is drawn. With a 14
// pixel caption: the preview runs from 7 to 57, the caption from 65 to 79, and 7 more below give
// 86.
constexpr int swatchPadding = 7;
constexpr int swatchPreviewHeight = 50;
constexpr int swatchSpacing = 8;

// Used both to measure and to draw the caption; a different font in either place would make the
// reserved width wrong.
QFont swatchCaptionFont()
{
    return KitText::font(12, QFont::Medium);
}

// The switch has no default, so a compiler that checks enum switches can point out a workspace
// added without a symbol. The return after it covers a value outside the named cases.
SymbolName startupSymbol(StartupWorkspace workspace)
{
    switch (workspace) {
    case StartupWorkspace::overview: return "sparkles.rectangle.stack"_sym;
    case StartupWorkspace::catalog: return "square.grid.2x2"_sym;
    case StartupWorkspace::plans: return "checklist"_sym;
    case StartupWorkspace::devices: return "ipad.and.iphone"_sym;
    case StartupWorkspace::transfers: return "arrow.down.circle"_sym;
    case StartupWorkspace::library: return "externaldrive"_sym;
    case StartupWorkspace::activity: return "waveform.path.ecg"_sym;
    }
    return "square.grid.2x2"_sym;
}

// A thin line between the rows of the card.
QFrame* preferencesDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // A plain frame draws its line in the foreground colour, which the style sheet sets here. The
    // low alpha lets the card show through, so one grey serves both light and dark.
    line->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 60);"));
    return line;
}

// One row of the card: symbol, title over detail, and the control; read as one element.
QWidget* preferencesRow(SymbolName symbol, const QString& title, const QString& detail, QWidget* control,
                        QWidget* parent)
{
    // The title and detail are also set on the row itself, so that a screen reader gets them from
    // the row and not just from the separate labels.
    auto* row = new QWidget(parent);
    row->setAccessibleName(title);
    row->setAccessibleDescription(detail);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(12);
    auto* glyph = new OnboardingGlyph(symbol, 14, QSize(22, 18), nullptr, row);
    layout->addWidget(glyph, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(new OnboardingLabel(title, 13, QFont::Medium, true));
    texts->addWidget(new OnboardingLabel(detail, 11.5, QFont::Normal, true, OnboardingLabel::Tone::secondary));
    // The labels above were made without a parent; adding their layout to the row's layout hands
    // them to the row. The stretch of 1 gives the texts all spare width, which keeps the control
    // at the trailing edge.
    layout->addLayout(texts, 1);
    layout->addSpacing(16);
    // The page's constructor makes its controls without a parent, so the row takes ownership here
    // and deletes the control with itself.
    control->setParent(row);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// The click handler just stores the theme and does not repaint. The new checkmark appears through
// the page, which updates its swatches on selectedThemeChanged. The button text is the one source
// for the caption, its measured width and the accessible name.
ThemeSwatch::ThemeSwatch(AppTheme theme, AppSettings& settings, QWidget* parent)
    : QAbstractButton(parent), m_theme(theme), m_settings(settings)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setText(TitleKeys::title(theme));
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { m_settings.setSelectedTheme(m_theme); });
}

// Asks the settings on each call instead of caching, so two swatches with different themes can't
// both appear selected. If the stored theme is not among the offered ones, no swatch is marked.
bool ThemeSwatch::isSelected() const
{
    return m_settings.selectedTheme() == m_theme;
}

QSize ThemeSwatch::sizeHint() const
{
    const QFontMetrics metrics(swatchCaptionFont());
    const int caption = std::max(metrics.height(), 14);
    // The 4 + 14 leave room for the checkmark beside the caption, whether or not the swatch is
    // selected, so selecting one does not shift the row. A 60 pixel caption gives 60 + 18 + 14 =
    // 92, raised to the minimum of 96; an 80 pixel one gives 112.
    const int width = metrics.horizontalAdvance(text()) + 4 + 14 + 2 * swatchPadding;
    return {std::max(width, 96), 2 * swatchPadding + swatchPreviewHeight + swatchSpacing + caption};
}

// The minimum equals the hint, so that a layout does not squeeze the swatch until the caption runs
// into the checkmark.
QSize ThemeSwatch::minimumSizeHint() const
{
    return sizeHint();
}

void ThemeSwatch::keyPressEvent(QKeyEvent* event)
{
    // QAbstractButton clicks on Space by itself; Return and Enter are added here. click() emits
    // the same clicked signal as the mouse, so the theme is stored along one path. Returning early
    // keeps the base class from passing the key on, for instance to a dialog's default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ThemeSwatch::paintEvent(QPaintEvent*)
{
    const KitEnvironment environment = KitEnvironment::of(this);
    // The colours come from the swatch's own theme, not the stored one, so each swatch previews
    // what choosing it would give. Light or dark and the caption colour still come from the
    // surroundings.
    const OnboardingPaint::ThemeColors colors = OnboardingPaint::themeColors(m_theme);
    const QColor tint = colors.accent.toColor();
    const bool selected = isSelected();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The card.
    const QRectF card = rect();
    QPainterPath shape;
    shape.addRoundedRect(card, 13, 13);
    painter.fillPath(shape, KitStyle::controlBackground(environment.isDark()));
    painter.fillPath(shape, withOpacity(tint, OnboardingPaint::cardTintOpacity(selected)));

    // The preview.
    const QRectF preview(swatchPadding, swatchPadding, card.width() - 2 * swatchPadding, swatchPreviewHeight);
    QPainterPath previewShape;
    previewShape.addRoundedRect(preview, 9, 9);
    // The clip keeps the field inside the preview's rounded corners. It must be undone before the
    // caption is drawn, which lies below the preview and would otherwise be cut away.
    painter.save();
    painter.setClipPath(previewShape);
    OnboardingField::paint(painter, preview, tint, colors.glow.toColor(), 0.12);
    painter.restore();
    const int arrow = 17;
    // Centres the arrow in the preview. For a swatch 96 wide the preview is 82 wide with its
    // centre at 48, so the arrow starts at 48 - 8.5 = 39.5.
    const QPointF arrowAt(preview.center().x() - arrow / 2.0, preview.center().y() - arrow / 2.0);
    const qreal ratio = devicePixelRatioF();
    // A faint black copy one pixel lower serves as the shadow, so it has to be painted before the
    // white arrow.
    painter.drawPixmap(arrowAt + QPointF(0, 1),
                       SymbolCatalog::pixmap("arrow.down.to.line"_sym, QColor::fromRgbF(0, 0, 0, 0.25f), arrow, ratio));
    painter.drawPixmap(arrowAt, SymbolCatalog::pixmap("arrow.down.to.line"_sym, Qt::white, arrow, ratio));

    // The caption.
    const QFont font = swatchCaptionFont();
    const QFontMetrics metrics(font);
    const double captionTop = preview.bottom() + swatchSpacing;
    const QRectF caption(swatchPadding, captionTop, card.width() - 2 * swatchPadding, metrics.height());
    painter.setFont(font);
    painter.setPen(environment.primary());
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, text());
    if (selected) {
        const int side = 12;
        // Right-aligned in the caption's rectangle: at a width of 96 that ends at 89, so the mark
        // starts at 77, inside the space sizeHint() reserved.
        painter.drawPixmap(QPointF(caption.right() - side, caption.center().y() - side / 2.0),
                           SymbolCatalog::pixmap("checkmark.circle.fill"_sym, tint, side, ratio));
    }

    const OnboardingPaint::CardBorder border = OnboardingPaint::cardBorder(selected, tint, tint, environment.isDark());
    painter.setPen(QPen(border.color, border.width));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so insetting by half its width keeps the whole stroke inside
    // the widget. The radius shrinks by the same amount to stay concentric with the card.
    double inset = border.width / 2;
    painter.drawRoundedRect(card.adjusted(inset, inset, -inset, -inset), 13 - inset, 13 - inset);
    if (hasFocus()) {
        painter.setPen(QPen(withOpacity(tint, 0.45), 3));
        // Places the 3 pixel focus ring directly inside the border. With a border of 2 the inset
        // is 3.5, so the ring covers 2 to 5 pixels from the edge and leaves the border visible.
        inset = border.width + 1.5;
        painter.drawRoundedRect(card.adjusted(inset, inset, -inset, -inset), 13 - inset, 13 - inset);
    }
}

// The order here is the order of the swatches on the page and of their tab stops.
QList<AppTheme> SetupPreferencesPage::offeredThemes()
{
    return {AppTheme::cobalt, AppTheme::forest, AppTheme::sunset, AppTheme::graphite};
}

SetupPreferencesPage::SetupPreferencesPage(AppSettings& settings, Relaunching& relauncher,
                                           const QString& launchLanguage, QWidget* parent)
    : QWidget(parent), m_settings(settings)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    // Appearance: the title and the mode, then the swatches.
    auto* appearance = new QVBoxLayout();
    appearance->setSpacing(10);
    auto* modeRow = new QHBoxLayout();
    modeRow->setSpacing(12);
    modeRow->addWidget(
        new OnboardingLabel(L10n::tr(QStringLiteral("settings.appearance.theme.title")), 13, QFont::DemiBold));
    modeRow->addStretch(1);
    modeRow->addSpacing(12);
    auto* modes = new QWidget(this);
    modes->setAccessibleName(L10n::tr(QStringLiteral("settings.appearance.mode.title")));
    auto* modeLayout = new QHBoxLayout(modes);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->setSpacing(0);
    auto* group = new QButtonGroup(modes);
    group->setExclusive(true);
    // Buttons are added to m_modes in the order of allCases(), and showMode() pairs them with the
    // modes by index, so both must walk the same list.
    for (AppAppearanceMode mode : RawValues::allCases<AppAppearanceMode>()) {
        auto* button = new QPushButton(TitleKeys::title(mode), modes);
        button->setCheckable(true);
        // Inside a dialog an auto-default button would take over the Return key when focused.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        group->addButton(button);
        modeLayout->addWidget(button);
        // Connected to clicked, which setChecked() does not emit, so showMode() can't write the
        // setting back. Calling showMode() here makes the buttons match the stored mode even when
        // storing it brings no change signal.
        connect(button, &QPushButton::clicked, this, [this, mode] {
            m_settings.setAppearanceMode(mode);
            showMode();
        });
        m_modes << button;
    }
    modeRow->addWidget(modes);
    appearance->addLayout(modeRow);
    auto* swatchRow = new QHBoxLayout();
    swatchRow->setSpacing(10);
    for (AppTheme theme : offeredThemes()) {
        auto* swatch = new ThemeSwatch(theme, settings, this);
        // Equal stretch factors share the row's width evenly between the swatches.
        swatchRow->addWidget(swatch, 1);
        m_swatches << swatch;
    }
    appearance->addLayout(swatchRow);
    column->addLayout(appearance);

    // The card of everyday preferences.
    auto* card = new OnboardingCard(16, std::nullopt, false, this);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(16, 0, 16, 0);
    rows->setSpacing(0);

    const QString languageTitle = L10n::tr(QStringLiteral("settings.language.title"));
    m_language = new CompactLanguagePicker(settings, relauncher, launchLanguage);
    // The row shows the same title beside the picker, so its own label would be a repeat.
    m_language->setLabelHidden(true);
    rows->addWidget(preferencesRow("globe"_sym, languageTitle,
                                   L10n::tr(QStringLiteral("onboarding.preferences.language.detail")), m_language,
                                   card));
    rows->addWidget(preferencesDivider(card));

    const QString startupTitle = L10n::tr(QStringLiteral("onboarding.preferences.startup.title"));
    m_startup = new QComboBox();
    m_startup->setAccessibleName(startupTitle);
    m_startup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_startup->setFocusPolicy(Qt::StrongFocus);
    const bool dark = KitEnvironment::of(this).isDark();
    for (StartupWorkspace workspace : RawValues::allCases<StartupWorkspace>()) {
        ChoiceBinding::addChoice(m_startup, workspace, TitleKeys::title(workspace));
        // The icon goes to the entry just added, hence the last index; it has to be set before the
        // next choice is added.
        m_startup->setItemIcon(m_startup->count() - 1,
                               SymbolCatalog::icon(startupSymbol(workspace), KitStyle::secondaryLabel(dark)));
    }
    // The setting is named by a string, so renaming it in AppSettings will not cause a compile
    // error here. The same holds for the toggle and number bindings below.
    new ChoiceBinding(m_startup, {&settings, "startupWorkspace", startupTitle});
    rows->addWidget(preferencesRow("rectangle.stack"_sym, startupTitle,
                                   L10n::tr(QStringLiteral("onboarding.preferences.startup.detail")), m_startup, card));
    rows->addWidget(preferencesDivider(card));

    const QString notifyTitle = L10n::tr(QStringLiteral("onboarding.preferences.notify.title"));
    const QString notifyDetail = L10n::tr(QStringLiteral("onboarding.preferences.notify.detail"));
    m_notify = new ToggleSwitch();
    m_notify->setAccessibleTexts(notifyTitle, notifyDetail);
    new ToggleBinding(m_notify, {&settings, "notifyOnDownloadComplete", notifyTitle});
    rows->addWidget(preferencesRow("bell.badge"_sym, notifyTitle, notifyDetail, m_notify, card));
    rows->addWidget(preferencesDivider(card));

    const QString updatesTitle = L10n::tr(QStringLiteral("settings.updates.automatic"));
    const QString updatesDetail = L10n::tr(QStringLiteral("onboarding.preferences.updates.detail"));
    m_updates = new ToggleSwitch();
    m_updates->setAccessibleTexts(updatesTitle, updatesDetail);
    new ToggleBinding(m_updates, {&settings, "automaticUpdateChecks", updatesTitle});
    rows->addWidget(preferencesRow("arrow.triangle.2.circlepath"_sym, updatesTitle, updatesDetail, m_updates, card));
    rows->addWidget(preferencesDivider(card));

    const QString parallelTitle = L10n::tr(QStringLiteral("settings.download.parallel.title"));
    m_parallel = new QSpinBox();
    // Set before the binding is made: QSpinBox starts with a range of 0 to 99 and clamps its value
    // when the range changes, here from 0 to 1, and that must not look like an edit to the
    // binding.
    m_parallel->setRange(1, 5);
    m_parallel->setSingleStep(1);
    m_parallel->setAccessibleName(parallelTitle);
    m_parallel->setFocusPolicy(Qt::StrongFocus);
    new NumberBinding(m_parallel, {&settings, "maxConcurrentDownloads", parallelTitle});
    rows->addWidget(preferencesRow("square.stack.3d.down.right"_sym, parallelTitle,
                                   L10n::tr(QStringLiteral("onboarding.preferences.parallel.detail")), m_parallel,
                                   card));
    column->addWidget(card);
    // Takes up the spare height, so the content stays at the top of a tall page.
    column->addStretch(1);

    connect(&settings, &AppSettings::appearanceModeChanged, this, &SetupPreferencesPage::showMode);
    connect(&settings, &AppSettings::selectedThemeChanged, this, [this] {
        // Every swatch is updated because two of them change: the old one loses its checkmark and
        // the new one gains it.
        for (ThemeSwatch* swatch : m_swatches)
            swatch->update();
    });
    showMode();

    // setTabOrder() needs both widgets in the same window, so this runs after all rows have been
    // placed in the card. The two calls below chain exactly three mode buttons; a change in the
    // number of modes needs a change here.
    QWidget* previous = m_modes.last();
    setTabOrder(m_modes.at(0), m_modes.at(1));
    setTabOrder(m_modes.at(1), m_modes.at(2));
    // After the loop `previous` is the last swatch, which links the swatches to the language
    // picker. The picker holds two focusable controls, so its combo box and relaunch button are
    // chained one by one.
    for (ThemeSwatch* swatch : m_swatches) {
        setTabOrder(previous, swatch);
        previous = swatch;
    }
    setTabOrder(previous, m_language->comboBox());
    setTabOrder(m_language->comboBox(), m_language->relaunchButton());
    setTabOrder(m_language->relaunchButton(), m_startup);
    setTabOrder(m_startup, m_notify);
    setTabOrder(m_notify, m_updates);
    setTabOrder(m_updates, m_parallel);
}

// Checks the button of the stored mode. The group is exclusive, so unchecking its checked button
// has no effect; checking the new one unchecks the old. Going from the first mode to the third,
// the first pass changes nothing and the third pass moves the mark.
void SetupPreferencesPage::showMode()
{
    const QList<AppAppearanceMode> modes = RawValues::allCases<AppAppearanceMode>();
    for (qsizetype i = 0; i < modes.size(); ++i) {
        // Keeps a change made from the settings from being announced by the button as a toggle.
        const QSignalBlocker blocker(m_modes.at(i));
        m_modes.at(i)->setChecked(modes.at(i) == m_settings.appearanceMode());
    }
}
