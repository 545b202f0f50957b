/*
 * Builds three settings pages and one explainer panel as widget trees in their constructors, then
 * keeps them in step with AppSettings. Edits go out through binding objects or direct setter
 * calls. What the pages derive from the settings comes back the other way: change signals run
 * refresh methods or small lambdas that read the settings again instead of trusting the widgets.
 * Each constructor also runs its refreshes once itself, because the signals report later changes
 * and not the starting state. The helpers at the top supply shared fonts, captions and the family
 * grid.
 */
#include "SettingsWindow/SettingsFirmwarePages.h"

#include "Model/LockedByteCountFormatter.h"
#include "Model/ProductTypeFamily.h"
#include "Platform/Paths.h"
#include "Platform/URLOpening.h"
#include "Settings/AppSettings.h"
#include "SettingsWindow/SettingsCard.h"
#include "SettingsWindow/SettingsCardTitles.h"
#include "SettingsWindow/SettingsControlRow.h"
#include "SettingsWindow/SettingsLinkRow.h"
#include "SettingsWindow/SettingsPageParts.h"
#include "SettingsWindow/SettingsStatusBanner.h"
#include "SettingsWindow/SettingsToggleRow.h"
#include "Shell/Kit/AdaptiveButtonRow.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SettingBinding.h"
#include "Shell/Kit/SymbolView.h"
#include "Shell/Kit/ThemedLinkButton.h"
#include "Shell/Kit/ToggleSwitch.h"
#include "Support/L10n/L10n.h"

#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

namespace {

using Role = SettingsRoleLabel::Role;

// Turns a literal key into translated text at the moment of the call. Labels built with it in a
// constructor keep that text unless a refresh sets it again.
QString firmwareText(const char* key)
{
    return L10n::tr(QString::fromLatin1(key));
}

QFont captionFont(QFont::Weight weight = QFont::Normal)
{
    return KitText::font(KitStyle::captionPointSize + 1, weight);
}

QFont calloutFont(QFont::Weight weight = QFont::Normal)
{
    return KitText::font(KitStyle::calloutPointSize + 1, weight);
}

// The label is created without a parent; adding it to a layout installed on a widget gives it one.
// Word wrap lets long explanations grow downwards instead of forcing the page wider.
SettingsRoleLabel* wrappedCaption(const QString& text, Role role = Role::secondary)
{
    auto* label = new SettingsRoleLabel(text, captionFont(), role);
    label->setWordWrap(true);
    return label;
}

// The symbol names of the family table as Latin-1 texts that live as long as the process
// (a SymbolName points into its text).
const QList<QByteArray>& familySymbols()
{
    // Filled in the order of ProductTypeFamily::all(), so an index into that table also finds the
    // symbol here. The list must not change after it is built, since views may hold pointers into
    // its byte arrays.
    static const QList<QByteArray> symbols = [] {
        QList<QByteArray> names;
        for (const ProductTypeFamily& family : ProductTypeFamily::all())
            names << family.symbolName.toLatin1();
        return names;
    }();
    return symbols;
}

// One family of the catalogue: its symbol, its name and its switch on a faint box.
class CatalogFamilyCell : public SettingsFillBox
{
public:
    // The symbol is passed on as a pointer and a length into the caller's bytes, so they must
    // outlive the cell; familySymbols() guarantees that. The switch is made in the initializer
    // list but joins the row last, which puts it at the trailing edge.
    CatalogFamilyCell(const ProductTypeFamily& family, const QByteArray& symbol, QWidget* parent)
        : SettingsFillBox(0.035, 10, parent), toggle(new ToggleSwitch(this))
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(11, 11, 11, 11);
        row->setSpacing(8);
        row->addWidget(new SymbolView(SymbolName{symbol.constData(), std::size_t(symbol.size())}, 15, QSize(20, 20),
                                      std::nullopt, this));
        auto* name = new SettingsRoleLabel(family.displayName, calloutFont(), Role::primary, this);
        // The stretch of 1 gives the name all spare width and keeps the switches of a column
        // aligned at the right.
        row->addWidget(name, 1);
        row->addWidget(toggle);
        toggle->setAccessibleTexts(family.displayName, QString());
    }

    // Public so that the page can connect it and keep it by family key; the cell itself does not
    // react to toggling.
    ToggleSwitch* toggle;
};

