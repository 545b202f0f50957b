/*
 * Ties the theme, banner and window background controls to AppSettings, which holds the lasting
 * state. Control and data run in a loop: a press or a drag writes a setting, and the setting's
 * change signal calls refreshBackgrounds or refreshIntensity, which bring tiles, picture rows and
 * slider into line. Banner and window share the same methods, with a Kind choosing the widgets
 * through targetOf and the settings through background and imageFile. Picture files pass through
 * replaceImageFile, which decides whether the old one can go. All cards must be built before the
 * first refresh, which uses their widgets unchecked.
 */
#include "SettingsWindow/AppearanceSettingsCards.h"

#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppAppearanceMode.h"
#include "Settings/AppSettings.h"
#include "SettingsWindow/AdaptiveGridLayout.h"
#include "SettingsWindow/AppearancePageParts.h"
#include "SettingsWindow/BackgroundChoiceButton.h"
#include "SettingsWindow/SegmentedPicker.h"
#include "SettingsWindow/SettingsCard.h"
#include "SettingsWindow/SettingsControlRow.h"
#include "SettingsWindow/SettingsStatusBanner.h"
#include "SettingsWindow/ThemePreviewButton.h"
#include "Shell/Kit/BackgroundImageStore.h"
#include "Shell/Kit/ButtonChoiceBinding.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/SymbolView.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double lowestIntensity = 0.1;
constexpr double highestIntensity = 0.7;

QString appearanceText(const char* key)
{
    return L10n::tr(QString::fromLatin1(key));
}

// The open panel of the picture store, run through the load gate, which keeps it away
// while a catalogue load runs and cuts it short when one starts.
class GatedPanels : public ModalPanelRunning
{
public:
    explicit GatedPanels(WorkspaceLoadGate& gate) : m_gate(gate) {}
    std::optional<QUrl> runModal(const OpenPanelRequest& request) override { return m_gate.runModal(request); }
    // Does nothing, since cutting the panel short is left to the gate.
    void cancelModal() override {}

private:
    WorkspaceLoadGate& m_gate;
};

// Decides whether the window's intensity row is visible; for kinds other than artwork and image it
// is hidden.
bool showsIntensity(const BackgroundChoice& choice)
{
    return choice.kind() == BackgroundChoice::Kind::artwork || choice.kind() == BackgroundChoice::Kind::image;
}

} // namespace

AppearanceSettingsCards::AppearanceSettingsCards(AppSettings& settings, BackgroundImageStore& images,
                                                 WorkspaceLoadGate& loadGate, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_images(images), m_loadGate(loadGate)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(28);
    column->addWidget(makeThemeCard());
    // makeBackgroundCard fills the tiles and buttons of the same Target itself; only the card
    // pointer is stored here.
    m_banner.card = makeBackgroundCard(Kind::banner);
    column->addWidget(m_banner.card);
    m_window.card = makeBackgroundCard(Kind::window);
    column->addWidget(m_window.card);
    m_errorBanner = new SettingsStatusBanner(appearanceText("settings.background.image.error.title"), QString(),
                                             "exclamationmark.triangle.fill"_sym, KitStyle::orange(), this);
    m_errorBanner->hide();
    column->addWidget(m_errorBanner);

    // The five signals have one type, so a single loop can connect them. The slot takes no account
    // of which one fired: it reads both targets afresh from the settings.
    for (auto signal : {&AppSettings::selectedThemeChanged, &AppSettings::bannerBackgroundChanged,
                        &AppSettings::windowBackgroundChanged, &AppSettings::bannerImageFileChanged,
                        &AppSettings::windowImageFileChanged})
        connect(&settings, signal, this, &AppearanceSettingsCards::refreshBackgrounds);
    connect(&settings, &AppSettings::windowBackgroundIntensityChanged, this,
            &AppearanceSettingsCards::refreshIntensity);
    // The signals report later changes only, so the starting state is read here. These calls use
    // the tiles, rows, slider and buttons, and therefore have to follow the building of the cards.
    refreshBackgrounds();
    refreshIntensity();
    environmentChanged();
}

