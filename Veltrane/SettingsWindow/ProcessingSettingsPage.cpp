/*
 * Builds the page for what happens to a file after its download: compression, a copy to iCloud
 * Drive and installation, with a strip of three tiles that shows which stages are on. Changes to
 * the settings lead to refreshStages, which recolours the tiles, and changes in the cloud service
 * lead to refreshCloud, which redraws the iCloud card. Whether iCloud Drive is available is asked
 * on a pool thread; the answer returns to the main thread through applyAvailability, which ignores
 * it if a newer check has begun.
 */
#include "SettingsWindow/ProcessingSettingsPage.h"

#include "Downloads/ICloudDestinationService.h"
#include "Settings/AppSettings.h"
#include "Settings/ThemePalette.h"
#include "SettingsWindow/SettingsCard.h"
#include "SettingsWindow/SettingsCardTitles.h"
#include "SettingsWindow/SettingsControlRow.h"
#include "SettingsWindow/SettingsLinkRow.h"
#include "SettingsWindow/SettingsPageParts.h"
#include "SettingsWindow/SettingsToggleRow.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SettingBinding.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/SymbolView.h"
#include "Shell/Kit/ToggleSwitch.h"
#include "Support/L10n/L10n.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

using Role = SettingsRoleLabel::Role;

QString processingText(const char* key)
{
    return L10n::tr(QString::fromLatin1(key));
}

// One stage of the overview: its number, its symbol (in the theme's accent while the
// stage is on, else secondary) and its title, on a faint box.
class ProcessingStageTile : public SettingsFillBox
{
public:
    ProcessingStageTile(const QString& number, SymbolName symbol, const QString& title, QWidget* parent)
        : SettingsFillBox(0.025, 8, parent), m_symbol(symbol)
    {
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(13, 13, 13, 13);
        stack->setSpacing(9);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(11);
        mono.setWeight(QFont::DemiBold);
        m_number = new SettingsRoleLabel(number, mono, Role::tertiary, this);
        stack->addWidget(m_number);
        auto* name = new SettingsRoleLabel(title, KitText::font(12, QFont::Medium), Role::primary, this);
        name->setWordWrap(true);
        stack->addWidget(name);
        // The tiles of the strip share one height; the stretch keeps number and title at the top
        // when a neighbour's title wraps onto more lines.
        stack->addStretch(1);
        setAccessibleName(title);
    }

    // Stores the state and schedules a repaint, as the symbol is drawn by paintEvent and is not a
    // child widget that could be updated by itself.
    void setOn(bool on, const QColor& accent)
    {
        m_on = on;
        m_accent = accent;
        update();
    }
    bool isOn() const { return m_on; }

protected:
    // The base class paints the box first, so the symbol lands on top of it. The symbol sits at
    // the right edge, centred on the number's line: in a tile 200 wide it starts at 200 - 13 - 16
    // = 171, which leaves the layout's margin of 13 beside it.
    void paintEvent(QPaintEvent* event) override
    {
        SettingsFillBox::paintEvent(event);
        QPainter painter(this);
        const int side = 16;
        const QColor color = m_on ? m_accent : KitEnvironment::of(this).secondary();
        const QRect header = m_number->geometry();
        // Rendered for the device pixel ratio, so it stays sharp on a high-density screen.
        painter.drawPixmap(QPoint(width() - 13 - side, header.center().y() - side / 2),
                           SymbolCatalog::pixmap(m_symbol, color, side, devicePixelRatioF()));
    }

private:
    SymbolName m_symbol;
    SettingsRoleLabel* m_number;
    bool m_on = false;
    // Read only while m_on is set; setOn assigns the two together, so the colour is valid by then.
    QColor m_accent;
};

} // namespace