// The family cells in columns at least 230 wide, 8 apart both ways; rearranged when the
// width changes.
class CatalogFamilyGrid : public QWidget
{
public:
    static constexpr int minimumColumnWidth = 230;
    static constexpr int gap = 8;

    explicit CatalogFamilyGrid(QWidget* parent) : QWidget(parent), m_layout(new QGridLayout(this))
    {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(gap);
    }

    // Takes the cells in display order and lays out again after each one. With no width yet it
    // assumes 2 * 230 + 8 = 468, which columnsFor() turns into two columns.
    void addCell(QWidget* cell)
    {
        m_cells.append(cell);
        arrange(width() > 0 ? width() : 2 * minimumColumnWidth + gap);
    }

    int columns() const { return m_columns; }

    // n columns need n * 230 + (n - 1) * 8 in width, so adding one gap to the width makes each
    // column cost exactly 238. A width of 468 gives 476 / 238 = 2 columns, while 467 gives 475 /
    // 238 = 1 after integer division. Anything narrower than one column still gets 1, which also
    // keeps arrange() from dividing by zero.
    static int columnsFor(int width) { return std::max(1, (width + gap) / (minimumColumnWidth + gap)); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Uses the width carried by the event, so the columns follow the size the grid has just
        // been given.
        arrange(event->size().width());
    }

private:
    // Places all cells again, row by row, for the given width.
    void arrange(int width)
    {
        const int columns = columnsFor(width);
        // Most resizes leave the column count alone and stop here. The count comparison lets a
        // newly added cell through: it is already in m_cells but not yet in the layout, so the two
        // sizes differ.
        if (columns == m_columns && m_layout->count() == m_cells.size())
            return;
        // removeWidget() takes a cell out of the layout without deleting or reparenting it, so the
        // same widgets can be placed again below.
        for (QWidget* cell : std::as_const(m_cells))
            m_layout->removeWidget(cell);
        // Runs over the larger of the old and new counts so that dropped columns lose their
        // stretch. Going from 3 columns to 2 sets column 2 back to 0; otherwise the empty column
        // would go on claiming a third of the width.
        for (int c = 0; c < std::max(columns, m_columns); ++c)
            m_layout->setColumnStretch(c, c < columns ? 1 : 0);
        m_columns = columns;
        // With 3 columns, cell 5 lands in row 5 / 3 = 1 and column 5 % 3 = 2.
        for (int i = 0; i < m_cells.size(); ++i)
            m_layout->addWidget(m_cells[i], i / columns, i % columns);
    }

    QGridLayout* m_layout;
    QList<QWidget*> m_cells;
    // Zero until the first arrangement. columnsFor() never returns 0, so the first call to
    // arrange() cannot be mistaken for an unchanged layout.
    int m_columns = 0;
};

// A label with a symbol for a control row.
SettingsSymbolLabel* rowLabel(SymbolName symbol, const QString& text)
{
    return new SettingsSymbolLabel(symbol, text, calloutFont(), Role::primary, nullptr, false);
}

// Installs a vertical layout without outer margins on the widget. Callers that want an inset set
// the margins again on the returned layout, as the folder box does.
QVBoxLayout* stackIn(QWidget* widget, int spacing)
{
    auto* stack = new QVBoxLayout(widget);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    return stack;
}

} // namespace

// --- Catalogue -----------------------------------------------------------------------------

