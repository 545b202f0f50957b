#include "App/AppServices.h"
#include "App/ScheduledRunStart.h"
#include "Platform/BundleInfo.h"
#include "Platform/ReduceMotion.h"
#include "Platform/UserDefaults.h"
#include "Settings/ThemePalette.h"
#include "SettingsWindow/SettingsView.h"
#include "SettingsWindow/SettingsWindowController.h"
#include "Shell/ContentView.h"
#include "Shell/Kit/AppNotificationCenter.h"
#include "Shell/Kit/FileDialogPanelRunner.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitPalette.h"
#include "Support/Async/Spawn.h"
#include "Support/L10n/L10n.h"
#include "ViewModel/IPSWViewModel.h"

#include <QApplication>

namespace {

// The language override is read once at start; a change applies at the next start.
QStringList preferredLanguages(const UserDefaults& defaults)
{
    QStringList languages;
    for (const QVariant& entry : defaults.arrayValue(QStringLiteral("AppleLanguages")).value_or(QVariantList{}))
        if (entry.typeId() == QMetaType::QString)
            languages.append(entry.toString());
    return languages;
}

// The window's look follows the appearance and theme settings, and the system's palette
// when the appearance follows the system.
void applyWindowLook(QWidget* window, const AppSettings& settings, const QPalette& systemPalette)
{
    const ColorScheme scheme = resolveColorScheme(settings.appearanceMode(), systemPalette);
    const ThemePaletteValue palette = ThemePaletteValue::fromSettings(settings);
    window->setPalette(KitPalette::forScheme(scheme, ThemePalette::accentRGB(palette.theme).toColor()));
    KitEnvironment::set(window, {palette, scheme});
}

} // namespace

int main(int argc, char* argv[])
{
    const bool autoLaunch = ScheduledRunStart::isAutoLaunch(argc, argv);
    ScheduledRunStart::chooseHeadlessPlatform(autoLaunch);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brenhold"));
    QApplication::setApplicationName(QStringLiteral("Veltrane"));
    // A scheduled start that finds a running copy hands the run over and exits here,
    // before any service reads or writes state.
    ScheduledRunStart scheduledRun(autoLaunch);
    scheduledRun.handOverIfAnotherInstanceRuns();
    // Made after the application object and gone before it; the window, made after the
    // services, is gone before them.
    AppServices::Configuration configuration;
    configuration.autoLaunch = autoLaunch;
    AppServices services(configuration);
    L10n::setPreferredLanguages(preferredLanguages(services.userDefaults()));
    IPSWViewModel& model = services.viewModel();
    ScheduledRunStart::ModelHooks modelHooks;
    modelHooks.fullDiskAccessStatus = [&services] { return services.fullDiskAccess().currentStatus(); };
    modelHooks.hasCustomDownloadDirectory = [&services] { return services.settings().hasCustomDownloadDirectory(); };
    modelHooks.setRunningUnattended = [&model](bool unattended) { model.setRunningUnattended(unattended); };
    modelHooks.runScheduledCheck = [&model](bool terminatesWhenFinished) {
        return model.runScheduledCheck(terminatesWhenFinished);
    };
    modelHooks.handleScheduledRunRequest = [&model] { return model.handleScheduledRunRequest(); };
    scheduledRun.setModel(std::move(modelHooks));
    Async::spawn([&scheduledRun] { return scheduledRun.start(); });

    if (autoLaunch)
        return app.exec();

    // A catalogue load takes keyboard focus away from every window.
    services.loadGate().setFocusClearer(&clearWindowFocus);
    const QPalette systemPalette = QApplication::palette();
    DesktopReduceMotion reduceMotion;
    // Made before the main window, so that it sees every window's activation; its window
    // is made when it is first shown.
    const BundleInfo& bundle = BundleInfo::main();
    const QVariantMap bundleValues{{QStringLiteral("CFBundleShortVersionString"), bundle.version()},
                                   {QStringLiteral("CFBundleVersion"), bundle.build()}};
    SettingsWindowController settingsWindow(
        {SettingsPageInputs{services.settings(), services.loadGate(), SettingsView::versionText(bundleValues)},
         services.settingsNavigation(), services.userDefaults(), &reduceMotion});
    settingsWindow.startObservingRoutes(AppNotificationCenter::shared());
    ContentView::Inputs inputs{model, services.settings(), services.loadGate()};
    inputs.notifications = &AppNotificationCenter::shared();
    inputs.reduceMotion = &reduceMotion;
    inputs.openSettings = [&settingsWindow] { settingsWindow.show(); };
    ContentView window(std::move(inputs));
    AppSettings& settings = services.settings();
    const auto relook = [&window, &settings, systemPalette] { applyWindowLook(&window, settings, systemPalette); };
    QObject::connect(&settings, &AppSettings::appearanceModeChanged, &window, relook);
    QObject::connect(&settings, &AppSettings::selectedThemeChanged, &window, relook);
    QObject::connect(&settings, &AppSettings::windowBackgroundChanged, &window, relook);
    relook();
    window.resize(1280, 820);
    window.show();
    return app.exec();
}
