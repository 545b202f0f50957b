/*
 * Builds the general settings page in its constructor, card by card, leaving out a card whose
 * optional input is null. After that, two paths keep the page current. A change of the
 * initial-setup setting runs showSetupStatus, which swaps the status text and symbol, and
 * environmentChanged puts the new secondary colour on the status text and the picker's icons. The
 * workspace table feeds both the picker's rows and that recolouring, so its order matters in two
 * places. The start-up buttons share openFlow, which closes the settings window before it posts.
 */
#include "SettingsWindow/GeneralSettingsPage.h"

#include "Onboarding/FdaStatusBanner.h"
#include "Settings/AppSettings.h"
#include "Settings/StartupWorkspace.h"
#include "SettingsWindow/LanguagePicker.h"
#include "SettingsWindow/SettingsCard.h"
#include "SettingsWindow/SettingsControlRow.h"
#include "SettingsWindow/SettingsPages.h"
#include "SettingsWindow/SettingsRowDivider.h"
#include "SettingsWindow/SettingsStatusBanner.h"
#include "SettingsWindow/SettingsToggleRow.h"
#include "SettingsWindow/UpdateSettingsCard.h"
#include "Shell/Kit/AdaptiveButtonRow.h"
#include "Shell/Kit/AppNotificationCenter.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SettingBinding.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/SymbolView.h"
#include "Shell/Kit/ToggleSwitch.h"
#include "Support/L10n/L10n.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One row of the start-up picker. A row's number in the picker equals its index in the table
// below, and environmentChanged relies on that to find the symbol again: row 2, for instance, is
// plans and gets the checklist.
struct WorkspaceOption
{
    StartupWorkspace workspace;
    SymbolName symbol;
};

// Every workspace in declaration order, with its symbol (the setup flow shows the same).
const WorkspaceOption workspaceOptions[] = {
    {StartupWorkspace::overview, "sparkles.rectangle.stack"_sym},
    {StartupWorkspace::catalog, "square.grid.2x2"_sym},
    {StartupWorkspace::plans, "checklist"_sym},
    {StartupWorkspace::devices, "ipad.and.iphone"_sym},
    {StartupWorkspace::transfers, "arrow.down.circle"_sym},
    {StartupWorkspace::library, "externaldrive"_sym},
    {StartupWorkspace::activity, "waveform.path.ecg"_sym},
};

// Makes a toggle row and ties its switch to a setting. It takes translation keys and looks them up
// itself, so callers pass keys and not translated text. The setting is named by a plain string, so
// the compiler does not catch a misspelt property.
SettingsToggleRow* boundToggle(AppSettings& settings, const char* property, const QString& titleKey,
                               const QString& detailKey, SymbolName symbol, QWidget* parent)
{
    const QString title = L10n::tr(titleKey);
    auto* row = new SettingsToggleRow(title, L10n::tr(detailKey), symbol, parent);
    new ToggleBinding(row->toggle(), {&settings, property, title});
    return row;
}

// Unlike boundToggle, this shows the text as given, so the caller translates it first. The zero
// margins stop the layout from adding its default padding inside the settings row.
QWidget* symbolLabel(SymbolName symbol, const QString& text, QWidget* parent)
{
    auto* label = new QWidget(parent);
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolView(symbol, 15, QSize(18, 18), std::nullopt, label));
    row->addWidget(KitText::label(text, KitText::font(13), label));
    return label;
}

} // namespace