CatalogSettingsPage::CatalogSettingsPage(AppSettings& settings, QWidget* parent)
    : SettingsPage(SettingsDestination::catalog, parent), m_settings(settings)
{
    auto* types =
        new SettingsCard(firmwareText(SettingsCardTitle::catalogTypes), firmwareText("prefs.catalog.types.subtitle"));
    auto* grid = new CatalogFamilyGrid(types);
    m_grid = grid;
    // Walks by index because the family and its symbol sit in two parallel lists.
    for (qsizetype i = 0; i < ProductTypeFamily::all().size(); ++i) {
        const ProductTypeFamily& family = ProductTypeFamily::all()[i];
        auto* cell = new CatalogFamilyCell(family, familySymbols()[i], grid);
        grid->addCell(cell);
        m_switches.insert(family.key, cell->toggle);
        // The key is copied into the lambda, so the handler does not depend on the loop's
        // reference.
        const QString key = family.key;
        connect(cell->toggle, &QAbstractButton::toggled, this, [this, key](bool shown) {
            m_settings.setProductTypeFamily(key, shown);
            // The switch shows what the settings kept (a refused hide included).
            refreshFamilies();
        });
    }
    types->addRow(grid);

    auto* footer = new QWidget(types);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->setSpacing(10);
    m_count = new SettingsRoleLabel(QString(), captionFont(QFont::Medium), Role::primary, footer);
    footerRow->addWidget(m_count);
    auto* minimum = wrappedCaption(firmwareText("prefs.catalog.types.minimum"));
    footerRow->addWidget(minimum, 1);
    auto* showAll = new ThemedLinkButton(firmwareText("prefs.catalog.types.all"), footer);
    m_showAll = showAll;
    footerRow->addWidget(showAll, 0, Qt::AlignVCenter);
    // Unhides families one at a time, reading the excluded set afresh before each change, so it
    // builds on whatever the previous assignment left. Families that were not excluded cause no
    // write. Excluded keys that match no family in the table stay in the set.
    connect(showAll, &QAbstractButton::clicked, this, [this] {
        // One family after another in table order, each assigned as it goes.
        for (const ProductTypeFamily& family : ProductTypeFamily::all()) {
            QSet<QString> excluded = m_settings.excludedProductTypes();
            if (excluded.remove(family.key))
                m_settings.setExcludedProductTypes(excluded);
        }
    });
    types->addRow(footer);
    addCard(types);

    auto* versions = new SettingsCard(firmwareText(SettingsCardTitle::catalogVersions));
    auto* betas = new SettingsToggleRow(firmwareText("prefs.catalog.betas.title"),
                                        firmwareText("prefs.catalog.betas.detail"), "testtube.2"_sym, versions);
    // The binding is given the setting by name, along with the row's own title, so both use the
    // same wording.
    new ToggleBinding(betas->toggle(), {&settings, "showBetaFirmware", betas->titleLabel()->text()});
    versions->addRow(betas);
    versions->addRow(new SettingsDivider(versions));
    auto* empty = new SettingsToggleRow(firmwareText("prefs.catalog.empty.title"),
                                        firmwareText("prefs.catalog.empty.detail"), "square.dashed"_sym, versions);
    new ToggleBinding(empty->toggle(), {&settings, "showDevicesWithoutFirmware", empty->titleLabel()->text()});
    versions->addRow(empty);
    addCard(versions);

    // Covers changes made outside the switches, such as the show-all button. The direct call that
    // follows sets the first state, and must come after the switches, count label and button
    // exist.
    connect(&settings, &AppSettings::excludedProductTypesChanged, this, &CatalogSettingsPage::refreshFamilies);
    refreshFamilies();
}

// Counts by walking the family table, not by subtracting the size of the excluded set, so an
// excluded key unknown to the table cannot lower the result.
int CatalogSettingsPage::shownFamilyCount(const AppSettings& settings)
{
    int shown = 0;
    for (const ProductTypeFamily& family : ProductTypeFamily::all())
        shown += settings.excludedProductTypes().contains(family.key) ? 0 : 1;
    return shown;
}

QLabel* CatalogSettingsPage::countLabel() const
{
    return m_count;
}

int CatalogSettingsPage::familyColumns() const
{
    // The member is declared as a plain QWidget because the grid class is local to this source
    // file. The cast holds as long as the constructor stores nothing but a CatalogFamilyGrid
    // there.
    return static_cast<CatalogFamilyGrid*>(m_grid)->columns();
}

// Brings switches, count and show-all button in line with the excluded set. It runs after each
// toggle and whenever the settings report a change, so it must be harmless to repeat.
void CatalogSettingsPage::refreshFamilies()
{
    const int shown = shownFamilyCount(m_settings);
    for (auto it = m_switches.cbegin(); it != m_switches.cend(); ++it) {
        const bool on = !m_settings.excludedProductTypes().contains(it.key());
        // Without the blocker, setChecked() would emit toggled, whose handler writes to the
        // settings and calls this method again.
        const QSignalBlocker blocker(it.value());
        it.value()->setChecked(on);
        // Locks just the switch that is on when it is the last one. With 8 families and 7
        // excluded, the one shown is disabled and the 7 others can still be turned on; once a
        // second is shown, both are enabled again.
        it.value()->setEnabled(!(on && shown == 1));
    }
    m_count->setText(L10n::tr(QStringLiteral("prefs.catalog.types.count %lld"), qint64(shown)));
    // With nothing hidden there is nothing to bring back, so the button is disabled.
    m_showAll->setEnabled(shown < int(ProductTypeFamily::all().size()));
}