void AppearanceSettingsCards::environmentChanged()
{
    const QColor ink = KitEnvironment::of(this).primary();
    for (const Target* parts : {&m_banner, &m_window}) {
        // The symbol is made in a given colour, so a change of scheme needs a new icon.
        parts->change->setIcon(SymbolCatalog::icon("photo.on.rectangle"_sym, ink));
        // The removal deletes the picture: its symbol is in the colour of destructive actions.
        parts->remove->setIcon(SymbolCatalog::icon("trash"_sym, KitStyle::red()));
    }
}

SettingsCard* AppearanceSettingsCards::makeThemeCard()
{
    auto* card = new SettingsCard(appearanceText("settings.appearance.theme.title"),
                                  appearanceText("settings.appearance.theme.footer"));
    const QString modeTitle = appearanceText("settings.appearance.mode.title");
    m_mode = new SegmentedPicker(modeTitle);
    // The setting is named by a string, here and for the theme tiles below, so the compiler will
    // not notice if the property is renamed.
    for (AppAppearanceMode mode : RawValues::allCases<AppAppearanceMode>())
        m_mode->addOption({&m_settings, "appearanceMode", modeTitle}, mode, TitleKeys::title(mode));
    card->addRow(new SettingsControlRow(settingsSymbolLabel(modeTitle, "circle.lefthalf.filled"_sym), m_mode));

    auto* grid = new QWidget();
    auto* layout = new AdaptiveGridLayout(150, 12, grid);
    // The group allows one checked tile at a time. It is a child of the grid and is deleted with
    // it.
    auto* group = new QButtonGroup(grid);
    group->setExclusive(true);
    const QString themeTitle = appearanceText("settings.appearance.theme.title");
    for (AppTheme theme : RawValues::allCases<AppTheme>()) {
        auto* tile = new ThemePreviewButton(theme, grid);
        group->addButton(tile);
        ButtonChoiceBinding::bind(tile, {&m_settings, "selectedTheme", themeTitle}, theme);
        layout->addWidget(tile);
        m_themeTiles.append(tile);
    }
    card->addRow(grid);
    return card;
}

SettingsCard* AppearanceSettingsCards::makeBackgroundCard(Kind target)
{
    const bool banner = target == Kind::banner;
    auto* card = new SettingsCard(
        appearanceText(banner ? "settings.background.banner.title" : "settings.background.window.title"),
        appearanceText(banner ? "settings.background.banner.subtitle" : "settings.background.window.subtitle"));
    Target& parts = targetOf(target);
    auto* grid = new QWidget();
    auto* layout = new AdaptiveGridLayout(118, 10, grid);
    // These tiles join no button group, unlike the theme tiles: refreshBackgrounds marks the one
    // whose choice equals the stored background.
    for (const BackgroundChoice& choice : BackgroundChoice::allChoices()) {
        auto* tile = new BackgroundChoiceButton(choice, target, m_images, grid);
        // The choice is captured by value, because the loop's reference no longer exists when the
        // tile is pressed.
        connect(tile, &QAbstractButton::clicked, this, [this, choice, target] { choose(choice, target); });
        layout->addWidget(tile);
        parts.tiles.append(tile);
    }
    card->addRow(grid);
    // The intensity belongs to the window alone, so m_intensityRow and m_intensity stay null until
    // the window's card is built.
    if (!banner)
        card->addRow(makeIntensityRow());
    card->addRow(makePictureRow(target));
    return card;
}