// Both cloud and availability may be empty. Without a service the folder button is disabled and no
// cloud signals are connected; without a check iCloud Drive counts as unavailable.
ProcessingSettingsPage::ProcessingSettingsPage(AppSettings& settings, ICloudDestinationService* cloud,
                                               SettingsNavigation* navigation, std::function<bool()> availability,
                                               QWidget* parent)
    : SettingsPage(SettingsDestination::advanced, parent),
      m_settings(settings),
      m_cloud(cloud),
      m_availability(std::move(availability))
{
    // The overview: three tiles with a chevron between neighbours, read as one element.
    auto* overview = new QWidget(this);
    auto* strip = new QHBoxLayout(overview);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(12);
    // The order fixes the index of each tile in m_tiles, and refreshStages lists its states in the
    // same order.
    const struct
    {
        const char* number;
        SymbolName symbol;
        QString title;
    } stages[] = {
        {"1", "doc.zipper"_sym, processingText("redesign.settings.pipeline.compress")},
        {"2", "icloud"_sym, processingText("redesign.settings.pipeline.cloud")},
        {"3", "iphone.and.arrow.forward"_sym, processingText("redesign.settings.pipeline.install")},
    };
    QStringList names;
    for (const auto& stage : stages) {
        // A chevron goes in front of each tile but the first, so three tiles get two.
        if (!m_tiles.isEmpty())
            strip->addWidget(new SymbolView("chevron.right"_sym, 10, QSize(12, 12), std::nullopt, overview));
        auto* tile = new ProcessingStageTile(QString::fromLatin1(stage.number), stage.symbol, stage.title, overview);
        strip->addWidget(tile, 1);
        m_tiles << tile;
        names << stage.title;
    }
    overview->setAccessibleName(names.join(QStringLiteral(", ")));
    addBlock(overview);

    // Compression.
    auto* compression = new SettingsCard(processingText(SettingsCardTitle::compression),
                                         processingText("prefs.processing.compression.subtitle"));
    const QString formatTitle = processingText("redesign.settings.compression.format");
    m_format = new QComboBox(compression);
    m_format->setAccessibleName(formatTitle);
    for (CompressionAlgorithm algorithm : RawValues::allCases<CompressionAlgorithm>())
        ChoiceBinding::addChoice(m_format, algorithm, CompressionAlgorithms::title(algorithm).text());
    new ChoiceBinding(m_format, {&settings, "compressionAlgorithm", formatTitle});
    m_format->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    compression->addRow(
        new SettingsControlRow(new SettingsSymbolLabel("doc.zipper"_sym, formatTitle, KitText::font(13), Role::primary),
                               m_format, compression));
    // Empty until refreshStages, at the end of the constructor, puts in the text for the selected
    // format.
    m_formatDetail = new SettingsRoleLabel(QString(), KitText::font(11), Role::secondary, compression);
    m_formatDetail->setWordWrap(true);
    compression->addRow(m_formatDetail);
    addCard(compression);

    // iCloud Drive.
    auto* iCloud = new SettingsCard(processingText(SettingsCardTitle::iCloudCopy),
                                    processingText("prefs.processing.icloud.subtitle"));
    // Starts with the text and symbol for the unavailable case; refreshCloud sets both from
    // m_available.
    m_cloudToggle =
        new SettingsToggleRow(processingText("prefs.processing.icloud.toggle"),
                              processingText("prefs.processing.icloud.unavailable"), "icloud.slash"_sym, iCloud);
    new ToggleBinding(m_cloudToggle->toggle(), {&settings, "copyToiCloudDrive", m_cloudToggle->titleLabel()->text()});
    iCloud->addRow(m_cloudToggle);
    iCloud->addRow(new SettingsDivider(iCloud));
    auto* folderRow = new QWidget(iCloud);
    auto* folderLayout = new QHBoxLayout(folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(12);
    folderLayout->addWidget(new SymbolView("folder"_sym, 15, QSize(20, 20), std::nullopt, folderRow));
    m_folder = new SettingsRoleLabel(QString(), KitText::font(13), Role::primary, folderRow);
    m_folder->setWordWrap(true);
    folderLayout->addWidget(m_folder, 1);
    m_choose = new QPushButton(processingText("icloud.folder.choose"), folderRow);
    m_choose->setEnabled(cloud != nullptr);
    folderLayout->addWidget(m_choose);
    iCloud->addRow(folderRow);
    m_failure = new SettingsSymbolLabel("exclamationmark.circle"_sym, QString(), KitText::font(11), Role::red, iCloud);
    iCloud->addRow(m_failure);
    addCard(iCloud);
    connect(m_choose, &QPushButton::clicked, this, [this] {
        if (m_cloud)
            m_cloud->chooseFolder();
        // Whatever the chooser did, the answer may have changed.
        refreshAvailability();
    });

    // The install stage is set on the devices page.
    auto* install = new SettingsCard(processingText(SettingsCardTitle::install));
    m_install = new SettingsLinkRow("iphone.and.arrow.forward"_sym, processingText("prefs.processing.install.detail"),
                                    SettingsDestination::devices, navigation, install);
    install->addRow(m_install);
    addCard(install);

    // The first three signals each belong to one stage. The theme is the fourth because a tile
    // keeps the accent colour it was given and would otherwise go on painting the old one.
    connect(&settings, &AppSettings::compressionAlgorithmChanged, this, &ProcessingSettingsPage::refreshStages);
    connect(&settings, &AppSettings::copyToiCloudDriveChanged, this, &ProcessingSettingsPage::refreshStages);
    connect(&settings, &AppSettings::autoInstallerSettingsChanged, this, &ProcessingSettingsPage::refreshStages);
    connect(&settings, &AppSettings::selectedThemeChanged, this, &ProcessingSettingsPage::refreshStages);
    if (cloud) {
        connect(cloud, &ICloudDestinationService::selectedFolderNameChanged, this,
                &ProcessingSettingsPage::refreshCloud);
        connect(cloud, &ICloudDestinationService::uploadStateChanged, this, &ProcessingSettingsPage::refreshCloud);
    }
    // Availability can change while another application is in front, for instance in the system's
    // settings, so it is checked again whenever this one becomes active. The cast gives null if
    // the process runs with a plain QCoreApplication, which has no such signal.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refreshAvailability();
        });

    // refreshCloud fills the card at once from the current m_available, so it is complete while
    // the check is still running; the answer redraws it later.
    refreshStages();
    refreshCloud();
    refreshAvailability();
}