// The settings object is kept by reference and must outlive the page. With none of the three
// optional inputs, the page consists of the start-up, safety and privacy cards.
GeneralSettingsPage::GeneralSettingsPage(const SettingsPageInputs& inputs, QWidget* parent)
    : SettingsPage(SettingsDestination::general, parent), m_settings(inputs.settings)
{
    AppSettings& settings = inputs.settings;

    // 1. Language.
    if (inputs.relauncher) {
        // LanguagePicker takes the relauncher by reference, so the card can be made only when
        // there is one.
        auto* language = new SettingsCard(L10n::tr(QStringLiteral("settings.language.title")), std::nullopt, this);
        language->addRow(new LanguagePicker(settings, *inputs.relauncher, inputs.launchLanguage, language));
        addCard(language);
    }

    // 2. Start-up.
    auto* startup = new SettingsCard(L10n::tr(QStringLiteral("prefs.startup.title")), std::nullopt, this);
    // One translated title serves as the picker's accessible name, the title given to its binding
    // and the visible label, so the three cannot drift apart.
    const QString workspaceTitle = L10n::tr(QStringLiteral("prefs.startup.workspace"));
    m_workspace = new QComboBox(startup);
    m_workspace->setObjectName(QStringLiteral("startupWorkspace"));
    m_workspace->setAccessibleName(workspaceTitle);
    m_workspace->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const WorkspaceOption& option : workspaceOptions) {
        ChoiceBinding::addChoice(m_workspace, option.workspace, TitleKeys::title(option.workspace));
        // The row just added is the last one, hence count() - 1. Grey is the starting colour;
        // environmentChanged replaces it with the secondary colour.
        m_workspace->setItemIcon(m_workspace->count() - 1, SymbolCatalog::icon(option.symbol, QColor(Qt::gray)));
    }
    // The binding is made once the picker holds its full list of choices.
    new ChoiceBinding(m_workspace, {&settings, "startupWorkspace", workspaceTitle});
    startup->addRow(
        new SettingsControlRow(symbolLabel("rectangle.stack"_sym, workspaceTitle, startup), m_workspace, startup));
    startup->addRow(new SettingsRowDivider(startup));
    startup->addRow(boundToggle(settings, "showWelcomeOnStartup", QStringLiteral("prefs.startup.welcome.title"),
                                QStringLiteral("prefs.startup.welcome.detail"), "hand.wave"_sym, startup));
    startup->addRow(new SettingsRowDivider(startup));

    auto* setupBlock = new QWidget(startup);
    auto* setupColumn = new QVBoxLayout(setupBlock);
    setupColumn->setContentsMargins(0, 0, 0, 0);
    setupColumn->setSpacing(10);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(5);
    // Both symbols are made once and showSetupStatus shows one of the two, so a change of state
    // needs no new widget. setupStatusSymbol reads its name from the same pair.
    m_setupDone = new SymbolView("checkmark.circle"_sym, 11, QSize(13, 13), std::nullopt, setupBlock);
    m_setupPending = new SymbolView("info.circle"_sym, 11, QSize(13, 13), std::nullopt, setupBlock);
    // Starts empty; the showSetupStatus call at the end of the constructor fills it in.
    m_setupStatus = KitText::label(QString(), KitText::font(10), setupBlock);
    m_setupStatus->setObjectName(QStringLiteral("setupStatus"));
    m_setupStatus->setWordWrap(true);
    // The status text wraps and takes the spare width, so it can run to several lines. Top
    // alignment keeps the symbol beside the first of them.
    statusRow->addWidget(m_setupDone, 0, Qt::AlignTop);
    statusRow->addWidget(m_setupPending, 0, Qt::AlignTop);
    statusRow->addWidget(m_setupStatus, 1);
    setupColumn->addLayout(statusRow);
    auto* buttons = new AdaptiveButtonRow(8, setupBlock);
    m_openWelcome = new QPushButton(L10n::tr(QStringLiteral("prefs.startup.open_welcome")), buttons);
    m_openWelcome->setObjectName(QStringLiteral("openWelcome"));
    m_openSetup = new QPushButton(L10n::tr(QStringLiteral("prefs.startup.open_setup")), buttons);
    m_openSetup->setObjectName(QStringLiteral("openSetup"));
    buttons->addWidget(m_openWelcome);
    buttons->addWidget(m_openSetup);
    setupColumn->addWidget(buttons);
    startup->addRow(setupBlock);
    connect(m_openWelcome, &QPushButton::clicked, this, [this] { openFlow(AppNotifications::showWelcomeFlow); });
    connect(m_openSetup, &QPushButton::clicked, this, [this] { openFlow(AppNotifications::showInitialSetupFlow); });
    // The settings object outlives the page. With the page as receiver, Qt ends this connection
    // when the page is destroyed.
    connect(&settings, &AppSettings::hasCompletedInitialSetupChanged, this, &GeneralSettingsPage::showSetupStatus);
    addCard(startup);

    // 3. Updates.
    if (inputs.updates)
        addCard(new UpdateSettingsCard(settings, *inputs.updates, this));

    // 4. Safety.
    auto* safety = new SettingsCard(L10n::tr(QStringLiteral("prefs.safety.title")), std::nullopt, this);
    safety->addRow(boundToggle(settings, "confirmDestructiveActions", QStringLiteral("prefs.safety.confirm.title"),
                               QStringLiteral("prefs.safety.confirm.detail"), "exclamationmark.shield"_sym, safety));
    addCard(safety);

    // 5. Full Disk Access: the banner checks and shows the status by itself.
    if (inputs.fullDiskAccess) {
        auto* access = new SettingsCard(L10n::tr(QStringLiteral("prefs.access.title")),
                                        L10n::tr(QStringLiteral("prefs.access.subtitle")), this);
        access->addRow(new FdaStatusBanner(*inputs.fullDiskAccess, true, access));
        addCard(access);
    }

    // 6. Privacy.
    auto* privacy = new SettingsCard(L10n::tr(QStringLiteral("prefs.privacy.title")), std::nullopt, this);
    privacy->addRow(new SettingsStatusBanner(L10n::tr(QStringLiteral("prefs.privacy.local.title")),
                                             L10n::tr(QStringLiteral("prefs.privacy.local.detail")),
                                             "hand.raised.fill"_sym, KitStyle::green(), privacy));
    privacy->addRow(boundToggle(settings, "diagnosticsConsent", QStringLiteral("prefs.privacy.crash.title"),
                                QStringLiteral("prefs.privacy.crash.detail"), "ant"_sym, privacy));
    addCard(privacy);

    // The signal reports later changes, not the present value, so the first state is shown by
    // hand. This has to come after the label and both symbols exist, since showSetupStatus uses
    // them without a null check.
    showSetupStatus();
}