QWidget* AppearanceSettingsCards::makeIntensityRow()
{
    const QString title = appearanceText("settings.background.intensity");
    m_intensityRow = new QWidget();
    auto* row = new QHBoxLayout(m_intensityRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(settingsSymbolLabel(title, "circle.lefthalf.striped.horizontal"_sym, m_intensityRow));
    row->addStretch(1);
    auto* low = new SymbolView("sun.min"_sym, 14, QSize(18, 18), std::nullopt, m_intensityRow);
    low->setAccessibleName(appearanceText("settings.background.intensity.low"));
    row->addWidget(low);
    m_intensity = new QSlider(Qt::Horizontal, m_intensityRow);
    m_intensity->setAccessibleName(title);
    // QSlider works in whole numbers, so 0.1 to 0.7 becomes 100 to 700. Rounding matters because a
    // product just below a whole number would lose one in a plain cast. Setting the range also
    // lifts the slider's value from 0 to 100, which is why valueChanged is connected only further
    // down: connected earlier, building the row would write 0.1 over the stored intensity.
    m_intensity->setRange(int(std::lround(lowestIntensity * intensityScale)),
                          int(std::lround(highestIntensity * intensityScale)));
    // On the scale of 1000, a single step is 0.01 of intensity and a page step is 0.05.
    m_intensity->setSingleStep(10);
    m_intensity->setPageStep(50);
    m_intensity->setMaximumWidth(260);
    m_intensity->setMinimumWidth(120);
    m_intensity->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(m_intensity, 1);
    auto* high = new SymbolView("sun.max"_sym, 14, QSize(18, 18), std::nullopt, m_intensityRow);
    high->setAccessibleName(appearanceText("settings.background.intensity.high"));
    row->addWidget(high);
    // Every step of a drag writes: the window follows the slider as it moves.
    connect(m_intensity, &QSlider::valueChanged, this,
            [this](int value) { m_settings.setWindowBackgroundIntensity(double(value) / intensityScale); });
    return m_intensityRow;
}

QWidget* AppearanceSettingsCards::makePictureRow(Kind target)
{
    Target& parts = targetOf(target);
    parts.pictureRow = new QWidget();
    auto* row = new QHBoxLayout(parts.pictureRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    parts.change = new QPushButton(appearanceText("settings.background.image.change"), parts.pictureRow);
    parts.remove = new QPushButton(appearanceText("settings.background.image.remove"), parts.pictureRow);
    for (QPushButton* button : {parts.change, parts.remove}) {
        // In a dialog, an auto-default button can be pressed by Enter; these two open a panel or
        // delete a picture, so they opt out.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        row->addWidget(button);
    }
    row->addStretch(1);
    connect(parts.change, &QPushButton::clicked, this, [this, target] { importImage(target); });
    connect(parts.remove, &QPushButton::clicked, this, [this, target] { removeImage(target); });
    return parts.pictureRow;
}

void AppearanceSettingsCards::selectTheme(AppTheme theme)
{
    m_settings.setSelectedTheme(theme);
}

// Writes the background setting only. For the image choice the target's picture name has to be set
// beforehand, as choose and importImage see to.
void AppearanceSettingsCards::select(const BackgroundChoice& choice, Kind target)
{
    if (target == Kind::banner)
        m_settings.setBannerBackground(choice);
    else
        m_settings.setWindowBackground(choice);
}

void AppearanceSettingsCards::choose(const BackgroundChoice& choice, Kind target)
{
    // With no picture name there is nothing to show, so the background stays as it was unless the
    // import succeeds. With a name already stored, the test fails and the picture is selected at
    // once without a panel.
    if (choice == BackgroundChoice::image() && imageFile(target).isEmpty()) {
        importImage(target);
        return;
    }
    select(choice, target);
}

void AppearanceSettingsCards::importImage(Kind target)
{
    GatedPanels panels(m_loadGate);
    const auto outcome = m_images.importImage(panels);
    // An empty outcome holds neither a name nor an error: the settings stay untouched, and so does
    // an error shown by an earlier attempt.
    if (!outcome)
        return;
    if (const auto* error = std::get_if<BackgroundImageImportError>(&*outcome)) {
        showImportError(error->errorDescription());
        return;
    }
    showImportError(std::nullopt);
    // The name goes first because each setting's change can trigger a refresh. In the other order,
    // the image choice would briefly stand with the old name or none.
    replaceImageFile(target, std::get<QString>(*outcome));
    select(BackgroundChoice::image(), target);
}

// Returns the target to the theme background whatever was selected before. Between the two calls
// the image choice may stand without a name, which refreshBackgrounds copes with by hiding the
// picture row.
void AppearanceSettingsCards::removeImage(Kind target)
{
    replaceImageFile(target, QString());
    select(BackgroundChoice::theme(), target);
}

void AppearanceSettingsCards::replaceImageFile(Kind target, const QString& name)
{
    // Has to be read before the write, which overwrites the only record of the old name.
    const QString old = imageFile(target);
    setImageFileSetting(target, name);
    // With no old name there is no file to delete, and with an unchanged name the file is still in
    // use.
    if (old.isEmpty() || old == name)
        return;
    // The target already has its new name, so a match here comes from the other one. If both name
    // a.png and the banner moves to b.png, the window still matches and a.png stays; when the
    // window later drops it too, neither matches and the file is deleted.
    if (m_settings.bannerImageFile() == old || m_settings.windowImageFile() == old)
        return;
    m_images.removeImage(old);
}

QList<BackgroundChoiceButton*> AppearanceSettingsCards::backgroundTiles(Kind target) const
{
    return targetOf(target).tiles;
}

QWidget* AppearanceSettingsCards::pictureRow(Kind target) const
{
    return targetOf(target).pictureRow;
}

QPushButton* AppearanceSettingsCards::changeButton(Kind target) const
{
    return targetOf(target).change;
}

QPushButton* AppearanceSettingsCards::removeButton(Kind target) const
{
    return targetOf(target).remove;
}

BackgroundChoice AppearanceSettingsCards::background(Kind target) const
{
    return target == Kind::banner ? m_settings.bannerBackground() : m_settings.windowBackground();
}

QString AppearanceSettingsCards::imageFile(Kind target) const
{
    return target == Kind::banner ? m_settings.bannerImageFile() : m_settings.windowImageFile();
}

void AppearanceSettingsCards::setImageFileSetting(Kind target, const QString& name)
{
    if (target == Kind::banner)
        m_settings.setBannerImageFile(name);
    else
        m_settings.setWindowImageFile(name);
}

// Every Kind other than banner leads to the window, as in background, imageFile and the setters.
// The builders and the refresh use this overload to change a Target; the const one serves the
// accessors.
AppearanceSettingsCards::Target& AppearanceSettingsCards::targetOf(Kind target)
{
    return target == Kind::banner ? m_banner : m_window;
}

const AppearanceSettingsCards::Target& AppearanceSettingsCards::targetOf(Kind target) const
{
    return target == Kind::banner ? m_banner : m_window;
}

void AppearanceSettingsCards::refreshBackgrounds()
{
    const AppTheme theme = m_settings.selectedTheme();
    for (Kind target : {Kind::banner, Kind::window}) {
        Target& parts = targetOf(target);
        const BackgroundChoice stored = background(target);
        const QString name = imageFile(target);
        // as_const keeps the loop from detaching the list, which would copy it while a caller
        // still holds one from backgroundTiles.
        for (BackgroundChoiceButton* tile : std::as_const(parts.tiles)) {
            tile->setTheme(theme);
            tile->setImageFile(name);
            tile->setSelected(tile->choice() == stored);
        }
        // Both conditions are needed: a stored name can outlast a switch to another background,
        // and the image choice can briefly lack a name.
        parts.pictureRow->setVisible(stored == BackgroundChoice::image() && !name.isEmpty());
    }
    m_intensityRow->setVisible(showsIntensity(m_settings.windowBackground()));
}

void AppearanceSettingsCards::refreshIntensity()
{
    // Without the blocker, setValue would send the slider's rounded and clamped value back into
    // the setting. A stored 0.4567 becomes 457 and would be rewritten as 0.457; a stored 0.9
    // becomes 900, is held at 700 and would be rewritten as 0.7.
    const QSignalBlocker blocker(m_intensity);
    m_intensity->setValue(int(std::lround(m_settings.windowBackgroundIntensity() * intensityScale)));
}

// Keeps the stored error, the banner's text, its accessible description and its visibility in
// step. Passing nullopt clears the texts and hides the banner.
void AppearanceSettingsCards::showImportError(const std::optional<QString>& error)
{
    m_importError = error;
    m_errorBanner->messageLabel()->setText(error.value_or(QString()));
    m_errorBanner->setAccessibleDescription(error.value_or(QString()));
    m_errorBanner->setVisible(error.has_value());
}