// --- Downloads -----------------------------------------------------------------------------

DownloadSettingsPage::DownloadSettingsPage(AppSettings& settings, SettingsNavigation* navigation, QWidget* parent)
    : SettingsPage(SettingsDestination::downloads, parent)
{
    auto* parallel = new SettingsCard(firmwareText(SettingsCardTitle::parallelDownloads));
    m_stepper = new QSpinBox(parallel);
    // The range is set before the binding attaches. QSpinBox forces its value into the range, so
    // narrowing it later could change the value and emit a change of its own.
    m_stepper->setRange(1, 5);
    m_stepper->setSingleStep(1);
    m_stepper->setAccessibleName(parallel->title());
    new NumberBinding(m_stepper, {&settings, "maxConcurrentDownloads", parallel->title()});
    m_value = rowLabel("arrow.down.circle"_sym, QString());
    // Reads the number from the settings, not from the stepper, so the text shows what was kept.
    // The lambda refers to the settings object itself, not to the constructor's parameter, and
    // that object must outlive the page.
    const auto showValue = [this, &settings] {
        m_value->setText(
            L10n::tr(QStringLiteral("prefs.downloads.parallel.value %lld"), settings.maxConcurrentDownloads()));
    };
    showValue();
    connect(&settings, &AppSettings::maxConcurrentDownloadsChanged, this, showValue);
    parallel->addRow(new SettingsControlRow(m_value, m_stepper, parallel));
    parallel->addRow(wrappedCaption(firmwareText("prefs.downloads.parallel.detail")));
    addCard(parallel);

    auto* verify = new SettingsCard(firmwareText(SettingsCardTitle::verification));
    verify->addRow(new SettingsStatusBanner(firmwareText("prefs.downloads.verify.headline"),
                                            firmwareText("prefs.downloads.verify.detail"), "checkmark.shield.fill"_sym,
                                            KitStyle::green(), verify));
    addCard(verify);

    auto* related = new SettingsCard(firmwareText("prefs.downloads.related.title"));
    // linkRows() hands this list out in the order filled here: storage first, then notifications.
    // The rows below rely on the same positions to put the divider between them.
    m_links << new SettingsLinkRow("externaldrive"_sym, firmwareText("prefs.downloads.related.storage"),
                                   SettingsDestination::storage, navigation, related);
    m_links << new SettingsLinkRow("bell.badge"_sym, firmwareText("prefs.downloads.related.notify"),
                                   SettingsDestination::notifications, navigation, related);
    related->addRow(m_links[0]);
    related->addRow(new SettingsDivider(related));
    related->addRow(m_links[1]);
    addCard(related);
}

QLabel* DownloadSettingsPage::parallelLabel() const
{
    return m_value->label();
}

// --- Destination explainer -----------------------------------------------------------------

DestinationExplainer::DestinationExplainer(AppSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings)
{
    auto* stack = stackIn(this, 8);
    m_headline = new SettingsSymbolLabel("externaldrive.badge.checkmark"_sym, QString(), calloutFont(QFont::DemiBold),
                                         Role::primary, this);
    stack->addWidget(m_headline);

    // Both blocks are built up front and stay alive; refresh() just chooses which is visible.
    // Switching between a custom and a managed folder therefore creates and deletes nothing.
    m_custom = new QWidget(this);
    auto* custom = stackIn(m_custom, 8);
    m_path = new SettingsPathText(QString(), KitStyle::captionPointSize + 1, m_custom);
    custom->addWidget(m_path);
    custom->addWidget(wrappedCaption(firmwareText("settings.destination.custom.explain")));
    stack->addWidget(m_custom);

    m_managed = new QWidget(this);
    auto* managed = stackIn(m_managed, 8);
    managed->addWidget(wrappedCaption(firmwareText("settings.destination.managed.explain")));
    auto* box = new SettingsFillBox(0.04, 9, m_managed);
    auto* list = stackIn(box, 3);
    // Replaces the zero margins set by stackIn(), so the paths keep clear of the edge of the box.
    list->setContentsMargins(9, 9, 9, 9);
    // The folders are worked out from the home directory once, at construction; refresh() does not
    // touch them.
    for (const QString& folder : AppSettings::systemFirmwareFolderPaths(Paths::home())) {
        auto* path = new SettingsPathText(QDir::toNativeSeparators(folder), KitStyle::captionPointSize, box);
        list->addWidget(path);
        m_systemFolders << path;
    }
    managed->addWidget(box);
    stack->addWidget(m_managed);

    connect(&settings, &AppSettings::customDownloadDirectoryPathChanged, this, &DestinationExplainer::refresh);
    refresh();
}

