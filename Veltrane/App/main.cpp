#include "App/AppServices.h"
#include "App/ScheduledRunStart.h"
#include "Platform/UserDefaults.h"
#include "Support/Async/Spawn.h"
#include "Support/L10n/L10n.h"
#include "ViewModel/IPSWViewModel.h"

#include <QApplication>
#include <QMainWindow>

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

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Veltrane"));
    window.resize(1280, 820);
    window.setMinimumSize(1040, 680);
    window.show();
    return app.exec();
}