QList<bool> ProcessingSettingsPage::stagesOn() const
{
    QList<bool> on;
    // The cast holds because the constructor puts nothing but ProcessingStageTile objects into
    // m_tiles.
    for (QWidget* tile : m_tiles)
        on << static_cast<ProcessingStageTile*>(tile)->isOn();
    return on;
}

QLabel* ProcessingSettingsPage::formatDetail() const
{
    return m_formatDetail;
}

QLabel* ProcessingSettingsPage::folderLabel() const
{
    return m_folder;
}

QWidget* ProcessingSettingsPage::failureLine() const
{
    return m_failure;
}

QLabel* ProcessingSettingsPage::failureLabel() const
{
    return m_failure->label();
}

// Asks again whether iCloud Drive is available, without blocking the page. Each call takes a new
// number, which travels with the check. If check 5 starts while check 4 is still running, the
// answer of 4 finds m_generation at 5 and is dropped, whichever finishes first.
void ProcessingSettingsPage::refreshAvailability()
{
    const quint64 generation = ++m_generation;
    // Calling an empty std::function would throw, so a missing check is answered with no, directly
    // and on this thread.
    if (!m_availability) {
        applyAvailability(generation, false);
        return;
    }
    const QPointer<ProcessingSettingsPage> page(this);
    // The pool thread gets its own copy of the check, as the page and its member may be deleted
    // meanwhile. The check runs off the main thread and must therefore not touch widgets.
    QThreadPool::globalInstance()->start([page, generation, check = m_availability] {
        const bool available = check();
        // The page may be gone by now: the guarded pointer is read on the main thread only.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [page, generation, available] {
                // Queued to the application object, which lives on the main thread and does not
                // depend on the page. Pages are deleted on that thread too, so the page cannot
                // vanish between this test and the call.
                if (page)
                    page->applyAvailability(generation, available);
            },
            Qt::QueuedConnection);
    });
}

void ProcessingSettingsPage::applyAvailability(quint64 generation, bool available)
{
    // A newer check was started meanwhile: only its answer counts.
    if (generation != m_generation)
        return;
    m_available = available;
    refreshCloud();
}

// Reads the states straight from the settings on every call, so it does not matter which of the
// connected signals arrived.
void ProcessingSettingsPage::refreshStages()
{
    const QColor accent = ThemePalette::accentRGB(m_settings.selectedTheme()).toColor();
    // One entry per tile, in the order of the strip: a format other than none, the iCloud copy,
    // the automatic installation. The loop is bounded by m_tiles, so a further stage needs an
    // entry here as well.
    const bool on[] = {m_settings.compressionAlgorithm() != CompressionAlgorithm::none, m_settings.copyToiCloudDrive(),
                       m_settings.autoInstallerSettings().enableAutoInstall};
    for (int i = 0; i < m_tiles.size(); ++i)
        static_cast<ProcessingStageTile*>(m_tiles[i])->setOn(on[i], accent);
    m_formatDetail->setText(CompressionAlgorithms::detail(m_settings.compressionAlgorithm()).text());
}

// Redraws the iCloud card from three sources: the last availability answer, the chosen folder and
// the state of the upload. The last two are replaced by an empty name and no failure when there is
// no service.
void ProcessingSettingsPage::refreshCloud()
{
    m_cloudToggle->detailLabel()->setText(
        processingText(m_available ? "prefs.processing.icloud.detail" : "prefs.processing.icloud.unavailable"));
    m_cloudToggle->setSymbol(m_available ? "icloud"_sym : "icloud.slash"_sym);
    // Only the switch is locked while iCloud Drive is unavailable; nothing here writes the stored
    // choice, and the folder button stays as it is.
    m_cloudToggle->setSwitchDisabled(!m_available);
    const QString name = m_cloud ? m_cloud->selectedFolderName() : QString();
    m_folder->setText(name.isEmpty() ? processingText("redesign.settings.icloud.choose_first") : name);
    // Prominent until a folder is chosen.
    m_choose->setDefault(name.isEmpty());
    // In a dialog an auto-default button becomes the default one when it gets the focus, which
    // would make it prominent again after a folder has been chosen.
    m_choose->setAutoDefault(false);
    const bool failed = m_cloud && m_cloud->uploadState().kind() == ICloudUploadState::Kind::failed;
    // The text is cleared along with the line, so failureLabel() does not go on returning an old
    // message after a later upload has replaced the failed one.
    m_failure->setText(failed ? m_cloud->uploadState().description() : QString());
    m_failure->setVisible(failed);
}