bool DestinationExplainer::showsCustomFolder() const
{
    // Asks for the explicit hidden flag, not isVisible(), which would be false whenever the page
    // or its window is not on screen. The answer is thus right before the window is first shown.
    return !m_custom->isHidden();
}

QLabel* DestinationExplainer::headline() const
{
    return m_headline->label();
}

// Reads the texts back from the path widgets, so the result has native separators, as given to
// them, and the order in which they were added.
QStringList DestinationExplainer::listedSystemFolders() const
{
    QStringList folders;
    for (const SettingsPathText* path : m_systemFolders)
        folders << path->text();
    return folders;
}

// Derives headline, path and visible block from one reading of the settings, so they cannot
// disagree with each other.
void DestinationExplainer::refresh()
{
    const bool custom = m_settings.hasCustomDownloadDirectory();
    m_headline->setSymbol(custom ? "folder.badge.gearshape"_sym : "externaldrive.badge.checkmark"_sym);
    m_headline->setText(custom ? firmwareText("library.destination.custom")
                               : firmwareText("library.destination.managed"));
    // Cleared for the managed case, so pathText() does not go on holding the path of a folder no
    // longer in use.
    m_path->setText(custom ? m_settings.downloadDirectoryDisplayPath() : QString());
    m_custom->setVisible(custom);
    m_managed->setVisible(!custom);
}

// --- Storage -------------------------------------------------------------------------------

const QList<qint64>& StorageSettingsPage::budgetGigabytes()
{
    // The order here is the order of the picker, which puts its own "off" entry in front.
    static const QList<qint64> gigabytes{64, 128, 256, 512, 1024};
    return gigabytes;
}