QString GeneralSettingsPage::setupStatusSymbol() const
{
    // Decided from the setting and not from isVisible(), which is false for both symbols while the
    // window is not on screen.
    return m_settings.hasCompletedInitialSetup() ? m_setupDone->symbolName() : m_setupPending->symbolName();
}

void GeneralSettingsPage::showSetupStatus()
{
    // Text and symbols follow from this one read, so they always agree: true gives the done text
    // with the check mark, false the pending text with the info symbol.
    const bool done = m_settings.hasCompletedInitialSetup();
    m_setupStatus->setText(
        L10n::tr(done ? QStringLiteral("prefs.startup.setup.done") : QStringLiteral("prefs.startup.setup.pending")));
    m_setupDone->setVisible(done);
    m_setupPending->setVisible(!done);
}

void GeneralSettingsPage::openFlow(const QString& notification)
{
    // The settings window goes first, so the flow's sheet comes up on the main window.
    QWidget* settingsWindow = window();
    // window() returns the page itself when it has no parent, and the second test keeps such a
    // page from closing itself.
    if (settingsWindow && settingsWindow != this)
        settingsWindow->close();
    // Posting through the shared centre means the page needs no pointer to the main window.
    AppNotificationCenter::shared().post(notification);
}

void GeneralSettingsPage::environmentChanged()
{
    SettingsPage::environmentChanged();
    // Before the start-up card is built there is nothing to colour. The picker is created ahead of
    // this label, so the one test covers m_workspace too.
    if (!m_setupStatus)
        return;
    KitText::setColor(m_setupStatus, KitEnvironment::of(this).secondary());
    const QColor secondary = KitEnvironment::of(this).secondary();
    // An icon gets its colour when it is made, so a new colour needs new icons. The index goes
    // straight into workspaceOptions without a bounds check: a row added to the picker must have
    // its entry there at the same position.
    for (int index = 0; index < m_workspace->count(); ++index)
        m_workspace->setItemIcon(index, SymbolCatalog::icon(workspaceOptions[index].symbol, secondary));
}