StorageSettingsPage::StorageSettingsPage(AppSettings& settings, URLOpening* opener, QWidget* parent)
    : SettingsPage(SettingsDestination::storage, parent), m_settings(settings)
{
    // The folder.
    auto* folder =
        new SettingsCard(firmwareText(SettingsCardTitle::storageFolder), firmwareText("prefs.storage.folder.subtitle"));
    // The explainer listens to the path setting by itself, which is why refreshFolder() does not
    // update it.
    m_explainer = new DestinationExplainer(settings, folder);
    folder->addRow(m_explainer);
    auto* buttons = new AdaptiveButtonRow(8, folder);
    m_choose = new QPushButton(firmwareText("prefs.storage.folder.choose"), buttons);
    m_choose->setDefault(true);
    m_open = new QPushButton(firmwareText("prefs.storage.folder.open"), buttons);
    m_reset = new QPushButton(firmwareText("prefs.storage.folder.reset"), buttons);
    buttons->addWidget(m_choose);
    buttons->addWidget(m_open);
    buttons->addWidget(m_reset);
    folder->addRow(buttons);
    m_warning =
        new SettingsSymbolLabel("exclamationmark.triangle.fill"_sym, QString(), captionFont(), Role::orange, folder);
    folder->addRow(m_warning);
    addCard(folder);
    // Goes straight to the settings. The page takes no result from the call and learns of a new
    // folder or warning through the change signals connected below.
    connect(m_choose, &QPushButton::clicked, &settings, &AppSettings::chooseCustomDownloadDirectory);
    connect(m_open, &QPushButton::clicked, this, [this, opener] {
        // The path is read at the time of the click, not when the page is built. With no stored
        // folder, or with a null opener, the click does nothing.
        const std::optional<QString> path = m_settings.storedCustomDownloadDirectory();
        if (path && opener)
            opener->open(QUrl::fromLocalFile(*path));
    });
    connect(m_reset, &QPushButton::clicked, this, [this] {
        // Path and warning are separate settings, so both are cleared; a warning about the former
        // folder should not outlast it.
        m_settings.setCustomDownloadDirectoryPath(QString());
        m_settings.setCustomDownloadDirectoryWarning(std::nullopt);
    });
    // Path and warning changes share one refresh because the buttons depend on the first and the
    // warning line on the second.
    connect(&settings, &AppSettings::customDownloadDirectoryPathChanged, this, &StorageSettingsPage::refreshFolder);
    connect(&settings, &AppSettings::customDownloadDirectoryWarningChanged, this, &StorageSettingsPage::refreshFolder);

    // Superseded builds.
    const QString cleanupTitle = firmwareText(SettingsCardTitle::superseded);
    auto* cleanup = new SettingsCard(cleanupTitle, firmwareText("prefs.storage.superseded.subtitle"));
    m_cleanup = new QComboBox(cleanup);
    m_cleanup->setAccessibleName(cleanupTitle);
    // The picker is filled before its binding is created, so the binding starts with the full list
    // of choices. The entries follow the enum's own cases, so a new policy appears here without a
    // change to this loop.
    for (SupersededCleanupPolicy policy : RawValues::allCases<SupersededCleanupPolicy>())
        ChoiceBinding::addChoice(m_cleanup, policy, TitleKeys::title(policy));
    new ChoiceBinding(m_cleanup,
                      {&settings, "supersededCleanup", cleanupTitle, QStringLiteral("supersededCleanupPolicy")});
    m_cleanup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_cleanup->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    cleanup->addRow(m_cleanup);
    m_cleanupDetail = wrappedCaption(QString());
    cleanup->addRow(m_cleanupDetail);
    // The safety note, divider, stepper row and detail share one container, so refreshCleanup()
    // can show or hide them with a single call.
    m_retention = new QWidget(cleanup);
    auto* retention = stackIn(m_retention, 12);
    retention->addWidget(wrappedCaption(firmwareText("prefs.storage.superseded.safety")));
    retention->addWidget(new SettingsDivider(m_retention));
    m_retentionStepper = new QSpinBox(m_retention);
    m_retentionStepper->setRange(1, 10);
    m_retentionStepper->setAccessibleName(firmwareText("prefs.storage.retention.title"));
    new NumberBinding(m_retentionStepper,
                      {&settings, "firmwareRetentionCount", firmwareText("prefs.storage.retention.title")});
    auto* retentionRow = new QWidget(m_retention);
    auto* retentionLayout = new QHBoxLayout(retentionRow);
    retentionLayout->setContentsMargins(0, 0, 0, 0);
    retentionLayout->setSpacing(8);
    retentionLayout->addWidget(new SettingsSymbolLabel("square.stack.3d.up"_sym,
                                                       firmwareText("prefs.storage.retention.title"), calloutFont(),
                                                       Role::primary, retentionRow),
                               1);
    m_retentionValue = new SettingsRoleLabel(QString(), calloutFont(), Role::primary, retentionRow);
    retentionLayout->addWidget(m_retentionValue, 0);
    retentionLayout->addWidget(m_retentionStepper, 0);
    retention->addWidget(retentionRow);
    retention->addWidget(wrappedCaption(firmwareText("prefs.storage.retention.detail")));
    cleanup->addRow(m_retention);
    addCard(cleanup);
    connect(&settings, &AppSettings::supersededCleanupChanged, this, &StorageSettingsPage::refreshCleanup);
    // Follows the stored count in the same way as the parallel downloads text: run once now, then
    // again on each change signal.
    const auto showRetention = [this, &settings] {
        m_retentionValue->setText(
            L10n::tr(QStringLiteral("settings.storage.retention.value %lld"), settings.firmwareRetentionCount()));
    };
    showRetention();
    connect(&settings, &AppSettings::firmwareRetentionCountChanged, this, showRetention);

    // Deleting.
    const QString deleteTitle = firmwareText(SettingsCardTitle::deleting);
    auto* deleting = new SettingsCard(deleteTitle, firmwareText("prefs.storage.delete.subtitle"));
    m_delete = new QComboBox(deleting);
    m_delete->setAccessibleName(deleteTitle);
    // Filled from the enum's cases before the binding attaches, as with the cleanup picker.
    for (DeleteMode mode : RawValues::allCases<DeleteMode>())
        ChoiceBinding::addChoice(m_delete, mode, TitleKeys::title(mode));
    new ChoiceBinding(m_delete, {&settings, "deleteMode", deleteTitle});
    m_delete->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_delete->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    deleting->addRow(m_delete);
    m_deleteDetail = wrappedCaption(QString());
    deleting->addRow(m_deleteDetail);
    addCard(deleting);
    connect(&settings, &AppSettings::deleteModeChanged, this, &StorageSettingsPage::refreshDelete);

    // The budget. An off-list stored budget selects nothing and stays stored.
    const QString budgetTitle = firmwareText(SettingsCardTitle::budget);
    auto* budget = new SettingsCard(budgetTitle);
    m_budget = new QComboBox(budget);
    m_budget->setAccessibleName(budgetTitle);
    // Zero stands for no budget. It is wrapped as a qint64 so that its variant has the same type
    // as the byte amounts added below.
    ChoiceBinding::addChoice(m_budget, QVariant(qint64(0)), QVariant(qint64(0)),
                             firmwareText("settings.storage.budget.off"));
    for (qint64 gigabytes : budgetGigabytes()) {
        // Decimal gigabytes: 64 becomes 64,000,000,000 bytes. The multiplication is 64-bit because
        // gigabytes is a qint64; the largest choice, 1,024,000,000,000, would not fit in 32 bits.
        const qint64 bytes = gigabytes * 1'000'000'000;
        ChoiceBinding::addChoice(m_budget, QVariant(bytes), QVariant(bytes),
                                 FirmwareStorage::byteCountFormatter().string(bytes));
    }
    new ChoiceBinding(m_budget, {&settings, "libraryBudgetBytes", budgetTitle});
    m_budget->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    budget->addRow(new SettingsControlRow(rowLabel("internaldrive"_sym, budgetTitle), m_budget, budget));
    budget->addRow(wrappedCaption(firmwareText("prefs.storage.budget.detail")));
    addCard(budget);

    // Fills in the texts left empty above and sets the first enabled and visible states. These
    // calls touch widgets from several cards, so they must stay after all of those are created.
    refreshFolder();
    refreshCleanup();
    refreshDelete();
}

QWidget* StorageSettingsPage::warning() const
{
    return m_warning;
}

QLabel* StorageSettingsPage::warningLabel() const
{
    return m_warning->label();
}

QLabel* StorageSettingsPage::cleanupDetail() const
{
    return m_cleanupDetail;
}

QLabel* StorageSettingsPage::deleteDetail() const
{
    return m_deleteDetail;
}

// Open and reset are enabled by two different questions to the settings: open needs a stored path
// it can hand over, while reset follows the same test the explainer uses. The warning line is
// emptied as well as hidden when no warning is held, so warningLabel() does not keep old text.
void StorageSettingsPage::refreshFolder()
{
    m_open->setEnabled(m_settings.storedCustomDownloadDirectory().has_value());
    m_reset->setEnabled(m_settings.hasCustomDownloadDirectory());
    const std::optional<QString>& warning = m_settings.customDownloadDirectoryWarning();
    m_warning->setText(warning.value_or(QString()));
    m_warning->setVisible(warning.has_value());
}

// Matches the explanation and the retention block to the stored policy. With permanent the detail
// turns orange and the block shows; with off it is in the secondary colour and the block is
// hidden. Hiding the block leaves the stored retention count alone.
void StorageSettingsPage::refreshCleanup()
{
    const SupersededCleanupPolicy policy = m_settings.supersededCleanup();
    m_cleanupDetail->setText(SupersededCleanupPolicies::detailText(policy));
    m_cleanupDetail->setRole(policy == SupersededCleanupPolicy::permanent ? Role::orange : Role::secondary);
    m_retention->setVisible(policy != SupersededCleanupPolicy::off);
}

void StorageSettingsPage::refreshDelete()
{
    // Trash is the one mode tested for; anything else gets the permanent text in orange. A further
    // delete mode would therefore be described as permanent until it has a branch of its own.
    const bool trash = m_settings.deleteMode() == DeleteMode::trash;
    m_deleteDetail->setText(trash ? firmwareText("settings.delete.mode.trash_detail")
                                  : firmwareText("settings.delete.mode.permanent_detail"));
    m_deleteDetail->setRole(trash ? Role::secondary : Role::orange);
}
